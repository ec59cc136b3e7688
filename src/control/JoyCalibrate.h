#pragma once
// "Joystick kalibrieren": takes the upper left corner, the lower right corner and the
// centre of the active stick in three button presses, each value at the moment the
// button is let go. The reading is shown live as numbers (TJoyPos) and as a lit
// cross-hair (TFadenkreuz). The values reach POSITION.DAT when the program ends.
#include <cstdint>

#include "ui/Dialogs.h"

// The reading of the active stick, "(  x,  y)".
class TJoyPos : public ui::TView {
public:
    using ui::TView::TView;
    void Draw() override;
};

// Five rows of arrows and diagonals, each lit while the stick is deflected that way.
class TFadenkreuz : public ui::TView {
public:
    using ui::TView::TView;
    void Draw() override;
};

class TJoyCalibrate : public ui::TDialog {
public:
    uint8_t zustand = 0; // 0 wait for press, 1 release (upper left), 2 press, 3 release
                         // (lower right), 4 press, 5 release (centre, then the end)
    TJoyPos* JoyPos = nullptr;
    TFadenkreuz* Fadenkreuz = nullptr;

    TJoyCalibrate();
    void HandleEvent(ui::TEvent& ev) override;
};

// The end of a calibration: the current reading becomes the centre, the corners are put
// in order, and a centre or corner too close for the dead band is moved so that
// minx < x0 - 20, x0 + 20 < maxx (and likewise for y).
namespace joystick {
void KalibrierungAbschliessen();
}
