// The arm-state file reader on arbitrary bytes: never crashes, and an accepted pose lies
// within the hard stops.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "machine/ArmModel.h"
#include "machine/RobotCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<double, 4> pose{};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (machine::RobotCard::parseArmState(text, pose) == machine::ArmStateParse::Ok) {
        for (int m = 0; m < 4; ++m) {
            const auto& p = machine::ArmModel::kParams[m];
            if (!(pose[m] >= p.hardStopLinks && pose[m] <= p.hardStopRechts)) std::abort();
        }
    }
    return 0;
}
