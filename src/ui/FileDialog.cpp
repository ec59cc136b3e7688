// TFileDialog, TFileInputLine, TFileList, TFileCollection, TFileInfoPane.
#include "ui/FileDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Dos.h"
#include "text/Cp437.h"
#include "ui/App.h"
#include "ui/MsgBox.h"

namespace ui {

const std::array<uint8_t, 1> CInfoPane{30};

namespace {

const std::string kRoot = "C:\\";

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = UpCase(c);
    return out;
}

// Splits a full name into its directory (ending in '\') and its last component.
std::pair<std::string, std::string> splitPath(std::string_view full) {
    // The cut comes after the last '\' or ':', so "C:\A\B.TXT" gives "C:\A\" and "B.TXT", and
    // "C:B.TXT" gives "C:" and "B.TXT". A bare name has an empty directory part.
    const auto sep = full.find_last_of("\\:");
    if (sep == std::string_view::npos) return {std::string{}, std::string(full)};
    return {std::string(full.substr(0, sep + 1)), std::string(full.substr(sep + 1))};
}

std::string extensionOf(std::string_view name) {
    const auto dot = name.find('.');
    return dot == std::string_view::npos ? std::string{} : std::string(name.substr(dot + 1));
}

// A directory of drive C: that the DOS layer can see ("C:\" or "C:\A\B", with or without
// the closing '\').
bool directoryExists(std::string dir) {
    // Expects a full name: a relative path or another drive counts as not existing. The size test
    // keeps shorter names from reaching the comparison.
    if (dir.size() < 3 || upper(dir.substr(0, 3)) != kRoot) return false;
    while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    // The root has no directory entry of its own to find, so it is accepted without a search.
    if (dir.size() == 3) return true;
    // A pattern would make FindFirst return the first match, and "C:\A*" would pass for a
    // directory.
    if (IsWild(dir)) return false;
    SearchRec sr;
    // Asking for faDirectory adds directories to the search but does not shut out plain files, so
    // the attribute of the match is tested too.
    return FindFirst(dir, faDirectory, sr) == 0 && (sr.Attr & faDirectory) != 0;
}

bool validNameChar(unsigned char c, bool wild) {
    // This also keeps zero away from strchr below, which would find it as the end of the string.
    // Bytes from 0x80 up pass, so CP437 umlauts are allowed.
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '*' || c == '?') return wild;
    return std::strchr(" \"+,/:;<=>[\\]|.", c) == nullptr;
}

// An 8.3 name (or, with wild, a pattern): base of 1..8, optional extension of 1..3.
bool validFileName(std::string_view name, bool wild) {
    // Splits at the first dot. A second dot ends up in the extension, where validNameChar refuses
    // it, so "A.B.C" fails.
    const auto dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    // A closing dot without an extension, as in "README.", is refused. ".." already failed above
    // because its base is empty.
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (std::string_view part : {base, ext})
        for (unsigned char c : part)
            if (!validNameChar(c, wild)) return false;
    return true;
}

// Sent with cmFileFocused when a list is empty, so that the info pane drops the entry it showed
// before.
const TSearchRec kNoEntry{};

} // namespace

bool IsWild(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Turns a typed name into a full one: '/' becomes '\', a relative name is taken from dir, and
// FExpand resolves the rest. dir stands in for the DOS current directory, which the dialog does
// not change.
std::string ExpandFileName(std::string_view dir, std::string_view name) {
    std::string n(name);
    std::replace(n.begin(), n.end(), '/', '\\');
    if (n.size() >= 2 && n[1] == ':') {
        // Another drive comes back in upper case but not expanded. directoryExists refuses it
        // later, and Valid then reports the drive as invalid.
        if (UpCase(n[0]) != 'C') return upper(n);
        // Without its drive, "C:B.TXT" is handled like "B.TXT" and is also taken from dir.
        n.erase(0, 2);
    }
    if (n.empty() || n.front() != '\\') {
        std::string_view d = dir;
        if (d.size() >= 2 && d[1] == ':') d.remove_prefix(2);
        n = std::string(d) + '\\' + n;
    }
    // An absolute name: the DOS layer's arithmetic does not look at its current directory.
    return FExpand(n);
}

std::string FormatDosDateTime(uint32_t packed) {
    static const std::string months[12] = {"Jan", "Feb", "Mär"_cp, "Apr", "Mai", "Jun",
                                           "Jul", "Aug", "Sep",    "Okt", "Nov", "Dez"};
    // The high word is the DOS date, the low word the time. A time of 0x73C0 gives 14 from bits 11
    // to 15 and 30 from bits 5 to 10, shown as 14:30. The low five bits, the seconds, are not
    // shown.
    const unsigned date = packed >> 16, time = packed & 0xFFFF;
    const unsigned day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
    // The month field has four bits and can hold 0 or 13 to 15, which would index outside the
    // table.
    const std::string monthName = month >= 1 && month <= 12 ? months[month - 1] : "???";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%2u. %s %4u  %02u:%02u", day, monthName.c_str(), year, (time >> 11) & 31,
                  (time >> 5) & 63);
    return buf;
}

