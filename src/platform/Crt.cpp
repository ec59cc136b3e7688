/*
 * Writes text into the machine's text buffer, a word per cell with the character in the low byte
 * and the attribute in the high byte. The cursor lives in the BIOS data area: put loads it, works
 * on local copies and stores it at the end, so the next call continues there. The public calls
 * refresh the display once, after cells and cursor are written.
 */
#include "platform/Crt.h"

#include "machine/AddressSpace.h"
#include "machine/Machine.h"

namespace {

using machine::AddressSpace;
constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr uint8_t kAttr = 0x07;

// Two bytes per cell: x = 5, y = 2 gives offset 2 * (2 * 80 + 5) = 330.
uint32_t cell(int x, int y) { return AddressSpace::toLinear(AddressSpace::kTextSeg, static_cast<uint16_t>(2 * (y * kCols + x))); }
uint32_t cursorAddr() { return AddressSpace::toLinear(AddressSpace::kBiosDataSeg, AddressSpace::kBdaCursor); }

void scrollUp(AddressSpace& mem) {
    for (int y = 1; y < kRows; ++y)
        for (int x = 0; x < kCols; ++x) mem.writeW(cell(x, y - 1), mem.readW(cell(x, y)));
    for (int x = 0; x < kCols; ++x) mem.writeW(cell(x, kRows - 1), static_cast<uint16_t>(kAttr << 8 | ' '));
}

void put(std::string_view text) {
    auto& mem = machine::Current().memory();
    int x = mem.readB(cursorAddr());
    int y = mem.readB(cursorAddr() + 1);
    // Keeps a stored cursor beyond 80 x 25 from addressing cells outside the screen.
    if (x >= kCols) x = kCols - 1;
    if (y >= kRows) y = kRows - 1;
    for (unsigned char c : text) {
        switch (c) {
        case '\r': x = 0; break;
        case '\n': ++y; break;
        case '\b': if (x > 0) --x; break;
        case 7: break; // bell
        default:
            mem.writeW(cell(x, y), static_cast<uint16_t>(kAttr << 8 | c));
            if (++x == kCols) {
                x = 0;
                ++y;
            }
        }
        if (y == kRows) {
            scrollUp(mem);
            y = kRows - 1;
        }
    }
    mem.writeB(cursorAddr(), static_cast<uint8_t>(x));
    mem.writeB(cursorAddr() + 1, static_cast<uint8_t>(y));
}

} // namespace

void ClrScr() {
    auto& mem = machine::Current().memory();
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kCols; ++x) mem.writeW(cell(x, y), static_cast<uint16_t>(kAttr << 8 | ' '));
    mem.writeW(cursorAddr(), 0);
    machine::Current().refreshDisplay();
}

void Write(std::string_view text) {
    put(text);
    machine::Current().refreshDisplay();
}

void WriteLn(std::string_view text) {
    put(text);
    // Both characters are needed, since '\n' moves down without returning to column 0.
    put("\r\n");
    machine::Current().refreshDisplay();
}
