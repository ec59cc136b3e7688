#pragma once
// The application: background, desktop, program and application objects, the
// application palettes, the event source and the main loop.
//
// A derived application calls Init() in its constructor at the point where the screen
// is to be taken over (the driver is started beforehand by the host; without one the
// program draws into the cells unseen); Init builds the desktop and calls the virtual InitStatusLine and
// InitMenuBar (of the derived class, which is why it cannot run in the base constructor).
// Run() calls Init() itself if that has not happened.
#include <array>
#include <cstdint>

#include "ui/Menus.h"
#include "ui/Screen.h"
#include "ui/ScreenFlush.h"
#include "ui/Views.h"

namespace ui {

class TDialog;

class TBackground : public TView {
public:
    char Pattern = '\xB0';
    TBackground(const TRect& bounds, char pattern);
    explicit TBackground(TStream& s);
    void Store(TStream& s) const override;
    void Draw() override;
    TPalette GetPalette() const override;
};

class TDeskTop : public TGroup {
public:
    TBackground* Background = nullptr;
    explicit TDeskTop(const TRect& bounds);
    explicit TDeskTop(TStream& s);
    void Store(TStream& s) const override;
    virtual void InitBackground();
    void HandleEvent(TEvent& ev) override;
};

// AppPalette values.
enum : int { apColor = 0, apBlackWhite = 1, apMonochrome = 2 };
extern int AppPalette;

// The framework's three application palettes, 127 entries each.
extern const std::array<uint8_t, 127> CAppColor, CAppBlackWhite, CAppMonochrome;

class TProgram : public TGroup {
public:
    TProgram();
    ~TProgram() override;

    // Takes over the screen and builds desktop, status line and menu bar.
    void Init();
    bool Initialised() const { return initialised_; }

    virtual void InitDeskTop();
    virtual void InitMenuBar();
    virtual void InitStatusLine();
    virtual void InitScreen();
    virtual void Idle();
    bool CanMoveFocus();
    uint16_t ExecuteDialog(TDialog* p, void* data);
    void GetEvent(TEvent& ev) override;
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    TWindow* InsertWindow(TWindow* p);
    void OutOfMemory() {}
    void PutEvent(TEvent& ev) override;
    virtual void Run();
    void SetScreenMode(uint16_t) {}
    TView* ValidView(TView* p);

    // The event put back by PutEvent; GetEvent returns it first.
    static TEvent Pending;

private:
    // Idle passes in a row that changed nothing on the screen.
    static constexpr int kStillPassesBeforeSlowIdle = 3;
    bool initialised_ = false;
    int stillPasses_ = 0;
};

class TApplication : public TProgram {
public:
    TApplication();
    ~TApplication() override;
};

// The one application and its parts; nullptr when there is none.
extern TProgram* Application;
extern TDeskTop* DeskTop;
extern TMenuBar* MenuBar;
extern TStatusLine* StatusLine;



inline constexpr uint16_t otBackground = 30, otDeskTop = 31;
extern const TStreamRec RBackground, RDeskTop;
void RegisterApp();

} // namespace ui
