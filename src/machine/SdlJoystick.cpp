#include "machine/SdlJoystick.h"

#include "machine/SdlLibrary.h"
#include "machine/SdlSubsystem.h"

#include <array>

namespace machine {

namespace {

struct AxisRange {
    int low, centre, high;
};
constexpr AxisRange kX{1, 55, 114};
constexpr AxisRange kY{1, 66, 126};

} // namespace

uint8_t joystickReading(int16_t axis, PortAxis which) {
    const AxisRange& r = which == PortAxis::X ? kX : kY;
    const int v = axis;
    // Each half of the axis spans its own side of the centre, rounded to the nearest unit.
    if (v < 0) return static_cast<uint8_t>(r.centre - ((r.centre - r.low) * -v + 16384) / 32768);
    return static_cast<uint8_t>(r.centre + ((r.high - r.centre) * v + 16383) / 32767);
}

JoystickState joystickStateFrom(const std::vector<HostStick>& sticks) {
    JoystickState s{};
    auto axis = [](const HostStick& st, size_t i) -> uint8_t {
        return i < st.axes.size() ? joystickReading(st.axes[i], i % 2 == 0 ? PortAxis::X : PortAxis::Y) : 0;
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

// One open device: a game controller when SDL knows its layout, else a plain joystick.
struct Device {
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr; // the controller's own, or the plain one

    bool attached(const SdlLibrary& sdl) const { return joystick != nullptr && sdl.JoystickGetAttached(joystick); }
    void close(const SdlLibrary& sdl) {
        if (controller) sdl.GameControllerClose(controller);
        else if (joystick) sdl.JoystickClose(joystick);
        controller = nullptr;
        joystick = nullptr;
    }
    HostStick stick(const SdlLibrary& sdl) const {
        HostStick st;
        if (controller) {
            for (auto a : {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTX,
                           SDL_CONTROLLER_AXIS_RIGHTY})
                st.axes.push_back(sdl.GameControllerGetAxis(controller, a));
            for (auto b : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
                           SDL_CONTROLLER_BUTTON_Y})
                st.buttons.push_back(sdl.GameControllerGetButton(controller, b) != 0);
            return st;
        }
        const int axes = sdl.JoystickNumAxes(joystick);
        const int buttons = sdl.JoystickNumButtons(joystick);
        for (int i = 0; i < axes && i < 4; ++i) st.axes.push_back(sdl.JoystickGetAxis(joystick, i));
        for (int i = 0; i < buttons && i < 4; ++i) st.buttons.push_back(sdl.JoystickGetButton(joystick, i) != 0);
        return st;
    }
};

Device openDevice(const SdlLibrary& sdl, int index) {
    Device d;
    if (sdl.IsGameController(index)) {
        d.controller = sdl.GameControllerOpen(index);
        if (d.controller) d.joystick = sdl.GameControllerGetJoystick(d.controller);
    }
    if (!d.joystick) d.joystick = sdl.JoystickOpen(index);
    return d;
}

// SDL and its joystick part start on the first read, on the reading thread: a run that
// never reads the stick (no joystick dialog opened) never starts them, and the first
// read waits for both, so a stick that is plugged in is never missed. Without SDL, or
// where its joystick part does not start, the port reads as empty, as it does when no
// stick is plugged in.
class SdlJoystickSource final : public JoystickSource {
public:
    ~SdlJoystickSource() override {
        if (!sdl_) return;
        for (Device& d : open_) d.close(*sdl_);
        quitSdlSubsystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    }

    JoystickState read() override {
        if (!tried_) start();
        if (!sdl_) return {};
        sdl_->GameControllerUpdate(); // also notices devices plugged in or pulled out
        refresh();
        std::vector<HostStick> sticks;
        for (const Device& d : open_)
            if (d.joystick) sticks.push_back(d.stick(*sdl_));
        return joystickStateFrom(sticks);
    }

private:
    // Once; sdl_ is set when the joystick part runs.
    void start() {
        tried_ = true;
        // A user waits for this read: the load runs here, not at idle priority.
        const SdlLibrary* sdl = sdlLibraryNow();
        if (!sdl) return;
        // Sticks move the arm while the terminal, not an SDL window, has the focus.
        if (!initSdlSubsystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK,
                              {{SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1"}}))
            return;
        // Polled on every service call; no event loop runs.
        sdl->JoystickEventState(SDL_IGNORE);
        sdl->GameControllerEventState(SDL_IGNORE);
        sdl_ = sdl;
    }

    // Keeps the first two attached devices open, in the order SDL lists them. They are
    // opened again only when a device came or went, not on every read: a device that
    // cannot be opened must not cost an attempt per pass.
    void refresh() {
        bool lost = false;
        for (Device& d : open_)
            if (d.joystick && !d.attached(*sdl_)) {
                d.close(*sdl_);
                lost = true;
            }
        const int n = sdl_->NumJoysticks();
        if (!lost && n == listed_) return;
        listed_ = n;
        for (Device& d : open_) d.close(*sdl_);
        for (int i = 0, k = 0; i < n && k < 2; ++i) {
            Device d = openDevice(*sdl_, i);
            if (d.joystick) open_[static_cast<size_t>(k++)] = d;
        }
    }

    bool tried_ = false;
    const SdlLibrary* sdl_ = nullptr;
    std::array<Device, 2> open_{};
    int listed_ = -1; // devices SDL listed at the last opening
};

} // namespace
#endif

std::unique_ptr<JoystickSource> makeSdlJoystick() {
#if VELMORA_HAVE_SDL2
    return std::make_unique<SdlJoystickSource>();
#else
    return nullptr;
#endif
}

} // namespace machine
