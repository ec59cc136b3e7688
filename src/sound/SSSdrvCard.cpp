// Sound Blaster DSP, mixer chip, DMA, PIC and timer programming; card detection with the
// IRQ probe; the card and timer interrupt handlers.
#include "sound/SSSdrvCard.h"

#include "platform/Dos.h"
#include "platform/Memory.h"
#include "platform/Ports.h"
#include "sound/SSSdrv.h"
#include "sound/SSSdrvMixer.h"


namespace {

// Drives the card and the PC chips around it by direct port access. detectCard resets the DSP,
// reads its version and plays a tiny DMA transfer per interrupt line to see which one answers. The
// version it stores picks the card class, which steers the mixer and output commands, so detection
// has to come first. While sound runs, the timer interrupt asks the DMA controller for the play
// position and mixes ahead of it, and the card interrupt acknowledges the card. The replaced
// vectors are kept here so that they can be chained to and put back.
InterruptHandler previousTimer = nullptr;
InterruptHandler previousCard = nullptr;

// DMA page register ports, indexed by channel AND 3; they are not in channel order.
constexpr uint8_t kPage8[4] = {0x87, 0x83, 0x81, 0x82};
constexpr uint8_t kPage16[4] = {0x8F, 0x8B, 0x89, 0x8A};

// Allocated on first use and then kept. If DOS refuses, the result is 0 and the next call tries
// again.
uint16_t scratchSegment() {
    if (drv.card.scratchSeg == 0) {
        uint16_t seg = 0, largest = 0;
        if (DosAllocate(1, seg, largest) == 0) drv.card.scratchSeg = seg;
    }
    return drv.card.scratchSeg;
}

void probeHandler() { drv.probeFired.store(true); }

uint8_t vectorOf(uint8_t irq) { return static_cast<uint8_t>(irq < 8 ? irq + 8 : irq + 0x68); }

} // namespace

CardClass CardState::cls() const {
    if (dspMajor < 2) return CardClass::A;
    if (dspVersion() == 0x0200) return CardClass::B;
    if (dspMajor < 4) return CardClass::C;
    return CardClass::D;
}

// ---- DSP ----------------------------------------------------------------------------

bool dspReset(uint16_t base) {
    // The reset line must be held high for a few microseconds, hence the BIOS wait between the two
    // writes to base + 6. A present DSP then answers with 0xAA.
    uint16_t seg = scratchSegment();
    PortOut(base + 0x06, 1);
    Registers r;
    r.ax = 0x8600; // wait 4 microseconds
    r.cx = 0;
    r.dx = 4;
    Intr(0x15, r);
    bool haveFlag = seg != 0;
    if (haveFlag) {
        // The flag byte must be cleared before the wait is armed, or the bit left by an earlier
        // reset would end the poll at once.
        SetMemB(seg, 0, 0);
        Registers e;
        e.ax = 0x8300; // event wait: bit 7 of the flag byte is set after 1 ms
        e.cx = 0;
        e.dx = 1000;
        e.es = seg;
        e.bx = 0;
        Intr(0x15, e);
        // Carry means that the BIOS did not accept the event wait; the loop below then relies on
        // its poll count alone.
        haveFlag = !e.carry();
    }
    PortOut(base + 0x06, 0);
    // Bounded by the 1 ms event; the poll count only guards a BIOS that cannot time it.
    for (uint32_t n = 0; n < (1u << 20); ++n) {
        if (PortIn(base + 0x0E) & 0x80) break;
        if (haveFlag && (MemB(seg, 0) & 0x80)) break;
    }
    if (haveFlag) {
        Registers c;
        c.ax = 0x8301; // cancel the event wait if still pending
        Intr(0x15, c);
    }
    return PortIn(base + 0x0A) == 0xAA;
}

