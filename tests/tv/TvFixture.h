#pragma once
// Fixtures for the view tests: a simulated machine with the headless screen, and an
// application whose idle passes run a script (push keys, check state) so modal loops
// run deterministically and never hang.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/ScreenHost.h"
#include "platform/Bios.h"
#include "support/SimMachineFixture.h"
#include "tv/App.h"
#include "tv/Dialogs.h"
#include "tv/Menus.h"
#include "tv/Screen.h"
#include "tv/Views.h"

namespace tvtest {

// An application with a scripted idle hook. Each idle pass runs the next script step;
// with the script empty, more than maxIdle passes fail the test and end the modal view.
class ScriptApp : public tv::TApplication {
public:
    std::deque<std::function<void()>> script;
    int idlePasses = 0;
    int maxIdle = 2000;
    std::function<void()> initMenu;   // builds tv::MenuBar; default: an empty bar
    std::function<void()> initStatus; // builds tv::StatusLine; default: the framework's

    explicit ScriptApp(std::function<void()> menu = {}, std::function<void()> status = {})
        : initMenu(std::move(menu)), initStatus(std::move(status)) {
        Init();
    }
    void InitMenuBar() override {
        if (initMenu) initMenu();
        else TApplication::InitMenuBar();
    }
    void InitStatusLine() override {
        if (initStatus) initStatus();
        else TApplication::InitStatusLine();
    }
    void Idle() override {
        TApplication::Idle();
        ++idlePasses;
        if (!script.empty()) {
            auto step = std::move(script.front());
            script.pop_front();
            step();
        } else if (idlePasses > maxIdle) {
            ADD_FAILURE() << "modal loop did not end";
            tv::TView* top = tv::TheTopView != nullptr ? tv::TheTopView : this;
            top->EndModal(tv::cmCancel);
            idlePasses = 0;
        }
    }
    // Commands that reach the application (cmQuit ends Run and is not recorded).
    std::vector<uint16_t> commands;
    void HandleEvent(tv::TEvent& ev) override {
        TApplication::HandleEvent(ev);
        if (ev.What == tv::evCommand) {
            commands.push_back(ev.Command);
            ClearEvent(ev);
        }
    }
    // Keys go to the BIOS buffer, one per idle pass, so each is handled before the next.
    void Keys(std::initializer_list<uint16_t> keys) {
        for (uint16_t k : keys) script.push_back([k] { BiosPushKey(k); });
    }
    void Then(std::function<void()> f) { script.push_back(std::move(f)); }
};

class TvTest : public SimMachineFixture {
protected:
    void SetUp() override {
        SimMachineFixture::SetUp();
        tv::TView::GetCommands(savedCommands_);
        tv::AppPalette = tv::apColor;
        host::StartScreenDriver(host::DriverKind::Headless);
    }
    void TearDown() override {
        app.reset();
        tv::StopScreenDriver();
        tv::TView::SetCommands(savedCommands_);
        tv::TView::CommandSetChanged = false;
        tv::ResetMouseState();
        SimMachineFixture::TearDown();
    }
    ScriptApp& makeApp(std::function<void()> menu = {}, std::function<void()> status = {}) {
        app = std::make_unique<ScriptApp>(std::move(menu), std::move(status));
        return *app;
    }
    // Row y of the screen as UTF-8 text.
    static std::string row(int y) {
        std::string all = tv::ScreenText();
        std::size_t start = 0;
        for (int i = 0; i < y; ++i) start = all.find('\n', start) + 1;
        return all.substr(start, all.find('\n', start) - start);
    }

    std::unique_ptr<ScriptApp> app;

private:
    tv::TCommandSet savedCommands_;
};

// A root group whose event source is a script; when it runs dry the mouse button is
// released, so mouse tracking ends. Active like a selected window, so scroll bars stay
// shown and lists draw their focus.
struct ScriptedRoot : tv::TGroup {
    std::deque<tv::TEvent> events;
    explicit ScriptedRoot(const tv::TRect& r) : TGroup(r) {
        State |= tv::sfSelected | tv::sfFocused | tv::sfActive;
    }
    void GetEvent(tv::TEvent& ev) override {
        if (events.empty()) {
            ev = tv::TEvent{};
            ev.What = tv::evMouseUp;
            return;
        }
        ev = events.front();
        events.pop_front();
    }
};

// Records the events a view gets, with its owner's phase.
class Recorder : public tv::TView {
public:
    struct Seen {
        std::string who;
        uint16_t what;
        int phase;
    };
    std::vector<Seen>* log;
    std::string name;
    bool consume = false;

    Recorder(const tv::TRect& r, std::vector<Seen>* l, std::string n, uint16_t options)
        : TView(r), log(l), name(std::move(n)) {
        Options |= options;
        EventMask = 0xFFFF;
    }
    void HandleEvent(tv::TEvent& ev) override {
        TView::HandleEvent(ev);
        if (ev.What == tv::evNothing) return;
        log->push_back({name, ev.What, Owner ? static_cast<int>(Owner->Phase) : -1});
        if (consume) ClearEvent(ev);
    }
};

} // namespace tvtest
