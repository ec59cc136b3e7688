// The ".PRG" reader on arbitrary bytes: never crashes or leaks, and a program it accepts
// stores back to the bytes it was read from (8 + 22 * Count of them); only a limit the
// collection cannot have (above 16380) may come back changed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shared/Records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        tv::RegisterObjects();
        tv::RegisterType(RRecCollection);
        tv::RegisterType(RRecObj);
        return true;
    }();
    (void)registered;

    tv::TMemoryStream in(std::vector<uint8_t>(data, data + size));
    PRecCollection prg = GetRecCollection(in);
    if (prg == nullptr) {
        if (in.Status == tv::stOk) std::abort(); // a refusal always leaves the stream in error
        return 0;
    }
    const std::size_t used = 8 + 22 * static_cast<std::size_t>(prg->Count);
    tv::TMemoryStream out;
    out.Put(prg);
    const auto& o = out.Data();
    if (out.Status != tv::stOk || o.size() != used || used > size) std::abort();
    const int16_t limit = static_cast<int16_t>(data[4] | data[5] << 8);
    const std::size_t skip = limit <= tv::MaxCollectionSize ? 0 : 4; // limit and delta
    if (std::memcmp(o.data(), data, 4) != 0 || std::memcmp(o.data() + 4 + skip, data + 4 + skip, used - 4 - skip) != 0)
        std::abort();
    prg->Free();
    return 0;
}