// Bit 7 of base + 0x0C is set while the DSP is busy. After 65536 polls the byte is sent anyway, so
// a dead card delays the caller but cannot hang it.
void dspWrite(uint8_t b) {
    for (uint32_t n = 0; n < 65536; ++n)
        if (!(PortIn(drv.card.basePort + 0x0C) & 0x80)) break;
    PortOut(drv.card.basePort + 0x0C, b);
}

// Waits for bit 7 of base + 0x0E, also with a limit; on a timeout the result is whatever the data
// port holds.
uint8_t dspRead() {
    for (uint32_t n = 0; n < 65536; ++n)
        if (PortIn(drv.card.basePort + 0x0E) & 0x80) break;
    return PortIn(drv.card.basePort + 0x0A);
}

void mixerWrite(uint8_t reg, uint8_t v) {
    PortOut(drv.card.basePort + 0x04, reg);
    PortOut(drv.card.basePort + 0x05, v);
}

uint8_t mixerRead(uint8_t reg) {
    PortOut(drv.card.basePort + 0x04, reg);
    return PortIn(drv.card.basePort + 0x05);
}

// Changes only the bits in mask: with 0x20 in the register, mask 0x02 and v 0x02 the chip gets
// 0x22.
void mixerMerge(uint8_t reg, uint8_t mask, uint8_t v) {
    mixerWrite(reg, static_cast<uint8_t>((mixerRead(reg) & ~mask) | (v & mask)));
}

// ---- DMA ----------------------------------------------------------------------------

void dmaMask(uint8_t ch) {
    uint8_t c = ch & 3;
    // Bit 2 set masks the channel named in the low two bits; dmaUnmask sends the same byte without
    // it.
    PortOut(ch < 4 ? 0x0A : 0xD4, static_cast<uint8_t>(c | 4));
}

void dmaUnmask(uint8_t ch) {
    uint8_t c = ch & 3;
    PortOut(ch < 4 ? 0x0A : 0xD4, c);
}

// The channel should be masked by the caller during this, as testIrqLine does. The 8237 does not
// carry into the page register, so the buffer must not cross a 64 KB boundary (128 KB on channels
// 4..7).
void dmaProgram(uint8_t ch, uint32_t linear, uint32_t bytes, bool autoInit) {
    uint8_t c = ch & 3;
    uint8_t mode = static_cast<uint8_t>(0x48 | c | (autoInit ? 0x10 : 0));
    if (ch < 4) {
        // The controller counts one transfer more than its register says, so a single byte is
        // programmed as 0.
        uint16_t count = static_cast<uint16_t>(bytes - 1);
        PortOut(0x0B, mode);
        // Resets the low/high flip-flop, so that the byte pairs that follow land in the right
        // order.
        PortOut(0x0C, 0);
        PortOut(static_cast<uint16_t>(2 * c), static_cast<uint8_t>(linear));
        PortOut(static_cast<uint16_t>(2 * c), static_cast<uint8_t>(linear >> 8));
        PortOut(static_cast<uint16_t>(2 * c + 1), static_cast<uint8_t>(count));
        PortOut(static_cast<uint16_t>(2 * c + 1), static_cast<uint8_t>(count >> 8));
        PortOut(kPage8[c], static_cast<uint8_t>(linear >> 16));
        PortOut(static_cast<uint16_t>(kPage8[c] + 0x400), static_cast<uint8_t>(linear >> 24));
    } else {
        // Channels 4..7 address and count in words. Linear 0x2A000 becomes word 0x15000: the
        // address register gets 0x5000, and bits 17 and up come from the page register.
        uint32_t words = linear / 2;
        uint16_t count = static_cast<uint16_t>(bytes / 2 - 1);
        PortOut(0xD6, mode);
        PortOut(0xD8, 0);
        PortOut(static_cast<uint16_t>(0xC0 + 4 * c), static_cast<uint8_t>(words));
        PortOut(static_cast<uint16_t>(0xC0 + 4 * c), static_cast<uint8_t>(words >> 8));
        PortOut(static_cast<uint16_t>(0xC2 + 4 * c), static_cast<uint8_t>(count));
        PortOut(static_cast<uint16_t>(0xC2 + 4 * c), static_cast<uint8_t>(count >> 8));
        PortOut(kPage16[c], static_cast<uint8_t>(((linear >> 16) & 0xFE) | 1));
        PortOut(static_cast<uint16_t>(kPage16[c] + 0x400), static_cast<uint8_t>(linear >> 25));
    }
}

