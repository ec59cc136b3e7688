/*
 * Forwards the program's DOS calls to the current machine: file, directory and name calls go to
 * its DosFiles, paragraph allocation to its address space, string output to its console. Error
 * codes come back unchanged. A directory search keeps no state here: its position travels in the
 * caller's SearchRec, which is converted to a DosFindRec and back around each step.
 */
#include "platform/Dos.h"

#include "machine/AddressSpace.h"
#include "machine/DosFiles.h"
#include "machine/Machine.h"

namespace {

machine::DosFiles& dos() { return machine::Current().dos(); }

// Copies the search position along with the entry found, since the underscore fields are what the
// next FindNext resumes from.
void toSearchRec(const machine::DosFindRec& in, SearchRec& out) {
    out.Attr = in.attr;
    out.Time = in.time;
    out.Size = in.size;
    out.Name = in.name;
    out.dir_ = in.hostDir;
    out.pattern_ = in.pattern;
    out.wanted_ = in.wanted;
    out.next_ = in.next;
}

// Rebuilds just the four fields that say where the search stands; the previous entry's attributes,
// time, size and name are not passed back in.
machine::DosFindRec fromSearchRec(const SearchRec& in) {
    machine::DosFindRec out;
    out.hostDir = in.dir_;
    out.pattern = in.pattern_;
    out.wanted = in.wanted_;
    out.next = in.next_;
    return out;
}

} // namespace

uint16_t DosOpen(std::string_view name, uint8_t mode, uint16_t& handle) { return dos().open(name, mode, handle); }
uint16_t DosCreate(std::string_view name, uint16_t& handle) { return dos().create(name, handle); }
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    return dos().read(handle, buffer, count, done);
}
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    return dos().write(handle, buffer, count, done);
}
uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position) {
    return dos().seek(handle, offset, whence, position);
}
uint16_t DosClose(uint16_t handle) { return dos().close(handle); }
uint16_t DosTruncate(uint16_t handle) { return dos().truncate(handle); }
uint16_t DosDelete(std::string_view name) { return dos().remove(name); }
uint16_t DosRename(std::string_view from, std::string_view to) { return dos().rename(from, to); }
uint16_t DosCreateTemp(std::string_view dir, std::string& name, uint16_t& handle) {
    return dos().createTemp(dir, name, handle);
}
uint16_t DosFlush(uint16_t handle) { return dos().flush(handle); }

uint16_t FindFirst(std::string_view pattern, uint8_t attr, SearchRec& rec) {
    machine::DosFindRec r;
    const uint16_t err = dos().findFirst(pattern, attr, r);
    // Runs on failure too and overwrites rec, so the caller must test the returned code before
    // using the entry.
    toSearchRec(r, rec);
    return err;
}

uint16_t FindNext(SearchRec& rec) {
    machine::DosFindRec r = fromSearchRec(rec);
    const uint16_t err = dos().findNext(r);
    toSearchRec(r, rec);
    return err;
}

bool EntryExists(std::string_view name) {
    SearchRec sr;
    // Any error code gives false, not only 2 (file not found).
    return FindFirst(name, faAnyFile, sr) == 0;
}

bool DosNameMatches(std::string_view pattern, std::string_view name) {
    return machine::DosFiles::matches(pattern, name);
}

std::string GetCurDir() { return dos().curDir(); }
uint16_t ChDir(std::string_view path) { return dos().chDir(path); }
std::string FExpand(std::string_view name) { return dos().expand(name); }

uint16_t DosAllocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largestFree) {
    return machine::Current().memory().dosAllocate(paragraphs, segment, largestFree);
}
uint16_t DosFree(uint16_t segment) { return machine::Current().memory().dosFree(segment); }

void DosWriteString(std::string_view text) {
    // Without a '$', find gives npos and substr keeps the whole text; "AB$C" writes AB, without
    // the '$'.
    const auto end = text.find('$');
    machine::Current().consoleWrite(std::string(text.substr(0, end)));
}
