#pragma once
// The mixer chip of a Sound Blaster card, index at base + 0x04, data at base + 0x05.
//
//   Sound Blaster 2.0 (CT1335): 0x02 master (bits 3-1), 0x06 FM (bits 3-1), 0x08 CD (bits 3-1),
//                               0x0A voice (bits 2-1)
//   Sound Blaster Pro (CT1345): 0x04 voice, 0x22 master, 0x26 FM, 0x28 CD, 0x2E line
//                               (left bits 7-5, right bits 3-1); 0x0A mic (bits 2-1);
//                               0x0C input control; 0x0E output control (bit 5 output filter
//                               off, bit 1 stereo)
//   Sound Blaster 16 (CT1745):  0x30-0x47 (0x30/0x31 master, 0x32/0x33 voice, levels in
//                               bits 7-3; 0x41/0x42 output gain bits 7-6; 0x44-0x47 treble
//                               and bass bits 7-4), and the Pro registers 0x04, 0x22, 0x26,
//                               0x28, 0x2E mapped onto them; 0x80-0x82 belong to the card
//   Writing any value to register 0x00 resets every register to its power-on value.
// Registers keep only their implemented bits; unknown registers read 0xFF and ignore writes.
// The model without a mixer (Sound Blaster 1.x) has no registers at all.
#include <array>
#include <cstdint>

#include "machine/AudioSink.h"
#include "machine/MachineConfig.h"

namespace machine {

class SbMixer {
public:
    explicit SbMixer(SoundModel model);

    void reset();
    uint8_t read(uint8_t index) const;
    void write(uint8_t index, uint8_t value);
    bool hasRegister(uint8_t index) const;

    // Output control bit 1 of the Pro mixer: 8-bit transfers play in stereo.
    bool proStereo() const;
    // Master x voice (x output gain) as a linear factor per side; worked out when a
    // register changes, since every block the card plays asks for it.
    AudioGain gain() const { return gain_; }

private:
    AudioGain computeGain() const;

    SoundModel model_;
    AudioGain gain_;
    std::array<uint8_t, 256> regs_{};
    std::array<uint8_t, 256> masks_{}; // 0: no such register
};

} // namespace machine