uint16_t dmaReadAddress(uint8_t ch) {
    uint8_t c = ch & 3;
    uint16_t port = ch < 4 ? static_cast<uint16_t>(2 * c) : static_cast<uint16_t>(0xC0 + 4 * c);
    PortOut(ch < 4 ? 0x0C : 0xD8, 0);
    uint8_t lo = PortIn(port);
    uint8_t hi = PortIn(port);
    return static_cast<uint16_t>(lo | (hi << 8));
}

// Does not reset the flip-flop, so it must stand at the low byte on entry. dmaProgram leaves it
// there, because it writes whole pairs.
uint16_t dmaReadCount(uint8_t ch) {
    uint8_t c = ch & 3;
    uint16_t port = ch < 4 ? static_cast<uint16_t>(2 * c + 1) : static_cast<uint16_t>(0xC2 + 4 * c);
    uint8_t lo = PortIn(port);
    uint8_t hi = PortIn(port);
    return static_cast<uint16_t>(lo | (hi << 8));
}

uint8_t dmaRandomByte() {
    uint8_t c = drv.dmaInUse & 3;
    // Only one byte is read, which leaves the flip-flop at the high byte; dmaReadAddress copes
    // with that because it resets the flip-flop first.
    PortOut(drv.dmaInUse < 4 ? 0x0C : 0xD8, 0);
    return PortIn(drv.dmaInUse < 4 ? static_cast<uint16_t>(2 * c) : static_cast<uint16_t>(0xC0 + 4 * c));
}

// ---- PIC and timer --------------------------------------------------------------------

void picUnmask(uint8_t irq) {
    if (irq >= 8) {
        PortOut(0x21, PortIn(0x21) & ~0x04);
        PortOut(0xA1, static_cast<uint8_t>(PortIn(0xA1) & ~(1u << (irq & 7))));
    } else {
        PortOut(0x21, static_cast<uint8_t>(PortIn(0x21) & ~(1u << irq)));
    }
}

// Leaves the cascade line alone for IRQ 8 and up, since other devices on the second controller
// depend on it.
void picMask(uint8_t irq) {
    if (irq >= 8)
        PortOut(0xA1, static_cast<uint8_t>(PortIn(0xA1) | (1u << (irq & 7))));
    else
        PortOut(0x21, static_cast<uint8_t>(PortIn(0x21) | (1u << irq)));
}

void picEoi(uint8_t irq) {
    // A line of the second controller is in service on both chips, so both need the
    // end-of-interrupt.
    if (irq >= 8) PortOut(0xA0, 0x20);
    PortOut(0x20, 0x20);
}

void setTimerRate(uint16_t hz) {
    // 120 Hz gives 9943 (0x26D7). The divisor has to fit 16 bits, so hz must be at least 19.
    uint32_t divisor = 1193180u / hz;
    // An interrupt between the two divisor bytes could touch the timer port and break up the pair.
    InterruptsOff();
    PortOut(0x43, 0x36);
    PortOut(0x40, static_cast<uint8_t>(divisor));
    PortOut(0x40, static_cast<uint8_t>(divisor >> 8));
    InterruptsOn();
}

void resetTimer() {
    InterruptsOff();
    PortOut(0x43, 0x36);
    // A divisor of 0 counts as 65536, which is the BIOS rate of about 18.2 Hz.
    PortOut(0x40, 0);
    PortOut(0x40, 0);
    InterruptsOn();
}

