#pragma once
// The application object: start-up and shutdown, menus, status line and the command
// dispatch, and the methods behind the menu entries.
//
// main constructs one TMyApp (the constructor does the whole start-up), runs it and
// destroys it (the destructor does the whole shutdown). Everything runs in the event
// loop's thread; the robot's tick handler runs beside it from Init_Routine on.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/App.h"
#include "ui/Menus.h"

class TMyApp : public ui::TApplication {
public:
    ui::TView* Logo = nullptr;  // title text on the status line's row
    bool saveabfrage = false;   // ask before the program is discarded
    std::string Filename;       // name.ext of the program file, at most 12 characters

    TMyApp();
    ~TMyApp() override;

    ui::TPalette GetPalette() const override;
    void HandleEvent(ui::TEvent& ev) override;
    void InitMenuBar() override;
    void InitStatusLine() override;

    // Status dialogs, homing run, about box.
    void InfoBox();
    void HeimPosition();
    void Position();
    void Taster();
    // Control-dialog launchers.
    void Joystick();
    void Tastatur();
    void Calibrate();
    bool ProgrammUebernehmen();
    // Program files and the editor.
    void Laden();
    bool Speichern();
    void Bearbeiten();

    // Before the program in RecCollection is replaced: when it has lines and the editor
    // was used, asks whether to save it first. True: go on; false: abandon the command.
    bool SichernAbfrage(std::string_view title);

    // "Programm neu": a program of one empty line named NONAME.PRG, then the editor.
    void Neu();
};

// The program commands, enabled exactly while there is a program to save or edit.
extern const ui::TCommandSet kProgramCommands;

// True when the sound system came up without error at start; gates the sound toggle
// and the release at shutdown.
extern bool merkSound;

// Shuts the sound system down and clears Sound when the last sound call failed.
void errortest();

// The menu item for a command along the chain of last-chosen items from the menu bar,
// or nullptr.
ui::TMenuItem* FindMenuItem(uint16_t command);
// Swaps the text of that item between "√ ~S~ound" and "~S~ound".
void ToggleSound(uint8_t command);

// The program's own colour palette (the framework's with the desktop, menu and status
// line colours and some blue-dialog entries changed).
extern const std::array<uint8_t, 127> CAppColor;
