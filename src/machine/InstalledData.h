#pragma once
// Where the installed program's own files are: found from the running binary, so an
// installed tree works wherever its prefix is (nothing of the build is compiled in).
#include <string>

namespace machine {

// The folder of the default sound files: <folder of the binary>/../share/velmora/snd for
// the standard layout (the build tree has the same shape). "" when the binary's own path
// cannot be read. The folder itself need not exist.
std::string installedSoundDir();

} // namespace machine