// ---- Mixer chip -----------------------------------------------------------------------

void setMasterVolume(uint8_t v) {
    switch (drv.card.cls()) {
    case CardClass::D: {
        // The level sits in the upper five bits: 255 becomes 248.
        uint8_t m = static_cast<uint8_t>((v / 8) * 8);
        mixerWrite(0x41, 0);
        mixerWrite(0x42, 0);
        mixerWrite(0x30, m);
        mixerWrite(0x31, m);
        break;
    }
    case CardClass::B:
    case CardClass::C: {
        // Three bits of level, placed in bits 1..3 and repeated for the other side in the high
        // nibble: v 255 gives n 14 and the byte 0xEE, v 128 gives 0x88.
        uint8_t n = static_cast<uint8_t>(((v / 8) & 0x1C) / 2);
        mixerWrite(drv.card.cls() == CardClass::B ? 0x02 : 0x22, static_cast<uint8_t>(n | (n * 16)));
        break;
    }
    case CardClass::A:
        break;
    }
}

void setBalance(uint8_t v) {
    // Scales to 0..31 with 16 as the centre. Only the side turned away from is lowered: v 64 gives
    // left 31 and right 8, v 255 gives left 0 and right 31.
    int c = v / 8;
    int left = 31, right = 31;
    if (c < 16) right = c;
    if (c > 16) left = 31 - c;
    switch (drv.card.cls()) {
    case CardClass::D:
        mixerWrite(0x32, static_cast<uint8_t>(left * 8));
        mixerWrite(0x33, static_cast<uint8_t>(right * 8));
        break;
    case CardClass::C:
        // Left goes in the high nibble and right in the low one, with the lowest bit of each
        // cleared: left 31 and right 8 give 0xEC.
        mixerWrite(0x04, static_cast<uint8_t>(((left * 8) | (right / 2)) & 0xEE));
        break;
    case CardClass::B:
        mixerWrite(0x0A, 6);
        break;
    case CardClass::A:
        break;
    }
}

void setTone(uint8_t v) {
    // Scales to 0..15 with 8 as neutral. Lower values raise the bass and higher ones the treble,
    // never both: v 0 gives bass 15 and treble 8.
    int c = v / 16;
    switch (drv.card.cls()) {
    case CardClass::D: {
        int bass = 8, treble = 8;
        if (c < 8) bass = 15 - c;
        if (c > 8) treble = c;
        mixerWrite(0x46, static_cast<uint8_t>(bass * 16));
        mixerWrite(0x47, static_cast<uint8_t>(bass * 16));
        mixerWrite(0x44, static_cast<uint8_t>(treble * 16));
        mixerWrite(0x45, static_cast<uint8_t>(treble * 16));
        break;
    }
    case CardClass::C:
        // Merged rather than written, because bit 1 of this register selects stereo and must
        // survive.
        mixerMerge(0x0E, 0x20, c >= 8 ? 0x20 : 0x00);
        break;
    default:
        break;
    }
}

namespace {

// A mixer register and the bits of it that restoreMixer puts back.
struct SavedReg {
    uint8_t reg;
    uint8_t mask;
};
constexpr SavedReg kSavedD[10] = {{0x44, 0xF0}, {0x45, 0xF0}, {0x46, 0xF0}, {0x47, 0xF0}, {0x32, 0xF8},
                                  {0x33, 0xF8}, {0x41, 0xC0}, {0x42, 0xC0}, {0x30, 0xF8}, {0x31, 0xF8}};
constexpr SavedReg kSavedC[3] = {{0x0E, 0x22}, {0x04, 0xEE}, {0x22, 0xEE}};
constexpr SavedReg kSavedAB[2] = {{0x0A, 0x06}, {0x02, 0x0E}};

// Saving and restoring both walk this list, so index i means the same register in savedMixer each
// time. The class must not change in between, and a table may not outgrow the ten bytes there.
template <class F> void forSavedRegs(F f) {
    switch (drv.card.cls()) {
    case CardClass::D:
        for (int i = 0; i < 10; ++i) f(i, kSavedD[i]);
        break;
    case CardClass::C:
        for (int i = 0; i < 3; ++i) f(i, kSavedC[i]);
        break;
    default:
        for (int i = 0; i < 2; ++i) f(i, kSavedAB[i]);
        break;
    }
}

} // namespace