// ---- TFileCollection -------------------------------------------------------------------------

TFileCollection::~TFileCollection() { FreeAll(); }

// Sort order of the list: files by name, then directories by name, then "..". For example: A.TXT,
// Z.TXT, the directory BIN, "..". Names are compared first, so two entries with the same name are
// equal whatever their attributes.
int TFileCollection::Compare(void* key1, void* key2) {
    const auto* a = static_cast<const TSearchRec*>(key1);
    const auto* b = static_cast<const TSearchRec*>(key2);
    if (a->Name == b->Name) return 0;
    if (a->Name == "..") return 1;
    if (b->Name == "..") return -1;
    if (a->IsDirectory() != b->IsDirectory()) return a->IsDirectory() ? 1 : -1;
    return a->Name < b->Name ? -1 : 1;
}

// The items are the TSearchRec objects that ReadDirectory allocates. The cast is needed so that
// delete runs their destructor.
void TFileCollection::FreeItem(void* item) { delete static_cast<TSearchRec*>(item); }

// ---- TFileList -------------------------------------------------------------------------------

TFileList::TFileList(const TRect& bounds, TScrollBar* scrollBar, int numCols)
    : TSortedListBox(bounds, numCols, scrollBar) {}

// The list owns its collection: NewList deletes the one it replaces, and the last one goes here.
TFileList::~TFileList() { delete Files(); }

// Null when there is no list or the index is out of range. FocusItem passes that null on as
// InfoPtr, so receivers of cmFileFocused must expect it.
TSearchRec* TFileList::Entry(int16_t item) const {
    if (List == nullptr || item < 0 || item >= List->Count) return nullptr;
    return static_cast<TSearchRec*>(List->At(item));
}

std::string TFileList::GetText(int16_t item, int maxLen) {
    const TSearchRec* e = Entry(item);
    if (e == nullptr) return {};
    std::string s = e->Name;
    if (e->IsDirectory()) s += '\\';
    return s.substr(0, static_cast<std::size_t>(std::max(maxLen, 0)));
}

void TFileList::FocusItem(int16_t item) {
    // The base moves the focus first; the broadcast then tells the input line and the info pane.
    // InfoPtr points into the collection and is valid only until the next NewList.
    TSortedListBox::FocusItem(item);
    Message(Owner, evBroadcast, cmFileFocused, Entry(item));
}

void TFileList::SelectItem(int16_t item) {
    // The base method is not called. The dialog answers this broadcast by queuing cmOK.
    if (TSearchRec* e = Entry(item)) Message(Owner, evBroadcast, cmFileDoubleClicked, e);
}

void TFileList::NewList(TCollection* aList) {
    // Kept before the base call replaces List, and deleted only after it, so that List does not
    // point to a freed collection while the base works.
    TCollection* old = List;
    TSortedListBox::NewList(aList);
    if (old != aList) delete static_cast<TFileCollection*>(old);
    if (Range == 0) Message(Owner, evBroadcast, cmFileFocused, const_cast<TSearchRec*>(&kNoEntry));
}

void TFileList::ReadDirectory(std::string_view wildCard) {
    std::string full(wildCard);
    // A name with a drive is used as it is. The dialog passes Directory + WildCard, which is
    // already complete.
    if (full.size() < 2 || full[1] != ':') full = FExpand(full);
    const auto [dir, pattern] = splitPath(full);
    auto* files = new TFileCollection(64, 256);
    bool tooMany = false;
    auto add = [&](const SearchRec& sr) {
        if (files->Count >= MaxCollectionSize) {
            tooMany = true;
            return;
        }
        // The collection takes over the record and frees it through FreeItem.
        files->Insert(new TSearchRec{sr.Attr, sr.Time, sr.Size, sr.Name});
    };

    // One pass over the directory: matching files, every sub-directory, the parent.
    const std::string wanted = upper(pattern);
    SearchRec sr;
    SearchRec parent;
    parent.Attr = faDirectory;
    parent.Name = "..";
    // Searches for "*.*" instead of the wanted pattern, since sub-directories are to be listed
    // whatever they are called. The pattern is applied below, to files only.
    for (uint16_t err = FindFirst(dir + "*.*", faDirectory | faReadOnly | faArchive, sr); err == 0; err = FindNext(sr)) {
        if (!(sr.Attr & faDirectory)) {
            if (DosNameMatches(wanted, sr.Name)) add(sr);
        } else if (sr.Name == "..") {
            // Replaces the made-up parent entry, so the info pane can show the real date and time.
            // It is added after the loop.
            parent = sr;
        } else if (sr.Name != ".") {
            add(sr);
        }
    }
    // The parent entry is there even when the directory itself cannot be read, so the
    // user can always leave it.
    if (upper(dir) != kRoot) add(parent);
    // The new list is installed before the message, so the user already sees the entries that did
    // fit.
    NewList(files);
    if (tooMany) MessageBox("Zu viele Dateien."_cp, {}, mfWarning | mfOKButton);
}

