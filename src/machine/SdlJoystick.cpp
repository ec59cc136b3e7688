#include "machine/SdlJoystick.h"

#include "machine/SdlSubsystem.h"

#include <array>

#if VELMORA_HAVE_SDL2
#include <SDL.h>
#endif

namespace machine {

uint8_t joystickReading(int16_t axis) {
    const int32_t v = static_cast<int32_t>(axis) + 32768; // 0..65535
    return static_cast<uint8_t>(1 + (v * 127 + 32767) / 65535);
}

JoystickState joystickStateFrom(const std::vector<HostStick>& sticks) {
    JoystickState s{};
    auto axis = [](const HostStick& st, size_t i) -> uint8_t {
        return i < st.axes.size() ? joystickReading(st.axes[i]) : 0;
    };
    auto button = [](const HostStick& st, size_t i) { return i < st.buttons.size() && st.buttons[i]; };
    if (sticks.empty()) return s;
    const HostStick& a = sticks[0];
    s.axes[0] = axis(a, 0);
    s.axes[1] = axis(a, 1);
    if (button(a, 0)) s.buttons |= 0x01;
    if (button(a, 1)) s.buttons |= 0x02;
    const HostStick& b = sticks.size() > 1 ? sticks[1] : a;
    const size_t first = sticks.size() > 1 ? 0 : 2;
    s.axes[2] = axis(b, first);
    s.axes[3] = axis(b, first + 1);
    if (button(b, first)) s.buttons |= 0x04;
    if (button(b, first + 1)) s.buttons |= 0x08;
    return s;
}

#if VELMORA_HAVE_SDL2
namespace {

class SdlJoystickSource final : public JoystickSource {
public:
    SdlJoystickSource() { SDL_JoystickEventState(SDL_IGNORE); } // polled, no event loop

    ~SdlJoystickSource() override {
        for (SDL_Joystick* j : open_)
            if (j) SDL_JoystickClose(j);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    JoystickState read() override {
        SDL_JoystickUpdate(); // also notices sticks plugged in or pulled out
        refresh();
        std::vector<HostStick> sticks;
        for (SDL_Joystick* j : open_) {
            if (!j) continue;
            HostStick st;
            const int axes = SDL_JoystickNumAxes(j);
            const int buttons = SDL_JoystickNumButtons(j);
            for (int i = 0; i < axes && i < 4; ++i) st.axes.push_back(SDL_JoystickGetAxis(j, i));
            for (int i = 0; i < buttons && i < 4; ++i) st.buttons.push_back(SDL_JoystickGetButton(j, i) != 0);
            sticks.push_back(std::move(st));
        }
        return joystickStateFrom(sticks);
    }

private:
    // Keeps the first two attached joysticks open.
    void refresh() {
        for (SDL_Joystick*& j : open_)
            if (j && !SDL_JoystickGetAttached(j)) {
                SDL_JoystickClose(j);
                j = nullptr;
            }
        if (open_[0] && (open_[1] || SDL_NumJoysticks() < 2)) return;
        for (SDL_Joystick*& j : open_)
            if (j) SDL_JoystickClose(j);
        open_ = {};
        const int n = SDL_NumJoysticks();
        for (int i = 0, k = 0; i < n && k < 2; ++i)
            if (SDL_Joystick* j = SDL_JoystickOpen(i)) open_[k++] = j;
    }

    std::array<SDL_Joystick*, 2> open_{};
};

} // namespace
#endif

std::unique_ptr<JoystickSource> makeSdlJoystick() {
#if VELMORA_HAVE_SDL2
    if (!initSdlSubsystem(SDL_INIT_JOYSTICK)) return nullptr;
    return std::make_unique<SdlJoystickSource>();
#else
    return nullptr;
#endif
}

} // namespace machine