void restoreMixer() {
    forSavedRegs([](int i, SavedReg r) { mixerMerge(r.reg, r.mask, drv.card.savedMixer[i]); });
}

void muteVoice() {
    switch (drv.card.cls()) {
    case CardClass::D:
        mixerWrite(0x32, 0);
        mixerWrite(0x33, 0);
        break;
    case CardClass::C:
        mixerWrite(0x04, 0);
        break;
    case CardClass::B:
        mixerWrite(0x0A, 0);
        break;
    case CardClass::A:
        break;
    }
}

// ---- Detection ------------------------------------------------------------------------

namespace {

// Silent means that the transfer ended without the handler running, so another line may be right.
// TimedOut means that the transfer itself never ended, which trying other lines would not cure.
enum class ProbeResult { Fired, Silent, TimedOut };

ProbeResult testIrqLine(uint8_t line, uint8_t dma8) {
    uint8_t vec = vectorOf(line);
    InterruptHandler saved = GetVector(vec);
    // Cleared before the handler goes in, so that a hit from the previous line is not counted for
    // this one.
    drv.probeFired.store(false);
    InterruptsOff();
    SetVector(vec, probeHandler);
    InterruptsOn();
    picUnmask(line);
    dmaMask(dma8);
    if (drv.card.cls() == CardClass::D) {
        dspWrite(0x41);
        // The rate goes high byte first: 0x5622 is 22050.
        dspWrite(0x56); // 22050
        dspWrite(0x22);
    } else {
        dspWrite(0x40);
        dspWrite(0xD3);
    }
    uint16_t seg = scratchSegment();
    // Offset 2 keeps the probe data clear of the reset flag at offset 0.
    uint32_t probeLinear = static_cast<uint32_t>(seg) * 16 + 2;
    if (dma8 < 4) {
        // 0x80 is the midpoint of unsigned 8-bit sound, so the probe byte is silent.
        SetMemB(seg, 2, 0x80);
        dmaProgram(dma8, probeLinear, 1, false);
    } else {
        SetMemW(seg, 2, 0);
        dmaProgram(dma8, probeLinear, 2, false);
    }
    switch (drv.card.cls()) {
    case CardClass::D:
        dspWrite(0xC2);
        dspWrite(0x00);
        dspWrite(0x00);
        dspWrite(0x00);
        break;
    case CardClass::C:
        mixerMerge(0x0E, 0x02, 0x00);
        dspWrite(0x48);
        dspWrite(0x00);
        dspWrite(0x00);
        dspWrite(0x91);
        break;
    default:
        dspWrite(0x14);
        dspWrite(0x00);
        dspWrite(0x00);
        break;
    }
    dmaUnmask(dma8);
    bool done = false;
    // The count starts at 0 and wraps to 0xFFFF after the single transfer, which marks the end.
    for (int n = 0; n < 10000 && !done; ++n) done = dmaReadCount(dma8) == 0xFFFF;
    // The card raises its interrupt as the transfer ends, before the count reads 0xFFFF;
    // the further idle wait of a real PC has nothing to wait for here.
    picMask(line);
    // probeHandler only sets a flag, so the card is acknowledged here by this read and the PIC by
    // the EOI after it. Without them the line would stay blocked for the next probe.
    PortIn(drv.card.basePort + 0x0E);
    picEoi(line);
    InterruptsOff();
    SetVector(vec, saved);
    InterruptsOn();
    if (!done) return ProbeResult::TimedOut;
    return drv.probeFired.load() ? ProbeResult::Fired : ProbeResult::Silent;
}

} // namespace

