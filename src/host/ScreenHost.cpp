/*
 * Builds a screen driver and ties it to the framework and, if there is one, to the current
 * machine. The old driver is stopped first, and the machine is hooked only after the new one was
 * built, so a failed start leaves no hooks behind. The undo travels with the driver as a callback
 * that carries the machine's address and the pump's token.
 */
#include "host/ScreenHost.h"

#include <cstdlib>
#include <string>

#include "host/ScreenDrivers.h"
#include "machine/ArmWatch.h"
#include "machine/Machine.h"
#include "ui/Screen.h"

namespace host {

namespace {

// Undoes the hooks of one driver on the machine they were set on, unless that machine
// is gone (or another one took its place) by the time the driver stops.
void unhook(machine::Machine* hooked, int pumpToken) {
    if (!machine::HasCurrent() || &machine::Current() != hooked) return;
    hooked->setDisplayRefresh(nullptr);
    hooked->removeInputPump(pumpToken);
    hooked->setInputWaitFd(-1);
}

} // namespace

bool StartScreenDriver(DriverKind kind, bool armView) {
    ui::StopScreenDriver();
    host::TerminalOptions options;
    if (armView && machine::HasCurrent()) {
        machine::Machine& m = machine::Current();
        options.arm = machine::findArmWatch(m);
        options.armIsRealCard = m.config().robot == machine::RobotBackend::Ports;
    }
    std::unique_ptr<ui::ScreenDriver> driver =
        kind == DriverKind::Terminal ? host::MakeTerminalDriver(options) : host::MakeHeadlessDriver();
    if (!driver) return false;
    // The static initialiser runs once per process, so repeated starts register a single exit
    // handler.
    static const bool atexitRegistered = [] {
        std::atexit([] { ui::StopScreenDriver(); });
        return true;
    }();
    (void)atexitRegistered;

    if (!machine::HasCurrent()) {
        ui::InstallScreenDriver(std::move(driver));
        return true;
    }
    machine::Machine& m = machine::Current();
    m.setDisplayRefresh([] { ui::FlushScreen(); });
    const int pumpToken = m.addInputPump([] { ui::PumpScreenInput(); });
    // The descriptor is asked for here because the next statement moves the driver away.
    m.setInputWaitFd(driver->InputFd());
    ui::InstallScreenDriver(std::move(driver), [hooked = &m, pumpToken] { unhook(hooked, pumpToken); });
    return true;
}

std::string TerminalUnusableMessage() {
    const char* term = std::getenv("TERM");
    return std::string("Das Terminal \"") + (term ? term : "") + "\" kann nicht benutzt werden (TERM prüfen).";
}

} // namespace host
