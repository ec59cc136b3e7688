#pragma once
// DOS services. File names are CP437 DOS names: '\' separates directories, matching is
// case-insensitive, the Linux working directory is drive C:. Every call returns 0 or a DOS
// error code (2 file not found, 3 path not found, 4 too many open files, 5 access denied,
// 6 invalid handle, 8 not enough memory, 9 invalid memory block, 12 invalid access code,
// 15 invalid drive, 18 no more files).
#include <cstdint>
#include <string>
#include <string_view>

enum : uint8_t { dosRead = 0, dosWrite = 1, dosReadWrite = 2 }; // open modes
enum : uint8_t { dosSeekSet = 0, dosSeekCur = 1, dosSeekEnd = 2 };

uint16_t DosOpen(std::string_view name, uint8_t mode, uint16_t& handle);
uint16_t DosCreate(std::string_view name, uint16_t& handle); // truncates an existing file
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
uint16_t DosSeek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position);
uint16_t DosClose(uint16_t handle);
uint16_t DosTruncate(uint16_t handle); // cuts the file at the current position
uint16_t DosDelete(std::string_view name);
// Replaces an existing target file, keeping its mode (5 when it is read-only); a link is
// followed to the file it names.
uint16_t DosRename(std::string_view from, std::string_view to);
// A new file with a name of its own in `dir` ("" for the current directory), open for
// reading and writing; `name` gets its full DOS name. Meant for a file that is written
// completely and then renamed over the real one: one left over by a killed run is removed
// at the next start.
uint16_t DosCreateTemp(std::string_view dir, std::string& name, uint16_t& handle);
uint16_t DosFlush(uint16_t handle); // data reaches the disk (before a rename replaces a file)

// Directory search (find first / find next).
enum : uint8_t {
    faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04, faVolumeID = 0x08,
    faDirectory = 0x10, faArchive = 0x20, faAnyFile = 0x3F
};
struct SearchRec {
    uint8_t Attr = 0;
    uint32_t Time = 0; // packed DOS date and time
    uint32_t Size = 0;
    std::string Name;  // 8.3, upper case
    // private to the DOS layer
    std::string dir_;
    std::string pattern_;
    uint8_t wanted_ = 0;
    std::size_t next_ = 0;
};
uint16_t FindFirst(std::string_view pattern, uint8_t attr, SearchRec& rec);
uint16_t FindNext(SearchRec& rec);
// Whether a directory entry of any kind (file, directory, ...) answers to name.
bool EntryExists(std::string_view name);
// The match FindFirst applies: an upper-case 8.3 name against an upper-case pattern ('?'
// any one character, '*' the rest of its part).
bool DosNameMatches(std::string_view pattern, std::string_view name);

// Current drive and directory ("C:\" and below).
std::string GetCurDir();                  // e.g. "C:\PROGS"
uint16_t ChDir(std::string_view path);
std::string FExpand(std::string_view name); // full DOS name of a relative or absolute name

// Memory in paragraphs (DOS functions 48h and 49h).
uint16_t DosAllocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largestFree);
uint16_t DosFree(uint16_t segment);

// DOS function 09h: writes a '$'-terminated string to standard output.
void DosWriteString(std::string_view text);