bool detectCard(uint16_t port, uint8_t irq, uint8_t dma8) {
    static constexpr uint16_t kPorts[8] = {0x220, 0x240, 0x260, 0x280, 0x210, 0x230, 0x250, 0x270};
    bool found = false;
    if (port != 0) {
        found = dspReset(port);
        if (found) drv.card.basePort = port;
    } else {
        for (uint16_t p : kPorts) {
            if (dspReset(p)) {
                drv.card.basePort = p;
                found = true;
                break;
            }
        }
    }
    if (!found) return false;
    drv.card.dma8 = dma8;
    // Major comes before minor. Both must be stored before the mixer is touched, because the class
    // is derived from them.
    dspWrite(0xE1);
    drv.card.dspMajor = dspRead();
    drv.card.dspMinor = dspRead();
    // Must run before muteVoice, or the muted levels would be saved as the user's settings.
    forSavedRegs([](int i, SavedReg r) { drv.card.savedMixer[i] = mixerRead(r.reg); });
    muteVoice();

    uint8_t mask1 = PortIn(0x21), mask2 = PortIn(0xA1);
    // Closes the first controller, and with it the cascade, so that picUnmask opens just the line
    // under test.
    PortOut(0x21, 0xFF);
    static constexpr uint8_t kLines[5] = {5, 7, 2, 3, 10};
    bool irqFound = false;
    auto tryLine = [&](uint8_t line) {
        ProbeResult r = testIrqLine(line, dma8);
        if (r == ProbeResult::Fired) {
            drv.card.irq = line;
            drv.card.vector = vectorOf(line);
            irqFound = true;
        }
        return r;
    };
    if (irq != 0) {
        tryLine(irq);
    } else {
        for (uint8_t line : kLines) {
            ProbeResult r = tryLine(line);
            // Goes on to the next line only after Silent; a hit or a timeout ends the search.
            if (r != ProbeResult::Silent) break;
        }
    }
    // Puts the masks back as found, so the card's line is not left open by detection.
    PortOut(0x21, mask1);
    PortOut(0xA1, mask2);
    if (!irqFound) return false;
    dspWrite(0xD1);
    return true;
}

// ---- Output control -------------------------------------------------------------------

void startOutput() {
    switch (drv.card.cls()) {
    case CardClass::D:
        if (drv.outBits == 8) {
            dspWrite(0xC6);
            dspWrite(drv.outStereo ? 0x20 : 0x00);
        } else {
            dspWrite(0xB6);
            dspWrite(drv.outStereo ? 0x30 : 0x10);
        }
        // The largest block length, 65536 samples. Classes C and D repeat it by themselves; A and
        // B play it once and are restarted by cardInterruptHandler.
        dspWrite(0xFF);
        dspWrite(0xFF);
        break;
    case CardClass::C:
        mixerMerge(0x0E, 0x02, drv.outStereo ? 0x02 : 0x00);
        dspWrite(0x48);
        dspWrite(0xFF);
        dspWrite(0xFF);
        dspWrite(0x90);
        break;
    default:
        dspWrite(0x14);
        dspWrite(0xFF);
        dspWrite(0xFF);
        break;
    }
}

void stopOutput() {
    CardClass cls = drv.card.cls();
    // Class C plays in high-speed mode, in which the DSP takes no commands until it is reset.
    if (cls == CardClass::A || cls == CardClass::C) dspReset(drv.card.basePort);
    dspWrite(drv.outBits == 8 ? 0xD0 : 0xD5);
    // Leaves auto-init mode, a command that DSP 1.xx does not have.
    if (drv.card.dspMajor >= 2) dspWrite(drv.outBits == 8 ? 0xDA : 0xD9);
}

