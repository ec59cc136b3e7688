#pragma once
// ".PRG" program files: loading into and saving from RecCollection. Both tell the user
// themselves in a message box when something goes wrong.
#include <cstddef>
#include <string>
#include <string_view>

#include "text/Cp437.h"

// Program file names are DOS paths of at most this many characters, drive and directory
// included. A longer one is refused as a whole (the read or write error box, no file
// touched), never cut to another name.
inline constexpr std::size_t kMaxPrgPath = 79;

// The texts of the file boxes (CP437), shown centred below an empty line.
inline constexpr auto kPrgNotFound = "Programmdatei nicht gefunden !"_cp;
inline constexpr auto kPrgReadError = "Fehler beim Lesen der Programmdatei !"_cp;
inline constexpr auto kPrgWriteError = "Fehler beim Schreiben der Programmdatei !"_cp;

// Replaces the program with the one in the file; true on success. A file that cannot be
// opened leaves the program as it was; a file whose content is damaged or foreign
// (anything but exactly one program collection) leaves an empty program.
bool LoadProg(std::string_view name);

// Writes RecCollection to the file; true when written. With ask, an existing file is
// replaced only after the user agreed. The program goes into a temporary file beside the
// target first, and only a completely written one replaces the old file, so a failed
// write (full disk, removed medium) never costs the user the file they had.
bool SavePrg(std::string_view name, bool ask);
