/*
 * Replaces the running screen driver with a terminal or headless one and ties it to the current
 * machine, if there is one. The machine gets callbacks for display refresh and input, and the
 * driver's input descriptor to wait on. A cleanup function installed along with the driver undoes
 * these ties.
 */
#include "host/ScreenHost.h"

#include <cstdlib>
#include <string>

#include "host/ScreenDrivers.h"
#include "machine/ArmWatch.h"
#include "machine/Machine.h"
#include "tv/Screen.h"

namespace host {

namespace {

// Undoes the hooks of one driver on the machine they were set on, unless that machine
// is gone (or another one took its place) by the time the driver stops.
void unhook(machine::Machine* hooked, int pumpToken) {
    // The pointer may dangle by now, so it is only compared by address until it proves to be the
    // current machine.
    if (!machine::HasCurrent() || &machine::Current() != hooked) return;
    hooked->setDisplayRefresh(nullptr);
    hooked->removeInputPump(pumpToken);
    hooked->setInputWaitFd(-1);
}

} // namespace

bool StartScreenDriver(DriverKind kind, bool armView) {
    tv::StopScreenDriver();
    tv::TerminalOptions options;
    if (armView && machine::HasCurrent()) {
        machine::Machine& m = machine::Current();
        options.arm = machine::findArmWatch(m);
        options.armIsRealCard = m.config().robot == machine::RobotBackend::Ports;
    }
    std::unique_ptr<tv::ScreenDriver> driver =
        kind == DriverKind::Terminal ? tv::MakeTerminalDriver(options) : tv::MakeHeadlessDriver();
    if (!driver) return false;
    // A local static is initialised once, so repeated starts register a single exit handler.
    static const bool atexitRegistered = [] {
        std::atexit([] { tv::StopScreenDriver(); });
        return true;
    }();
    (void)atexitRegistered;

    if (!machine::HasCurrent()) {
        tv::InstallScreenDriver(std::move(driver));
        return true;
    }
    machine::Machine& m = machine::Current();
    m.setDisplayRefresh([] { tv::FlushScreen(); });
    const int pumpToken = m.addInputPump([] { tv::PumpScreenInput(); });
    // InputFd() has to be read before the move below, which leaves driver null.
    m.setInputWaitFd(driver->InputFd());
    tv::InstallScreenDriver(std::move(driver), [hooked = &m, pumpToken] { unhook(hooked, pumpToken); });
    return true;
}

std::string TerminalUnusableMessage() {
    const char* term = std::getenv("TERM");
    return std::string("Das Terminal \"") + (term ? term : "") + "\" kann nicht benutzt werden (TERM prüfen).";
}

} // namespace host
