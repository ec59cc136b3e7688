/*
 * Saves the unsaved program beside the arm state file: the path is chosen first, then the write
 * yields the German message printed on standard error.
 */
#include "host/RecoveryCopy.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "machine/AtomicFile.h"
#include "machine/RobotCard.h"

namespace host {

std::string RecoveryCopyPath(const machine::MachineConfig& config, bool headless) {
    // The empty path makes LeaveRecoveryCopy write and print nothing.
    if (headless && config.armStateFile.empty()) return {};
    std::error_code ec;
    std::filesystem::path state(machine::RobotCard::stateFilePath(config));
    std::filesystem::path absolute = std::filesystem::absolute(state, ec);
    // The path may stay relative here; a bare file name then has an empty parent, leaving just
    // kRecoveryCopyName.
    if (ec) absolute = state;
    return (absolute.parent_path() / kRecoveryCopyName).string();
}

std::string WriteRecoveryCopy(const std::string& path, std::string_view bytes) {
    if (!machine::replaceFileMakingFolder(path, bytes, true))
        return "velmora: Das ungesicherte Programm kann nicht nach " + path + " geschrieben werden.";
    return "velmora: Das ungesicherte Programm steht in " + path + ".";
}

void LeaveRecoveryCopy(const machine::MachineConfig& config, bool headless, std::string_view bytes) {
    // Without this, an empty program would replace an earlier copy.
    if (bytes.empty()) return;
    const std::string path = RecoveryCopyPath(config, headless);
    if (path.empty()) return;
    std::fprintf(stderr, "%s\n", WriteRecoveryCopy(path, bytes).c_str());
}

} // namespace host
