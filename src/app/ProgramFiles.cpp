// Program files and the program editor. The file dialog, loading, saving and the editor
// arrive with the program dialog; until then the commands reach these and do nothing.
#include "app/MyApp.h"

bool SavePrg(std::string_view, bool) { return false; } // writes nothing yet

void TMyApp::Laden() {}             // file dialog and LoadProg come with the editor
bool TMyApp::Speichern() { return false; } // file dialog and SavePrg come with the editor
void TMyApp::Bearbeiten() {}        // runs the program dialog once it exists
