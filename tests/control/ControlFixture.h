#pragma once
// The manual-control dialogs on a headless application and a simulated machine: the
// arm's chips set up (without the tick handler, so a test sees exactly what the dialog
// switched), the simulated stick, an empty program and the default calibration.
// A dialog is put on the desktop (not modal) and fed events one pass at a time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "control/Joystick.h"
#include "machine/Joystick.h"
#include "machine/KeyboardBuffer.h"
#include "platform/Bios.h"
#include "platform/Ports.h"
#include "robot/Robot.h"
#include "robot/RobotFixtures.h"
#include "shared/Globals.h"
#include "support/SimMachineFixture.h"
#include "host/ScreenHost.h"
#include "ui/App.h"
#include "ui/Screen.h"

class ControlTest : public SimMachineFixture {
protected:
    void SetUp() override {
        SimMachineFixture::SetUp();
        robottest::ResetRobotGlobals();
        host::StartScreenDriver(host::DriverKind::Headless);
        app_ = new ui::TApplication();
        app_->Init();
        RecCollection = new TRecCollection(10, 5);
        Init_82C55A();
        Init_8253();
        joystick::aktstick = 1;
        joystick::StandardKalibrierung();
        Stick(55, 66);
    }
    void TearDown() override {
        if (pump_ >= 0) m().removeInputPump(pump_);
        delete dialog_;
        delete RecCollection;
        RecCollection = nullptr;
        delete app_;
        ui::StopScreenDriver();
        SimMachineFixture::TearDown();
    }

    // Shows the dialog on the desktop; the fixture destroys it.
    template <class D> D& Open(D* d) {
        dialog_ = d;
        ui::DeskTop->Insert(d);
        return *d;
    }
    void Pass() {
        ui::TEvent ev;
        dialog_->HandleEvent(ev);
    }
    void Pass(ui::TEvent& ev) { dialog_->HandleEvent(ev); }
    // One key or command event; returns it as the dialog left it (cleared when handled).
    ui::TEvent Key(uint16_t code) { return Send(ui::evKeyDown, code); }
    ui::TEvent Command(uint16_t command) { return Send(ui::evCommand, command); }
    ui::TEvent Send(uint16_t what, uint16_t code) {
        ui::TEvent ev;
        ev.What = what;
        if (what == ui::evKeyDown) ev.KeyCode = code;
        else ev.Command = code;
        Pass(ev);
        return ev;
    }

    // Stick A of the simulated joystick; buttons: bit 0 button 1, bit 1 button 2.
    void Stick(int x, int y, int buttons = 0) {
        m().joystick().setAxes(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 0);
        m().joystick().setButtons(static_cast<uint8_t>(buttons));
    }

    // Direction motor n (1..4) is switched to on port A: -1 Links, +1 Rechts, 0 off.
    static int Direction(int n) {
        const uint8_t a = PortIn(0x300);
        const int links = (a >> (2 * (n - 1))) & 1, rechts = (a >> (2 * (n - 1) + 1)) & 1;
        return links == rechts ? 0 : links ? -1 : 1;
    }

    // Waits until the BIOS tick count has moved by n.
    void Ticks(uint32_t n) {
        const uint32_t until = TT() + n;
        while (TT() != until) advanceMs(5);
    }

    // While the next message box is open: look once, then close it with Esc.
    void WhileBox(std::function<void()> look) {
        auto done = std::make_shared<bool>(false); // the machine may copy the pump
        pump_ = m().addInputPump([this, look, done] {
            // The dialog itself is not modal here: a modal view is the box.
            if (*done || ui::TheTopView == nullptr || ui::TheTopView == dialog_) return;
            *done = true;
            look();
            m().keyboard().push(ui::kbEsc);
        });
    }

    ui::TApplication* app_ = nullptr;
    ui::TView* dialog_ = nullptr;
    int pump_ = -1;
};
