// Launchers of the keyboard and joystick control dialogs and of the calibration; the
// dialogs arrive with manual control, until then the commands do nothing.
#include "app/MyApp.h"

void TMyApp::Joystick() {}  // joystick teach-in dialog
void TMyApp::Tastatur() {}  // keyboard teach-in dialog
void TMyApp::Calibrate() {} // joystick calibration dialog
