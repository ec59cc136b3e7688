#pragma once
// The live status dialogs. Both refresh their view after every pass of their modal
// loop, also the idle passes without an event, so they follow the arm while open;
// neither moves a motor.
#include "shared/StatusViews.h"
#include "ui/Dialogs.h"

// Limit switches E1..E4 and the pulse inputs EX, EY.
class TStatusDialog : public ui::TDialog {
public:
    TTasterStatus* Tasterstatus = nullptr;

    TStatusDialog(const ui::TRect& bounds, std::string_view title);
    void HandleEvent(ui::TEvent& ev) override;
};

// Position counts of the four motors (count - 1000).
class TPositionDialog : public ui::TDialog {
public:
    TPosStatus* PosStatus = nullptr;

    TPositionDialog(const ui::TRect& bounds, std::string_view title);
    void HandleEvent(ui::TEvent& ev) override;
};
