// The application's program commands: load with the file dialog, save under a chosen
// name, and run the program editor.
#include <cstring>

#include "app/Dateimenue.h"
#include "app/MyApp.h"
#include "app/ProgramFiles.h"
#include "program/CellText.h"
#include "program/PrgDialog.h"
#include "robot/Robot.h"
#include "shared/Globals.h"
#include "text/Cp437.h"

namespace {

// The file dialog's data: the chosen name as a Pascal string, "*.PRG" at the start.
struct NameBuffer {
    uint8_t bytes[ui::FileNameMaxLen + 1] = {};

    NameBuffer() {
        constexpr std::string_view start = "*.PRG";
        bytes[0] = static_cast<uint8_t>(start.size());
        std::memcpy(bytes + 1, start.data(), start.size());
    }
    std::string Name() const { return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]); }
};

bool EmptyLine(const TRecord& r) {
    for (const auto& m : r.M)
        if (!BlankCell(m.View())) return false;
    return true;
}

} // namespace

void TMyApp::Laden() {
    if (!SichernAbfrage("Warnung"_cp)) return;
    NameBuffer name;
    if (ExecuteDialog(new TDateimenue("*.PRG", "Programm laden", true), name.bytes) == ui::cmCancel) return;
    if (!LoadProg(name.Name())) {
        // A damaged file has emptied the program: there is nothing to save or edit, and no
        // name under which an empty program could replace the file it came from.
        if (RecCollection->Count == 0) {
            Filename.clear();
            DisableCommands(kProgramCommands);
        }
        return;
    }
    Filename = NameAndExtension(name.Name());
    Bearbeiten();
    EnableCommands(kProgramCommands);
}

bool TMyApp::Speichern() {
    NameBuffer name;
    if (ExecuteDialog(new TDateimenue("*.PRG", "Programm speichern", false), name.bytes) == ui::cmCancel)
        return false;
    if (!SavePrg(name.Name(), false)) return false; // the dialog has asked about an existing file
    Filename = NameAndExtension(name.Name());
    return true;
}

void TMyApp::Bearbeiten() {
    if (ExecuteDialog(new TPrgDialog(ui::TRect(1, 1, 78, 21), Filename, RecCollection), nullptr) == ui::cmCancel)
        Notaus();
    // Trailing empty lines go; the first line stays, so a program keeps at least one.
    for (int16_t i = static_cast<int16_t>(RecCollection->Count - 1); i >= 1; --i) {
        if (!EmptyLine(RecCollection->Line(i)->TransferRecord)) break;
        RecCollection->AtFree(i);
    }
    saveabfrage = true;
    EditorGeschlossen();
}
