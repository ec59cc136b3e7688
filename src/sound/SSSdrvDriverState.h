#pragma once
// Everything the driver keeps between calls, in one object (`drv`). The main program
// changes it through the operations; the timer interrupt's mixing pass reads it and writes
// the cells marked atomic. resetSoundDriver() puts all of it back to program start.
#include <atomic>
#include <cstdint>

// Card classes by DSP version: A (1.xx), B (2.00), C (2.01..3.xx), D (4.xx).
enum class CardClass : uint8_t { A, B, C, D };

struct CardState {
    uint16_t basePort = 0;
    uint8_t irq = 0;
    uint8_t vector = 0;
    uint8_t dspMajor = 0, dspMinor = 0;
    uint8_t dma8 = 1, dma16 = 5;
    uint8_t savedMixer[10] = {};
    uint16_t scratchSeg = 0; // one paragraph: reset event flag (offset 0), probe byte (offset 2)
    uint16_t dspVersion() const { return static_cast<uint16_t>(dspMajor * 256 + dspMinor); }
    CardClass cls() const;
};

// Layout of the mixing buffer (set at activation; offsets from the allocation's start).
struct MixLayout {
    uint16_t segment = 0;
    uint32_t clipOffset = 0, ringOffset = 0, mixOffset = 0, volOffset = 0;
    uint32_t clipBytes = 0, ringBytes = 0, mixBytes = 0, volTableBytes = 0, totalBytes = 0;
    uint32_t ringLinear = 0;
    bool wide = false; // 32-bit volume table and mix entries
};

struct SoundDriverState {
    // Operation state
    std::atomic<bool> initialised{false};
    std::atomic<bool> cardDetected{false};
    std::atomic<bool> active{false};
    std::atomic<bool> outputPaused{false};
    std::atomic<bool> songLoaded{false};
    std::atomic<bool> songStarted{false}; // also cleared by the song engine in the interrupt
    std::atomic<bool> songRunning{false}; // likewise
    std::atomic<bool> restartFromTop{false};
    uint16_t emsPageLimit = 0;
    // Of the loaded song, read at activation (valid while songLoaded): channel count for the
    // volume table and the header's master volume byte (masterValue = it AND 0x7F).
    uint8_t songChannelCount = 0;
    uint8_t songMasterVolume = 0;

    // Card
    CardState card;
    std::atomic<bool> probeFired{false};
    uint8_t dmaInUse = 1;
    uint16_t ackPort = 0;
    std::atomic<int16_t> timerChain{300}; // chain counter of the 120 Hz timer

    // EMS
    bool emsPresent = false;
    uint16_t pageFrame = 0;  // segment of the EMS page frame
    uint16_t pagesHeld = 0;  // 16 KB pages the sound system holds
    uint16_t lastHandle = 0; // handle most recently allocated

    // Output format (set at activation)
    uint16_t outputRate = 0;
    uint8_t outStereo = 0;
    uint8_t outBits = 8;
    uint8_t frameShift = 0;
    // Chunk size; changed by setChunkFromTempo from the main program and from the interrupt.
    std::atomic<uint16_t> chunkFrames{0};
    std::atomic<uint16_t> subTickRate10{1020};
    std::atomic<uint16_t> subTicksPerTick{1};
    bool mixedAny = false;                 // during a pass: the mix buffer holds this chunk's data
    std::atomic<bool> passRunning{false};  // re-entry guard of the mixing pass
    uint16_t count16 = 0;                  // 16-bit sample data blocks in memory
    uint8_t masterValue = 48;              // amplification for 8-bit output
    // System volume and its fade (8.24 value, target, step, direction 0/1 down/2 up)
    uint32_t systemVolume = 0;
    uint32_t sysVolTarget = 0;
    uint32_t sysVolStep = 0;
    std::atomic<uint8_t> sysVolFadeDir{0};
    MixLayout mixLayout;
    uint32_t writePos = 0;  // byte offset in the ring
    // Bytes written into the ring since activation (the card plays them in this order, so
    // this is also the output's position), and its value at the start of the pass in
    // which the song ended by itself: an offline render cuts its output there.
    std::atomic<uint64_t> ringBytesWritten{0};
    std::atomic<uint64_t> songEndRingBytes{0};
    uint32_t threshold = 0; // bytes ahead of the play position that need no mixing

    // Doubly linked list of WAV records in load order (handles; 0 = none).
    uint16_t sampleHead = 0;
    uint16_t sampleTail = 0;
    // Slot table: sampleChannels handles in DOS memory at slotSegment (0 = no table).
    uint16_t slotSegment = 0;
    uint8_t sampleChannels = 0;
};

extern SoundDriverState drv;

// Back to program start: every field of `drv` to its initial value (the card's detection is
// forgotten too). Tests, benchmarks and the fuzz targets call it between runs; must not be
// called while active. The song engine's hooks stay plugged in.
void resetSoundDriver();