void pauseOutput() {
    if (drv.card.cls() == CardClass::C) dspReset(drv.card.basePort);
    dspWrite(drv.outBits == 8 ? 0xD0 : 0xD5);
}

void continueOutput() {
    dspWrite(drv.outBits == 8 ? 0xD4 : 0xD6);
    // The reset in pauseOutput ended high-speed mode, so class C needs its start command again.
    if (drv.card.cls() == CardClass::C) dspWrite(0x90);
}

// ---- Interrupt handlers -----------------------------------------------------------------

void cardInterruptHandler() {
    PortIn(drv.ackPort);
    // Classes A and B have just finished a single block and need a new one to keep sounding; the
    // others run on once acknowledged.
    if (drv.card.dspVersion() <= 0x0200) {
        dspWrite(0x14);
        dspWrite(0xFF);
        dspWrite(0xFF);
    }
    picEoi(drv.card.irq);
}

uint32_t playOffset() {
    uint16_t a = 0;
    for (int tries = 0; tries < 16; ++tries) {
        uint16_t first = dmaReadAddress(drv.dmaInUse);
        uint16_t second = dmaReadAddress(drv.dmaInUse);
        a = first;
        if (first == second) break;
        // A step from 0x12FF to 0x1300 during a read can give 0x13FF. The second read is then
        // lower, or differs only in its high byte, and the pair is retried. A small forward move
        // between two whole reads is normal, and the first is taken.
        bool onlyHigh = ((first ^ second) & 0x00FF) == 0;
        if (!(second < first || onlyHigh)) break;
    }
    // Word addresses become bytes. Everything is modulo 65536, so only the low half of ringLinear
    // counts: word 0x5010 is 0xA020, and with the ring at 0x2A000 the offset is 0x20.
    if (drv.dmaInUse >= 4) a = static_cast<uint16_t>(a * 2);
    return static_cast<uint16_t>(a - static_cast<uint16_t>(drv.mixLayout.ringLinear));
}

void runMixingPass() {
    // A pass that is already running is left to finish; this call does nothing rather than mix
    // into the same buffers.
    if (drv.passRunning.exchange(true)) return;
    MixPassResult r = mixingPass(playOffset(), dmaRandomByte);
    if (r.masterVolumeChanged) setMasterVolume(r.masterVolume);
    drv.passRunning.store(false);
}

void timerInterruptHandler() {
    runMixingPass();
    // Passes 91 of every 600 ticks to the old handler, which at 120 Hz is its usual 18.2 per
    // second. A counter of 50 drops to -41, is stored as 559, and the old handler runs.
    int16_t c = static_cast<int16_t>(drv.timerChain.load(std::memory_order_relaxed) - 91);
    if (c < 0) {
        drv.timerChain.store(static_cast<int16_t>(c + 600), std::memory_order_relaxed);
        if (previousTimer) previousTimer(); // acknowledges the PIC itself
        else PortOut(0x20, 0x20);
        return;
    }
    drv.timerChain.store(c, std::memory_order_relaxed);
    PortOut(0x20, 0x20);
}

// Vector bookkeeping used by activation and deactivation.
void saveAndInstallCardVector() {
    previousCard = GetVector(drv.card.vector);
    InterruptsOff();
    SetVector(drv.card.vector, cardInterruptHandler);
    InterruptsOn();
}
// Has to run before installTimerVector, which does not save anything itself; restoreTimerVector
// and the chaining both use the value read here.
void saveTimerVector() { previousTimer = GetVector(0x08); }
void installTimerVector() {
    InterruptsOff();
    SetVector(0x08, timerInterruptHandler);
    InterruptsOn();
}
void restoreTimerVector() {
    InterruptsOff();
    SetVector(0x08, previousTimer);
    InterruptsOn();
}
void restoreCardVector() {
    InterruptsOff();
    SetVector(drv.card.vector, previousCard);
    InterruptsOn();
}
