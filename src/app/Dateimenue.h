#pragma once
// The program's file dialog: a file dialog for ".PRG" files in a load mode and a save
// mode, with a one-column file list. It checks the chosen name before it lets the dialog
// close: loading takes only ".PRG" files, saving over an existing file asks first. Wild
// cards and directory names go on to the framework, which re-lists and stays open.
#include <string>
#include <string_view>

#include "ui/FileDialog.h"

// The file list of the program's file dialog: one column.
class TDateiListe : public ui::TFileList {
public:
    TDateiListe(const ui::TRect& bounds, ui::TScrollBar* scrollBar);
};

class TDateimenue : public ui::TFileDialog {
public:
    bool RW = true; // true: load mode, false: save mode

    // A 48 x 19 dialog, centred, listing wildCard ("*.PRG") in the current directory;
    // the focus starts on the name input.
    TDateimenue(std::string_view wildCard, std::string_view title, bool rw);

    void HandleEvent(ui::TEvent& ev) override;
    // Lists the wild card and takes the current directory as the dialog's.
    void ReadDirectory();

    // The current DOS directory, always ending in '\' ("C:\" stays as it is).
    static std::string GetCurDir();
};

// The name and extension of a DOS path, at most 12 characters ("C:\A\TEST.PRG" gives
// "TEST.PRG").
std::string NameAndExtension(std::string_view path);
