// The arm-trace row reader (velmora-plot) on arbitrary lines: never crashes, gives a reason
// for every refusal, and accepts only rows of 14 columns.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/ArmTrace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t nl = text.find('\n', at);
        const std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        std::string why;
        if (machine::checkTraceRow(line, why)) {
            if (std::count(line.begin(), line.end(), ',') != 13) std::abort();
        } else if (why.empty()) {
            std::abort();
        }
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    return 0;
}
