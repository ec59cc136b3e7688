#pragma once
// Replacing host files so that a reader finds the old content or the new one, never a mix
// or nothing, and so that the replacement behaves as the user expects of a file:
//  - a symbolic link is followed: the file it names is replaced, in its own directory;
//  - an existing file that is read-only for its owner, or that is not a regular file (a
//    FIFO, a device, a directory), is left alone and the replacement refused;
//  - the new file keeps the old one's permission bits.
// The new content goes to a temporary file beside the target first. Its name says whose it
// is (".NAME.velmora-PID-N.tmp"); one whose run was killed before the rename is removed
// by removeStaleTemporaries on the next start.
#include <string>
#include <string_view>

namespace machine {

enum class ReplaceCheck { Ok, ReadOnly, NotAFile };

// The path a replacement of `path` writes: symbolic links followed (the last one may name
// a file that does not exist yet). `path` itself when it is no link or the chain is broken
// or too long.
std::string replacementTarget(const std::string& path);

// Whether `target` (links followed) may be replaced: a missing file may; an existing one
// must be a regular file that its owner may write.
ReplaceCheck checkReplaceable(const std::string& target);

// Writes `bytes` as the new content of `path` (see above). durable: synced to disk
// before it replaces the old file. False when nothing was replaced.
bool replaceFile(const std::string& path, std::string_view bytes, bool durable);
// The same, with the file's folder (and those above it) created first where missing.
bool replaceFileMakingFolder(const std::string& path, std::string_view bytes, bool durable);

// Moves the finished file `from` over `path` (links followed, mode kept, refused as above),
// also across file systems. False when `from` was not moved; it is then left as it was.
bool moveOver(const std::string& from, const std::string& path);

// The temporary name this process uses for a replacement of `target`.
std::string temporaryFor(const std::string& target);
// Removes temporaries for `target` whose process no longer runs.
void removeStaleTemporaries(const std::string& target);

} // namespace machine
