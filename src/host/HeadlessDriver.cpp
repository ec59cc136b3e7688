// The headless driver: the cells stay in the machine's text buffer, where ScreenText and
// the scenario tests read them; input comes from scripts through the BIOS keyboard buffer
// and PushMouse.
#include "host/ScreenDrivers.h"

namespace host {

using ui::CursorState;
using ui::ScreenDriver;

namespace {

class HeadlessDriver final : public ScreenDriver {
public:
    void Show(const uint16_t*, const CursorState&) override {}
};

} // namespace

std::unique_ptr<ScreenDriver> MakeHeadlessDriver() { return std::make_unique<HeadlessDriver>(); }

} // namespace host