// ---- TFileInputLine --------------------------------------------------------------------------

TFileInputLine::TFileInputLine(const TRect& bounds, int maxLen) : TInputLine(bounds, maxLen) {
    // Lets cmFileFocused from the file list reach this line.
    EventMask |= evBroadcast;
}

void TFileInputLine::HandleEvent(TEvent& ev) {
    TInputLine::HandleEvent(ev);
    // While the line is selected the user may be typing in it, so a newly focused entry does not
    // overwrite the text.
    if (ev.What != evBroadcast || ev.Command != cmFileFocused || (State & sfSelected)) return;
    const auto* e = static_cast<const TSearchRec*>(ev.InfoPtr);
    if (e == nullptr || e->Name.empty()) return;
    if (e->IsDirectory()) {
        const auto* dialog = dynamic_cast<const TFileDialog*>(Owner);
        // A directory is shown as "SUB\*.TXT". When that is accepted, Valid sees a wildcard,
        // changes into the directory and keeps the pattern.
        Data = e->Name + '\\' + (dialog != nullptr ? dialog->WildCard : std::string("*.*"));
    } else {
        Data = e->Name;
    }
    if (static_cast<int>(Data.size()) > MaxLen) Data.resize(static_cast<std::size_t>(MaxLen));
    SelectAll(false);
}

// ---- TFileInfoPane ---------------------------------------------------------------------------

TFileInfoPane::TFileInfoPane(const TRect& bounds) : TView(bounds) { EventMask |= evBroadcast; }

TPalette TFileInfoPane::GetPalette() const { return CInfoPane; }

void TFileInfoPane::HandleEvent(TEvent& ev) {
    TView::HandleEvent(ev);
    if (ev.What == evBroadcast && ev.Command == cmFileFocused) {
        const auto* e = static_cast<const TSearchRec*>(ev.InfoPtr);
        // Copies the record, because the list deletes its entries when another directory is read
        // and Draw may run at any time after that. Null clears the pane.
        S = e != nullptr ? *e : TSearchRec{};
        DrawView();
    }
}

void TFileInfoPane::Draw() {
    const auto color = static_cast<uint8_t>(GetColor(1));
    const auto* dialog = dynamic_cast<const TFileDialog*>(Owner);
    for (int y = 0; y < Size.Y; ++y) {
        TDrawBuffer b;
        b.MoveChar(0, ' ', color, Size.X);
        if (y == 0 && dialog != nullptr) {
            std::string path = dialog->Directory + dialog->WildCard;
            const int room = Size.X - 2;
            // A long path loses its start, since the end tells more. With a width of 47, room is
            // 45, and a path of 50 characters becomes "..." plus its last 42.
            if (static_cast<int>(path.size()) > room && room > 3)
                path = "..." + path.substr(path.size() - static_cast<std::size_t>(room - 3));
            b.MoveStr(1, path, color);
        } else if (y == 1 && !S.Name.empty()) {
            b.MoveStr(1, S.Name, color);
            const std::string size = S.IsDirectory() ? std::string("Verzeichnis") : std::to_string(S.Size);
            // Right-aligned to end before column 25: "1234" starts at 21 and "Verzeichnis" at 14.
            // Column 14 is the lower limit, which keeps clear of a 12-character name starting at
            // column 1.
            b.MoveStr(std::max(25 - static_cast<int>(size.size()), 14), size, color);
            b.MoveStr(27, FormatDosDateTime(S.Time), color);
        }
        WriteLine(0, y, Size.X, 1, b);
    }
}

// ---- TFileDialog -----------------------------------------------------------------------------

