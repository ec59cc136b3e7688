#pragma once
// The file dialog family: TFileDialog with its name input (TFileInputLine), its list of
// files and directories (TFileList over a TFileCollection of TSearchRec) and its
// information pane (TFileInfoPane).
//
// Every name is a DOS name through the platform's DOS layer (drive C: is the program's
// directory tree, '\' separates directories, 8.3 names in capitals); nothing here looks at
// the Linux file system itself.
//
// Broadcasts inside the dialog: cmFileFocused (InfoPtr: the focused TSearchRec, an empty
// one for an empty list) when the list focus moves; cmFileDoubleClicked (InfoPtr: the
// TSearchRec) when an entry is chosen, which the dialog turns into the command cmOK.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/Dialogs.h"
#include "ui/ListViewers.h"

namespace ui {

// Commands of the file dialog's buttons.
inline constexpr uint16_t cmFileOpen = 800, cmFileReplace = 801, cmFileClear = 802, cmFileInit = 803;
// Broadcasts between the list, the input line and the pane.
inline constexpr uint16_t cmFileFocused = 804, cmFileDoubleClicked = 805;

// Attributes of a directory entry (the DOS layer's values).
inline constexpr uint8_t faDirectoryEntry = 0x10;

// One directory entry as the list holds it. Name: 8.3 in capitals, ".." for the parent.
struct TSearchRec {
    uint8_t Attr = 0;
    uint32_t Time = 0; // packed DOS date (high word) and time (low word)
    uint32_t Size = 0;
    std::string Name;

    bool IsDirectory() const { return (Attr & faDirectoryEntry) != 0; }
};

// Entries sorted as the list shows them: files by name, then directories by name, then
// the parent "..". Owns its TSearchRec items.
class TFileCollection : public TSortedCollection {
public:
    TFileCollection(int16_t aLimit, int16_t aDelta) : TSortedCollection(aLimit, aDelta) {}
    ~TFileCollection() override;

    TSearchRec* At(int16_t index) { return static_cast<TSearchRec*>(TCollection::At(index)); }
    int Compare(void* key1, void* key2) override;
    void FreeItem(void* item) override;
};

// The list of a file dialog: two columns unless told otherwise. Directories show a
// trailing '\'. Owns the collection it reads.
class TFileList : public TSortedListBox {
public:
    TFileList(const TRect& bounds, TScrollBar* scrollBar, int numCols = 2);
    ~TFileList() override;

    // The list carries no data of its own in the dialog's record.
    uint16_t DataSize() override { return 0; }
    void GetData(void*) override {}
    void SetData(const void*) override {}

    void FocusItem(int16_t item) override;
    void SelectItem(int16_t item) override;
    std::string GetText(int16_t item, int maxLen) override;
    void NewList(TCollection* aList) override;

    // Reads the entries for a full wild card ("C:\PROGS\*.PRG"): matching files, every
    // sub-directory, and ".." below the root. A directory that cannot be read gives an
    // empty list (with ".." where there is a parent).
    virtual void ReadDirectory(std::string_view wildCard);

    TFileCollection* Files() const { return static_cast<TFileCollection*>(List); }
    TSearchRec* Entry(int16_t item) const;
};

// The name input of a file dialog: follows the focused list entry while the user is not
// editing it (a file shows its name, a directory its name, '\' and the wild card).
class TFileInputLine : public TInputLine {
public:
    TFileInputLine(const TRect& bounds, int maxLen);
    void HandleEvent(TEvent& ev) override;
};

// Two rows under the list: the directory with the wild card, then the focused entry's
// name, size (or "Verzeichnis"), date and time.
class TFileInfoPane : public TView {
public:
    TSearchRec S;

    explicit TFileInfoPane(const TRect& bounds);
    void Draw() override;
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
};

// The German date and time of a packed DOS time: "24. Dez 2026  14:05".
std::string FormatDosDateTime(uint32_t packed);

// Options of the standard dialog's buttons.
enum : uint16_t {
    fdOKButton = 0x0001,      // "O~K~" (cmFileOpen)
    fdOpenButton = 0x0002,    // "Ö~f~fnen" (cmFileOpen)
    fdReplaceButton = 0x0004, // "~E~rsetzen" (cmFileReplace)
    fdClearButton = 0x0008,   // "~L~eeren" (cmFileClear)
    fdNoLoadDir = 0x0100,     // the caller reads the directory itself
};

inline constexpr int FileNameMaxLen = 79;

// A file dialog. Directory: the directory listed, a DOS path ending in '\'; WildCard: the
// name pattern of the list ("*.PRG"). Its data record is the chosen full file name as a
// Pascal string of FileNameMaxLen characters.
class TFileDialog : public TDialog {
public:
    TFileInputLine* FileName = nullptr;
    TFileList* FileList = nullptr;
    std::string WildCard;
    std::string Directory;

    // The standard layout: name input, list with scroll bar, buttons, pane. The wild card
    // may carry a directory ("C:\PROGS\*.PRG"); without one the current directory is used.
    TFileDialog(std::string_view wildCard, std::string_view title, std::string_view inputName, uint16_t options);

    uint16_t DataSize() override { return FileNameMaxLen + 1; }
    void GetData(void* rec) override;
    // Puts the name into the input; a wild name becomes the dialog's wild card.
    void SetData(const void* rec) override;
    void HandleEvent(TEvent& ev) override;
    // For anything but cmValid and cmCancel: a wild name re-lists with it, a directory
    // name changes into it (both keep the dialog open), an invalid name or directory
    // says so in a message box and keeps it open; any other name lets it close.
    bool Valid(uint16_t command) override;

    // The typed name expanded against Directory, its extension completed from the wild
    // card (unless it names a directory), in capitals. An empty name part takes the wild
    // card's ("PROGS\" gives "C:\PROGS\*.PRG").
    std::string GetFileName();
    // The list reads Directory + WildCard; the input follows it unless the user is editing.
    void ReadDirectory();

protected:
    // A dialog without contents, for dialogs that lay out their own name input and list
    // (they set FileName and FileList). Directory starts as the current DOS directory.
    TFileDialog(const TRect& bounds, std::string_view title, std::string_view wildCard);
    // A message box for a name the dialog cannot use; keeps the focus on the input.
    void refuse(std::string_view message);
};

// `name` against `dir` ("C:\PROGS\"), as pure name arithmetic (no directory is looked
// at): a drive C: prefix is dropped, '/' counts as '\', "." and ".." are resolved ("..",
// above the root, stays at the root), capitals. A name with another drive keeps it.
std::string ExpandFileName(std::string_view dir, std::string_view name);
// True when the text holds '*' or '?'.
bool IsWild(std::string_view name);

extern const std::array<uint8_t, 1> CInfoPane;

} // namespace ui
