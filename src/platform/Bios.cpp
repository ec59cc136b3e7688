#include "platform/Bios.h"

#include <limits>

#include "machine/AddressSpace.h"
#include "machine/EndRequest.h"
#include "machine/KeyboardBuffer.h"
#include "machine/Machine.h"

namespace {

machine::Machine& m() { return machine::Current(); }
constexpr uint64_t kMs = 1000000;
constexpr uint64_t kKeyPollNs = 4 * kMs; // about one tick of the 256 Hz robot clock
constexpr uint16_t kEscKey = 0x011B;

// The Esc an end request stands for has just been taken by ReadKey (see Bios.h).
bool gEndKeyTaken = false;
uint64_t gLastEmptyPollNs = 0; // machine time of the last KeyPressed that found nothing

} // namespace

uint32_t TT() {
    return m().memory().load32(
        machine::AddressSpace::toLinear(machine::AddressSpace::kBiosDataSeg, machine::AddressSpace::kBdaTicks));
}

bool BiosKeyAvailable() {
    m().pumpInput();
    return m().keyboard().available();
}

uint16_t BiosReadKey() {
    machine::Machine& mm = m();
    for (;;) {
        mm.pumpInput();
        uint16_t code = 0;
        if (mm.keyboard().pop(code)) return code;
        if (machine::endRequested()) return kEscKey; // nobody is left to type one
        mm.waitForInput(5);
    }
}

bool BiosPeekKey(uint16_t& code) {
    m().pumpInput();
    return m().keyboard().peek(code);
}

void BiosPushKey(uint16_t code) { m().keyboard().push(code); }
void BiosDeliverKey(uint16_t code, uint8_t shiftState) {
    if (!machine::HasCurrent()) return;
    auto& kb = machine::Current().keyboard();
    kb.setShiftState(shiftState);
    kb.push(code);
}
std::size_t BiosKeyRoom() {
    return machine::HasCurrent() ? machine::Current().keyboard().room() : std::numeric_limits<std::size_t>::max();
}
uint8_t GetShiftState() { return m().keyboard().shiftState(); }
void SetShiftState(uint8_t state) { m().keyboard().setShiftState(state); }

bool KeyPressed() {
    machine::Machine& mm = m();
    if (mm.keyboard().crtPendingScan()) return true;
    if (machine::endRequested()) {
        const bool taken = gEndKeyTaken;
        gEndKeyTaken = false;
        return !taken;
    }
    if (mm.simulated()) {
        mm.pumpInput();
        if (mm.keyboard().available()) return true;
        mm.waitNs(kMs);
        return false;
    }
    // On the real clock a poll that finds nothing right after another one sleeps on the
    // terminal's input until about one robot tick has passed since that one: a key still
    // ends the wait at once, and what a busy loop watches (move flags, switches, TT) changes
    // only in interrupts. A lone check after a long pause answers at once. Polling every
    // 1 ms would wake the program a thousand times a second for nothing.
    mm.pumpInput();
    if (mm.keyboard().available()) return true;
    const uint64_t since = mm.nowNs() - gLastEmptyPollNs;
    if (since < kKeyPollNs) mm.waitForInput(static_cast<uint32_t>((kKeyPollNs - since + kMs - 1) / kMs));
    gLastEmptyPollNs = mm.nowNs();
    return mm.keyboard().available();
}

char ReadKey() {
    machine::Machine& mm = m();
    if (const uint8_t pending = mm.keyboard().crtPendingScan()) {
        mm.keyboard().setCrtPendingScan(0);
        return static_cast<char>(pending);
    }
    if (machine::endRequested()) {
        gEndKeyTaken = true;
        return static_cast<char>(kEscKey & 0xFF);
    }
    const uint16_t code = BiosReadKey();
    const uint8_t ch = static_cast<uint8_t>(code);
    const uint8_t scan = static_cast<uint8_t>(code >> 8);
    // Extended keys come as 0 and then the scan code; the enhanced keyboard's E0 prefix
    // on the grey keys is reported the same way.
    if ((ch == 0 || ch == 0xE0) && scan != 0) {
        mm.keyboard().setCrtPendingScan(scan);
        return 0;
    }
    return static_cast<char>(ch);
}

void Delay(uint16_t ms) { m().waitNs(ms * kMs); }

void WaitForInput(uint32_t maxMs) { m().waitForInput(maxMs); }

void IdleWaitForInput(bool screenStill) {
    constexpr uint32_t kIdleWaitMs = 5;
    constexpr uint32_t kStillIdleWaitMs = 50;
    machine::Machine& mm = m();
    mm.waitForInput(screenStill && !mm.simulated() ? kStillIdleWaitMs : kIdleWaitMs);
}

bool EndRequested() { return machine::endRequested(); }

uint64_t MachineMillis() { return m().nowNs() / kMs; }
