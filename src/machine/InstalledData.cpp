/*
 * Derives the sound folder from the running binary's path, read through /proc/self/exe.
 */
#include "machine/InstalledData.h"

#include <filesystem>
#include <system_error>

#ifndef VELMORA_SND_FROM_BINDIR
#define VELMORA_SND_FROM_BINDIR "../share/velmora/snd"
#endif

namespace machine {

std::string installedSoundDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    // Purely textual: by default /opt/v/bin/app gives /opt/v/share/velmora/snd.
    return (exe.parent_path() / VELMORA_SND_FROM_BINDIR).lexically_normal().string();
}

} // namespace machine
