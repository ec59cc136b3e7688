// The terminal input decoder on arbitrary bytes, fed the way the terminal driver feeds it:
// the input arrives cut at every possible byte, incomplete sequences wait for the rest,
// and a quiet line flushes what is left. Whatever the cut, the keys and mouse reports
// must be the ones of the uncut input; no call may take more bytes than it was given,
// and a flush must always make progress.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/KeyDecode.h"

namespace {

struct Item {
    host::DecodedInput::Kind kind;
    uint16_t key;
    uint8_t shift;
    int x, y, wheel;
    uint8_t buttons;
    bool operator==(const Item&) const = default;
};

Item itemOf(const host::DecodedInput& in) {
    return {in.kind, in.key, in.shift, in.mouse.x, in.mouse.y, in.mouse.wheel, in.mouse.buttons};
}

// Decodes what it can of pending (complete: the line went quiet) and drops what it used.
void drain(host::InputDecoder& decoder, std::string& pending, bool complete, std::vector<Item>& out) {
    while (!pending.empty()) {
        host::DecodedInput in;
        const std::size_t used = decoder.Decode(pending, complete, in);
        if (used > pending.size()) std::abort();
        if (used == 0) {
            if (complete) std::abort(); // a quiet line would leave these bytes stuck for good
            return;
        }
        pending.erase(0, used);
        if (in.kind != host::DecodedInput::Kind::Nothing) out.push_back(itemOf(in));
    }
}

std::vector<Item> decodeCut(std::string_view bytes, std::size_t cut) {
    host::InputDecoder decoder;
    std::vector<Item> items;
    std::string pending(bytes.substr(0, cut));
    drain(decoder, pending, false, items);
    pending.append(bytes.substr(cut));
    drain(decoder, pending, false, items);
    drain(decoder, pending, true, items);
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256) return 0; // every cut is decoded: keep one input quick
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<Item> whole = decodeCut(bytes, size);
    for (std::size_t cut = 0; cut < size; ++cut)
        if (decodeCut(bytes, cut) != whole) std::abort();
    return 0;
}
