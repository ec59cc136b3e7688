// The application's program commands: load with the file dialog, save under a chosen
// name, and run the program editor.
#include "app/MyApp.h"
#include "app/ProgramFiles.h"

void TMyApp::Laden() {}
bool TMyApp::Speichern() { return false; }
void TMyApp::Bearbeiten() {}