TFileDialog::TFileDialog(const TRect& bounds, std::string_view title, std::string_view wildCard)
    : TDialog(bounds, title), WildCard(wildCard) {
    Directory = GetCurDir();
    // Directory ends in '\' throughout the class, because names are formed by simply appending to
    // it.
    if (Directory.empty() || Directory.back() != '\\') Directory += '\\';
    // A pattern with a path is split: "SUB\*.TXT" opened in "C:\A\" sets Directory to "C:\A\SUB\"
    // and WildCard to "*.TXT".
    if (WildCard.find_first_of("\\:") != std::string::npos) {
        auto [dir, pattern] = splitPath(ExpandFileName(Directory, WildCard));
        Directory = dir;
        WildCard = pattern;
    }
}

TFileDialog::TFileDialog(std::string_view wildCard, std::string_view title, std::string_view inputName,
                         uint16_t options)
    : TFileDialog(TRect(15, 1, 64, 20), title, wildCard) {
    Options |= ofCentered;
    FileName = new TFileInputLine(TRect(3, 3, 31, 4), FileNameMaxLen);
    FileName->Data = WildCard;
    Insert(FileName);
    Insert(new TLabel(TRect(2, 2, 3 + CStrLen(inputName.empty() ? "~N~ame" : inputName), 3),
                      inputName.empty() ? "~N~ame" : inputName, FileName));
    auto* bar = new TScrollBar(TRect(3, 14, 34, 15));
    Insert(bar);
    FileList = new TFileList(TRect(3, 6, 34, 14), bar);
    Insert(FileList);
    Insert(new TLabel(TRect(2, 5, 11, 6), "~D~ateien", FileList));

    struct ButtonDef {
        uint16_t option;
        std::string title;
        uint16_t command;
    };
    const ButtonDef defs[] = {
        {fdOpenButton, "Ö~f~fnen"_cp, cmFileOpen},
        {fdOKButton, "O~K~", cmFileOpen},
        {fdReplaceButton, "~E~rsetzen", cmFileReplace},
        {fdClearButton, "~L~eeren", cmFileClear},
    };
    // Buttons stack from row 3 in steps of three rows, in the order of defs, and the first one
    // present becomes the default. With only fdOpenButton, "Abbruch" lands on row 6.
    int y = 3;
    bool first = true;
    for (const auto& d : defs) {
        if (!(options & d.option)) continue;
        Insert(new TButton(TRect(35, y, 46, y + 2), d.title, d.command, first ? bfDefault : bfNormal));
        first = false;
        y += 3;
    }
    Insert(new TButton(TRect(35, y, 46, y + 2), "Abbruch", cmCancel, bfNormal));
    Insert(new TFileInfoPane(TRect(1, 16, 48, 18)));
    SelectNext(false);
    // Comes last because reading the list broadcasts the focused entry, and the input line and
    // info pane must be inserted by then to receive it.
    if (!(options & fdNoLoadDir)) ReadDirectory();
}

void TFileDialog::ReadDirectory() {
    if (FileList != nullptr) FileList->ReadDirectory(Directory + WildCard);
    // A selected input line ignores cmFileFocused, so it gets the pattern here, marked so that
    // typing replaces it. An unselected line has already taken the name of the focused entry.
    if (FileName != nullptr && (FileName->State & sfSelected)) {
        FileName->Data = WildCard;
        FileName->SelectAll(true);
    }
}

// Builds the full name from the typed text: trims spaces, fills in a missing name or extension
// from WildCard, and expands the result against Directory. Valid, GetData and SetData all go
// through it and so agree on the name.
std::string TFileDialog::GetFileName() {
    std::string typed = FileName != nullptr ? FileName->Data : std::string{};
    const auto first = typed.find_first_not_of(' ');
    typed = first == std::string::npos ? std::string{} : typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    std::replace(typed.begin(), typed.end(), '/', '\\');
    auto [dirPart, name] = splitPath(typed);
    const std::string wildName = splitPath(WildCard).second;
    // Empty input or a closing '\' means the pattern: "SUB\" becomes "SUB\*.TXT" and lists that
    // directory.
    if (name.empty()) {
        name = wildName;
    } else if (name.find('.') == std::string::npos && !IsWild(name) && name != "..") {
        const std::string ext = extensionOf(wildName);
        // With "*.TXT", a typed "BRIEF" becomes "BRIEF.TXT". Nothing is added for "*.*", or when
        // the name is an existing directory, which the user then enters.
        if (!ext.empty() && !IsWild(ext) && !directoryExists(ExpandFileName(Directory, dirPart + name)))
            name += "." + ext;
    }
    return ExpandFileName(Directory, dirPart + name);
}

