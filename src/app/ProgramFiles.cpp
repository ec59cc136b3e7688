#include "app/ProgramFiles.h"

#include <cstdio>
#include <memory>

#include "platform/Dos.h"
#include "shared/Globals.h"
#include "text/Cp437.h"
#include "ui/Views.h"

namespace {

constexpr uint16_t kStreamBuffer = 1024;
constexpr uint16_t kDosFileNotFound = 2;
constexpr uint8_t kOpenForWriting = 1;

void ShowFileError(std::string_view text) { MeldeBox(ui::TRect(0, 0, 42, 10), "Fehler"_cp, text); }

std::string Centred(std::string_view text) { return "\x0d\x03" + std::string(text); }

void ShowReadError() { ShowFileError(Centred(kPrgReadError)); }
void ShowWriteError() { ShowFileError(Centred(kPrgWriteError)); }

// A name whose full DOS path does not fit the DOS limit names no file: cutting it would
// name another one.
bool FitsDosPath(std::string_view name) {
    return !name.empty() && name.size() <= kMaxPrgPath && FExpand(name).size() <= kMaxPrgPath;
}

bool EntryExists(std::string_view name) {
    SearchRec sr;
    return FindFirst(name, faAnyFile, sr) == 0;
}

// An existing file is replaced only where it could have been overwritten in place: a
// write-protected program stays protected.
bool MayReplace(const std::string& file) {
    if (!EntryExists(file)) return true;
    uint16_t handle = 0;
    if (DosOpen(file, kOpenForWriting, handle) != 0) return false;
    DosClose(handle);
    return true;
}

// Writes the program into a new file; false when the file could not be created or a
// write, the flush or the sync to disk failed. The file is closed either way.
bool WriteProgram(const std::string& file) {
    auto s = std::make_unique<ui::TBufStream>(file, ui::stCreate, kStreamBuffer);
    if (s->Status != ui::stOk) return false;
    s->Put(RecCollection);
    s->Flush();
    bool ok = s->Status == ui::stOk;
    if (ok) ok = DosFlush(static_cast<uint16_t>(s->Handle)) == 0;
    return ok;
}

} // namespace

bool LoadProg(std::string_view name) {
    if (!FitsDosPath(name)) {
        ShowReadError();
        return false;
    }
    const std::string file(name);
    PRecCollection loaded = nullptr;
    {
        ui::TBufStream s(file, ui::stOpenRead, kStreamBuffer);
        if (s.Status != ui::stOk) {
            const bool missing = s.ErrorInfo == kDosFileNotFound;
            s.Reset();
            if (missing)
                ShowFileError(Centred(kPrgNotFound));
            else
                ShowReadError();
            return false;
        }
        RecCollection->FreeAll(); // the old lines are gone from here on
        loaded = GetProgramFile(s);
    }
    if (loaded == nullptr) {
        ShowReadError();
        return false;
    }
    delete RecCollection;
    RecCollection = loaded;
    ProgrammGesichert();
    return true;
}

static std::string DirectoryOf(std::string_view target) {
    const auto cut = target.find_last_of("\\:");
    return std::string(cut == std::string_view::npos ? std::string_view() : target.substr(0, cut + 1));
}

bool SavePrg(std::string_view name, bool ask) {
    if (!FitsDosPath(name)) {
        ShowWriteError();
        return false;
    }
    const std::string file(name);
    if (ask && EntryExists(file)) {
        const uint16_t r =
            AbfrageOK("Warnung"_cp, "\x03" "Die Datei %s existiert bereits. Überschreiben ?"_cp, {file});
        if (r != ui::cmYes) return false;
    }
    if (!MayReplace(file)) {
        ShowWriteError();
        return false;
    }
    // The new program goes into a temporary file beside the old one, which it replaces only
    // once it is complete on disk; a temporary left by a killed run is removed the next time
    // one is made in that directory.
    std::string temp;
    uint16_t handle = 0;
    if (DosCreateTemp(DirectoryOf(file), temp, handle) != 0) {
        ShowWriteError();
        return false;
    }
    DosClose(handle);
    if (!WriteProgram(temp) || DosRename(temp, file) != 0) {
        DosDelete(temp);
        ShowWriteError();
        return false;
    }
    ProgrammGesichert();
    return true;
}
