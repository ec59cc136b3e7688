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
#include "ui/App.h"
#include "ui/Dialogs.h"
#include "ui/Menus.h"
#include "ui/Screen.h"
#include "ui/Views.h"

namespace uitest {

// An application with a scripted idle hook. Each idle pass runs the next script step;
// with the script empty, more than maxIdle passes fail the test and end the modal view.
class ScriptApp : public ui::TApplication {
public:
    std::deque<std::function<void()>> script;
    int idlePasses = 0;
    int maxIdle = 2000;
    std::function<void()> initMenu;   // builds ui::MenuBar; default: an empty bar
    std::function<void()> initStatus; // builds ui::StatusLine; default: the framework's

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
            ui::TView* top = ui::TheTopView != nullptr ? ui::TheTopView : this;
            top->EndModal(ui::cmCancel);
            idlePasses = 0;
        }
    }
    // Commands that reach the application (cmQuit ends Run and is not recorded).
    std::vector<uint16_t> commands;
    void HandleEvent(ui::TEvent& ev) override {
        TApplication::HandleEvent(ev);
        if (ev.What == ui::evCommand) {
            commands.push_back(ev.Command);
            ClearEvent(ev);
        }
    }
    // Keys go to the BIOS buffer, one per idle pass, so each is handled before the next.
    void Keys(std::initializer_list<uint16_t> keys) {
        for (uint16_t k : keys) script.push_back([k] { BiosPushKey(k); });
    }
    void Then(std::function<void()> f) { script.push_back(std::move(f)); }
    // Fails the test for the steps that never ran (a modal view that ended early would
    // otherwise skip the checks queued after it), and drops them.
    void ExpectScriptRan() {
        if (!script.empty())
            ADD_FAILURE() << script.size() << " scripted step(s) never ran: the modal loop ended before them";
        script.clear();
    }
};

class UiTest : public SimMachineFixture {
protected:
    void SetUp() override {
        SimMachineFixture::SetUp();
        ui::TView::GetCommands(savedCommands_);
        ui::AppPalette = ui::apColor;
        host::StartScreenDriver(host::DriverKind::Headless);
    }
    void TearDown() override {
        if (app) app->ExpectScriptRan();
        app.reset();
        ui::StopScreenDriver();
        ui::TView::SetCommands(savedCommands_);
        ui::TView::CommandSetChanged = false;
        ui::ResetMouseState();
        SimMachineFixture::TearDown();
    }
    ScriptApp& makeApp(std::function<void()> menu = {}, std::function<void()> status = {}) {
        app = std::make_unique<ScriptApp>(std::move(menu), std::move(status));
        return *app;
    }
    // Row y of the screen as UTF-8 text.
    static std::string row(int y) {
        std::string all = ui::ScreenText();
        std::size_t start = 0;
        for (int i = 0; i < y; ++i) start = all.find('\n', start) + 1;
        return all.substr(start, all.find('\n', start) - start);
    }

    std::unique_ptr<ScriptApp> app;

private:
    ui::TCommandSet savedCommands_;
};

// A root group whose event source is a script; when it runs dry the mouse button is
// released, so mouse tracking ends. Active like a selected window, so scroll bars stay
// shown and lists draw their focus. Events still queued when it goes fail the test.
struct ScriptedRoot : ui::TGroup {
    std::deque<ui::TEvent> events;
    explicit ScriptedRoot(const ui::TRect& r) : TGroup(r) {
        State |= ui::sfSelected | ui::sfFocused | ui::sfActive;
    }
    ~ScriptedRoot() override {
        if (!events.empty()) ADD_FAILURE() << events.size() << " scripted event(s) never read";
    }
    void GetEvent(ui::TEvent& ev) override {
        if (events.empty()) {
            ev = ui::TEvent{};
            ev.What = ui::evMouseUp;
            return;
        }
        ev = events.front();
        events.pop_front();
    }
};

// Records the events a view gets, with its owner's phase.
class Recorder : public ui::TView {
public:
    struct Seen {
        std::string who;
        uint16_t what;
        int phase;
    };
    std::vector<Seen>* log;
    std::string name;
    bool consume = false;

    Recorder(const ui::TRect& r, std::vector<Seen>* l, std::string n, uint16_t options)
        : TView(r), log(l), name(std::move(n)) {
        Options |= options;
        EventMask = 0xFFFF;
    }
    void HandleEvent(ui::TEvent& ev) override {
        TView::HandleEvent(ev);
        if (ev.What == ui::evNothing) return;
        log->push_back({name, ev.What, Owner ? static_cast<int>(Owner->Phase) : -1});
        if (consume) ClearEvent(ev);
    }
};

} // namespace uitest