// Writes a Pascal string: the length byte, the name, and zeros up to FileNameMaxLen. rec must have
// room for FileNameMaxLen + 1 bytes.
void TFileDialog::GetData(void* rec) {
    std::string name = GetFileName();
    if (name.size() > FileNameMaxLen) name.resize(FileNameMaxLen);
    auto* b = static_cast<uint8_t*>(rec);
    b[0] = static_cast<uint8_t>(name.size());
    std::memcpy(b + 1, name.data(), name.size());
    std::memset(b + 1 + name.size(), 0, FileNameMaxLen - name.size());
}

void TFileDialog::SetData(const void* rec) {
    TDialog::SetData(rec);
    // After the base has handed the record to the controls, the line may hold a new pattern. A
    // plain file name leaves directory and list alone.
    if (FileName == nullptr || !IsWild(FileName->Data)) return;
    auto [dir, pattern] = splitPath(GetFileName());
    // A directory that does not exist is ignored without a message, and an unchanged one is not
    // read again.
    if (!directoryExists(dir) || (dir == Directory && pattern == WildCard)) return;
    Directory = dir;
    WildCard = pattern;
    ReadDirectory();
}

void TFileDialog::HandleEvent(TEvent& ev) {
    TDialog::HandleEvent(ev);
    if (ev.What == evCommand) {
        switch (ev.Command) {
        case cmFileOpen:
        case cmFileReplace:
        case cmFileClear:
            // These commands are the dialog's own, so it has to end the modal state itself. The
            // command becomes the result, which tells the caller which button was pressed.
            EndModal(ev.Command);
            ClearEvent(ev);
            break;
        default:
            break;
        }
    } else if (ev.What == evBroadcast && ev.Command == cmFileDoubleClicked) {
        // The broadcast is rewritten as a cmOK command and queued, so a double click takes the
        // same way as the OK command. ClearEvent must come after PutEvent, or there would be
        // nothing left to queue.
        ev.What = evCommand;
        ev.Command = cmOK;
        PutEvent(ev);
        ClearEvent(ev);
    }
}

void TFileDialog::refuse(std::string_view message) {
    // Wide enough that the longest message stays on one line.
    TRect r(0, 0, 48, 8);
    // r starts at 0,0, so r.B is its size: on a desktop 80 columns wide it moves by (80 - 48) / 2
    // = 16. Without a desktop it stays in the top left corner.
    if (DeskTop != nullptr) r.Move((DeskTop->Size.X - r.B.X) / 2, (DeskTop->Size.Y - r.B.Y) / 2);
    std::string text = "\x03";
    text.append(message);
    MessageBoxRect(r, text, {}, mfError | mfOKButton);
    if (FileName != nullptr) {
        FileName->Select();
        FileName->SelectAll(true); // the next typed name replaces the refused one
    }
}

// Decides whether the dialog may close. A pattern or a directory only changes what is listed and
// returns false, which keeps the dialog open; a bad name is refused with a message; only a usable
// file name returns true.
bool TFileDialog::Valid(uint16_t command) {
    if (command == cmValid) return true;
    if (!TDialog::Valid(command)) return false;
    // Cancelling must work whatever is typed, so the name is not looked at.
    if (command == cmCancel) return true;
    const std::string name = GetFileName();
    auto [dir, last] = splitPath(name);
    if (IsWild(name)) {
        if (!directoryExists(dir)) {
            refuse("Ungültiges Laufwerk oder Verzeichnis."_cp);
        } else if (!validFileName(last, true)) {
            refuse("Ungültiger Dateiname."_cp);
        } else {
            // Both fields are set only after both parts have passed, so a refused pattern leaves
            // the current listing as it was.
            Directory = dir;
            WildCard = last;
            ReadDirectory();
        }
        return false;
    }
    if (directoryExists(name)) {
        // Only the directory changes; WildCard stays and filters the new listing.
        Directory = name.back() == '\\' ? name : name + '\\';
        ReadDirectory();
        return false;
    }
    // Checked before the name itself, so that a wrong path is reported as such and not as a bad
    // file name.
    if (!directoryExists(dir)) {
        refuse("Ungültiges Laufwerk oder Verzeichnis."_cp);
        return false;
    }
    // A full name past the DOS limit is refused whole; cut, it would name another file.
    if (name.size() > static_cast<std::size_t>(FileNameMaxLen) || !validFileName(last, false)) {
        refuse("Ungültiger Dateiname."_cp);
        return false;
    }
    // Whether the file exists is not checked, so the name of a new file is accepted and the caller
    // must handle both cases.
    return true;
}

} // namespace ui
