// Error texts of the sound driver and their output through DOS function 09h.
#include <string>

#include "platform/Dos.h"
#include "sound/SSSdrv.h"

namespace {

// The texts in code order; stored '$'-terminated for DOS function 09h.
constexpr const char* kMessages[24] = {
    "S3m Sound System already initialized !",
    "S3m Sound System already terminated !",
    "S3m Sound System not initialized !",
    "S3m Sound System already activated !",
    "Illegal parameters !",
    "Not enough memory to activate S3m Sound System !",
    "S3m Sound System already deactivated !",
    "S3m Sound System not activated !",
    "S3m Sound System already paused !",
    "S3m Sound System not paused !",
    "Cannot load file while S3m Sound System is active !",
    "Cannot find song !",
    "Cannot find sample !",
    "Cannot load song (no ScreamTracker Module) !",
    "Not enough memory !",
    "Not enough memory (cannot allocate EMS) !",
    "No song loaded !",
    "Cannot load sample (no WAVE file) !",
    "Cannot load sample (not 8 nor 16 bit) !",
    "Cannot load sample (unknown WAVE format) !",
    "Illegal sample handle !",
    "Sample offset out of range (setPositionSample) !",
    "File read error !",
    "No channel free to start sample !",
};

} // namespace

// Codes 1 to 24 map to entries 0 to 23, so code 24 gives the text about no free channel. Other
// codes yield an empty string, not null. The pointer refers to static text that the caller must
// not free.
const char* errorText(uint16_t code) {
    uint16_t index = static_cast<uint16_t>(code - 1); // unsigned compare: 0 wraps to 65535
    return index < 24 ? kMessages[index] : "";
}

// The result is ok whether or not a line was printed, so callers cannot use it to detect an
// unknown code.
DrvResult writeErrorMessage(uint16_t code) {
    uint16_t index = static_cast<uint16_t>(code - 1);
    // Codes 0 and 25 upward leave here, before the table is indexed.
    if (index >= 24) return DrvResult::ok();
    // The '$' ends the output for function 09h, so a message containing one would be cut short
    // there.
    std::string text = std::string("\r\nSSS-Error: ") + kMessages[index] + "$";
    DosWriteString(text);
    return DrvResult::ok();
}
