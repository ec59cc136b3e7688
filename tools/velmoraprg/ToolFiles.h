#pragma once
// The tool's files: ordinary Linux paths, read whole and replaced atomically, and the
// bytes of a ".PRG" file turned into a program and back by the program's own stream code
// over a memory stream.
//
// Reading takes regular files only (a FIFO or a device is refused at once, never waited
// on), as the program's DOS layer does. Writing goes through the replacement the DOS
// layer's rename uses: a temporary file beside the target, synced, then renamed over it;
// links are followed, a read-only or non-regular target is left alone, the mode is kept.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "shared/Records.h"
#include "ui/Objects.h"

namespace prgtool {

enum class FileProblem { None, NotFound, IsDirectory, NotRegular, NoPermission, TooLarge, Other };

// Reads the whole file; refuses one larger than maxBytes.
FileProblem ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes);

// Replaces (or creates) the file with bytes; a reader sees the old content or the new one.
FileProblem ReplaceWholeFile(const std::string& path, std::string_view bytes);

// The problem in German words ("ist ein Verzeichnis"), UTF-8, for reading or writing.
std::string Describe(FileProblem p, bool writing);

// The largest ".PRG" file: 16380 lines.
inline constexpr std::size_t kMaxPrgBytes = 8 + 22 * static_cast<std::size_t>(ui::MaxCollectionSize);

// The program in a file's bytes, or nullptr when they are not exactly one program (what
// the program's loader refuses).
std::unique_ptr<TRecCollection> ProgramFromBytes(std::string_view bytes);
// The file form of a program.
std::string BytesOfProgram(const TRecCollection& prg);

} // namespace prgtool
