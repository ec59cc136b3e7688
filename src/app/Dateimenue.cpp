/*
 * Builds the dialog's controls and decides, ahead of the framework, whether a confirmed name may
 * end the modal loop. ReadDirectory keeps Directory in step with the current directory.
 * GetFileName supplies the full path, and HandleEvent judges that path and its last part. An
 * accepted name still has to pass the framework's own check after EndModal.
 */
#include "app/Dateimenue.h"

#include "platform/Dos.h"
#include "shared/Globals.h"
#include "text/Cp437.h"
#include "ui/Dialogs.h"

namespace {

constexpr std::size_t kMaxNameAndExt = 12;

bool EntryExists(std::string_view name) {
    SearchRec sr;
    return FindFirst(name, faAnyFile, sr) == 0;
}

// A full name past the DOS limit goes straight to the dialog's own check, which refuses it;
// there is no file of that name to ask about.
bool TooLong(std::string_view full) { return full.size() > static_cast<std::size_t>(ui::FileNameMaxLen); }

std::string ExtensionOf(std::string_view nameAndExt) {
    const auto dot = nameAndExt.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(nameAndExt.substr(dot));
}

// Cuts after the last '\' or ':', so "C:TEST.PRG" also gives "TEST.PRG" and a path ending in '\'
// gives an empty name. The result points into path, which must outlive it.
std::string_view LeafOf(std::string_view path) {
    const auto cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

} // namespace

std::string NameAndExtension(std::string_view path) { return std::string(LeafOf(path).substr(0, kMaxNameAndExt)); }

TDateiListe::TDateiListe(const ui::TRect& bounds, ui::TScrollBar* scrollBar) : ui::TFileList(bounds, scrollBar, 1) {}

TDateimenue::TDateimenue(std::string_view wildCard, std::string_view title, bool rw)
    : ui::TFileDialog(ui::TRect(15, 1, 63, 20), title, wildCard), RW(rw) {
    Options |= ui::ofCentered;
    Flags = ui::wfMove | ui::wfClose;
    Palette = ui::dpBlueDialog;
    HelpCtx = hcFileDialog;

    FileName = new ui::TFileInputLine(ui::TRect(4, 3, 27, 4), ui::FileNameMaxLen);
    FileName->Data = std::string(wildCard);
    Insert(FileName);
    Insert(new ui::TLabel(ui::TRect(3, 2, 13, 3), "~D~ateiname", FileName));
    auto* bar = new ui::TScrollBar(ui::TRect(26, 6, 27, 14));
    Insert(bar);
    FileList = new TDateiListe(ui::TRect(4, 6, 26, 14), bar);
    Insert(FileList);
    Insert(new ui::TLabel(ui::TRect(3, 5, 11, 6), "D~a~teien", FileList));
    // Both modes send cmFileOpen, so HandleEvent tells them apart by RW alone.
    Insert(new ui::TButton(ui::TRect(32, 3, 45, 5), RW ? "~L~aden" : "~S~peichern", ui::cmFileOpen, ui::bfDefault));
    Insert(new ui::TButton(ui::TRect(32, 6, 45, 8), "Abbruch", ui::cmCancel, ui::bfNormal));
    Insert(new ui::TFileInfoPane(ui::TRect(1, 16, 47, 18)));
    SelectNext(false);
    ReadDirectory();
}

void TDateimenue::ReadDirectory() {
    ui::TFileDialog::ReadDirectory();
    Directory = GetCurDir();
}

// The directory is never cut: a cut one would name another folder. Names in a folder too
// deep for the DOS limit are then refused by the dialog as invalid.
std::string TDateimenue::GetCurDir() {
    // The :: reaches the DOS function; without it this method would call itself without end.
    std::string dir = ::GetCurDir();
    if (dir.size() > 3) dir += '\\';
    return dir;
}

void TDateimenue::HandleEvent(ui::TEvent& ev) {
    if (ev.What == ui::evCommand && (ev.Command == ui::cmFileOpen || ev.Command == ui::cmOK)) {
        const std::string full = GetFileName();
        const std::string n(LeafOf(full));
        const uint16_t command = ev.Command;
        if (RW) {
            // Only the extension is tested, exactly and with its dot; a missing file is left for
            // LoadProg to report.
            if (ui::IsWild(n) || ExtensionOf(n) == ".PRG")
                EndModal(command);
            else
                MeldeBox(ui::TRect(1, 1, 40, 9), "Fehler beim Laden", "\x03" "Dies ist keine Roboter-Steuerungsdatei");
        } else if (ui::IsWild(n) || TooLong(full) || !EntryExists(full) ||
                   AbfrageOK("Warnung"_cp, "\x03" "Die Datei %s existiert bereits. Überschreiben ?"_cp, {n}) ==
                       ui::cmYes) {
            // The tests run in order: wild cards and overlong paths skip the disk lookup, a new
            // name skips the question, and any answer but yes leaves the dialog open.
            EndModal(command);
        }
        // Cleared after a refusal too, or the framework below would act on the same command and
        // could close the dialog.
        ClearEvent(ev);
    }
    ui::TFileDialog::HandleEvent(ev);
}
