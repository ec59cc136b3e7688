/*
 * Lays out the file dialog and decides whether a chosen name may close it. The constructor creates
 * the input line, list and buttons, then ReadDirectory fills the list and records the current
 * directory. Both confirming commands pass through HandleEvent, which cuts the name down to its
 * last part, tests it according to RW, and either ends the modal run or leaves the dialog open.
 */
#include "app/Dateimenue.h"

#include "platform/Dos.h"
#include "shared/Globals.h"
#include "text/Cp437.h"
#include "tv/Dialogs.h"

namespace {

constexpr std::size_t kMaxDirLength = 67;
constexpr std::size_t kMaxNameAndExt = 12;

bool EntryExists(std::string_view name) {
    SearchRec sr;
    return FindFirst(name, faAnyFile, sr) == 0;
}

std::string ExtensionOf(std::string_view nameAndExt) {
    const auto dot = nameAndExt.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(nameAndExt.substr(dot));
}

// Cuts at a colon as well as at a backslash, so "C:TEST.PRG" gives "TEST.PRG". The view points
// into the caller's text, which has to outlive it.
std::string_view LeafOf(std::string_view path) {
    const auto cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

} // namespace

std::string NameAndExtension(std::string_view path) { return std::string(LeafOf(path).substr(0, kMaxNameAndExt)); }

TDateiListe::TDateiListe(const tv::TRect& bounds, tv::TScrollBar* scrollBar) : tv::TFileList(bounds, scrollBar, 1) {}

TDateimenue::TDateimenue(std::string_view wildCard, std::string_view title, bool rw)
    : tv::TFileDialog(tv::TRect(15, 1, 63, 20), title, wildCard), RW(rw) {
    Options |= tv::ofCentered;
    Flags = tv::wfMove | tv::wfClose;
    Palette = tv::dpBlueDialog;
    HelpCtx = hcFileDialog;

    FileName = new tv::TFileInputLine(tv::TRect(4, 3, 27, 4), tv::FileNameMaxLen);
    FileName->Data = std::string(wildCard);
    Insert(FileName);
    Insert(new tv::TLabel(tv::TRect(3, 2, 13, 3), "~D~ateiname", FileName));
    auto* bar = new tv::TScrollBar(tv::TRect(26, 6, 27, 14));
    Insert(bar);
    FileList = new TDateiListe(tv::TRect(4, 6, 26, 14), bar);
    Insert(FileList);
    Insert(new tv::TLabel(tv::TRect(3, 5, 11, 6), "D~a~teien", FileList));
    // RW changes just the caption here: both modes send cmFileOpen, and HandleEvent tells them
    // apart.
    Insert(new tv::TButton(tv::TRect(32, 3, 45, 5), RW ? "~L~aden" : "~S~peichern", tv::cmFileOpen, tv::bfDefault));
    Insert(new tv::TButton(tv::TRect(32, 6, 45, 8), "Abbruch", tv::cmCancel, tv::bfNormal));
    Insert(new tv::TFileInfoPane(tv::TRect(1, 16, 47, 18)));
    SelectNext(false);
    ReadDirectory();
}

void TDateimenue::ReadDirectory() {
    tv::TFileDialog::ReadDirectory();
    Directory = GetCurDir();
}

std::string TDateimenue::GetCurDir() {
    std::string dir = ::GetCurDir().substr(0, kMaxDirLength);
    // "C:\" has 3 characters and already ends in a backslash; "C:\A" has 4 and gets one.
    if (dir.size() > 3) dir += '\\';
    return dir;
}

void TDateimenue::HandleEvent(tv::TEvent& ev) {
    if (ev.What == tv::evCommand && (ev.Command == tv::cmFileOpen || ev.Command == tv::cmOK)) {
        const std::string full = GetFileName();
        const std::string n(LeafOf(full));
        const uint16_t command = ev.Command;
        // The save tests stop at the first one that holds, so the question comes up only for a
        // plain name that already exists.
        if (RW) {
            if (tv::IsWild(n) || ExtensionOf(n) == ".PRG")
                EndModal(command);
            else
                MeldeBox(tv::TRect(1, 1, 40, 9), "Fehler beim Laden", "\x03" "Dies ist keine Roboter-Steuerungsdatei");
        } else if (tv::IsWild(n) || !EntryExists(full) ||
                   AbfrageOK("Warnung"_cp, "\x03" "Die Datei %s existiert bereits. Überschreiben ?"_cp, {n}) ==
                       tv::cmYes) {
            EndModal(command);
        }
        // The command is used up even when the name was refused; otherwise the base handler below
        // would end the dialog after all.
        ClearEvent(ev);
    }
    tv::TFileDialog::HandleEvent(ev);
}
