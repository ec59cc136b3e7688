#pragma once
// A Sound Blaster compatible card: the DSP, the mixer chip and DMA playback.
//
//   models  Sb1 DSP 1.05 (no mixer), Sb20 DSP 2.00 (CT1335), SbPro DSP 3.02 (CT1345),
//           Sb16 DSP 4.05 (CT1745)
//   ports   base + 0x04 mixer index, + 0x05 mixer data, + 0x06 DSP reset,
//           + 0x0A read data, + 0x0C write command/data (read: bit 7 busy, never set),
//           + 0x0E read-buffer status (bit 7 data available; reading acknowledges the 8-bit
//           IRQ), + 0x0F acknowledge the 16-bit IRQ (DSP 4.xx)
//   IRQ     one line (config), raised when a DSP block ends
//   DMA     8-bit transfers on the 8-bit channel, 16-bit transfers on the 16-bit channel
//           (DSP 4.xx; over the 8-bit channel when the 16-bit one is deselected)
//
// Output commands: 0x14 (single-cycle), 0x1C (auto-init), 0x90/0x91 (high-speed auto-init /
// single-cycle) with the block size of 0x48, and 0xB0-0xCF (DSP 4.xx: bit 2 auto-init, mode
// byte bit 5 stereo, bit 4 signed). Lengths are sent minus one, in samples of one channel
// (bytes for 8-bit, words for 16-bit). Rate: 0x41/0x42 in frames per second, or the time
// constant 0x40 giving 1000000 / (256 - tc) samples per second over all channels.
//
// Playback runs on the machine clock: a consumption event pulls the samples due at the rate
// through the DMA controller and hands them to the sink, at the block's end (where the IRQ
// falls) and at least every kMaxStepNs. In between, a read of the channel's DMA address or
// count first pulls what is due, so a program watching the play position sees it move
// sample by sample without the card waking the machine for it; while it watches, the card
// wakes the machine only at block ends. When a transfer starts
// (or its DMA channel is unmasked) the DSP fetches its first frame at once, as a real DSP
// requests its first byte immediately; a one-sample transfer therefore completes and raises
// its IRQ without machine time passing. A starved DSP (masked channel) plays nothing and
// resumes when data comes; it never catches up on the time it lost.
//
// The speaker switch (0xD1/0xD3) mutes output below DSP 4.xx; it starts off and, unlike the
// rest of the DSP state, survives a DSP reset (so a reset used to leave high-speed mode does
// not silence the output that follows). Time constant, rate and block size survive too.
//
// Threads: port handlers and events run with the machine's CPU lock held (see DeviceLinks).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "machine/AudioSink.h"
#include "machine/Device.h"
#include "machine/Dma8237.h"
#include "machine/IoBus.h"
#include "machine/MachineConfig.h"
#include "machine/SbMixer.h"

namespace machine {

struct DspVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
};
DspVersion dspVersionOf(SoundModel model);

class SoundBlaster : public Device {
public:
    static constexpr uint64_t kMaxStepNs = 20'000'000;

    // The card claims its ports on bus (links.bus is not consulted).
    SoundBlaster(IoBus& bus, DmaControllers& dma, DeviceLinks links, const MachineConfig& config,
                 std::unique_ptr<AudioSink> sink);
    ~SoundBlaster() override;
    // A sound device hears the card as it plays.
    bool followedInRealTime() const override { return sink_->live(); }
    void endAudioOutputAt(uint64_t bytes) override { sink_->endAt(bytes); }

    // State for tests and tools.
    bool playing() const { return transfer_.active; }
    bool paused() const { return transfer_.paused; }
    bool speakerOn() const { return speakerOn_; }
    AudioFormat format() const;
    uint32_t blockSamples() const { return transfer_.lengthSamples; }
    int irqLine() const { return irq_; }
    int dma8() const { return dma8_; }
    int dma16() const { return dma16_; }
    const SbMixer& mixer() const { return mixer_; }

private:
    struct Transfer {
        bool active = false;
        bool paused = false;
        bool autoInit = false;
        bool exitAfterBlock = false;
        bool sixteen = false;
        bool stereo = false;
        bool isSigned = false;
        uint32_t lengthSamples = 0;    // per block, all channels
        uint32_t remainingSamples = 0; // in the current block
        bool fetchedAny = false;       // the first frame has been fetched
    };

    uint8_t readPort(uint16_t port);
    void writePort(uint16_t port, uint8_t value);

    // DSP (SbDsp.cpp)
    void resetDsp();
    void writeDsp(uint8_t value);
    void runCommand();
    int argumentCount(uint8_t command) const;
    void pushData(uint8_t value);

    // Playback (SbPlayback.cpp)
    void startTransfer(bool sixteen, bool autoInit, bool stereo, bool isSigned, uint32_t lengthSamples);
    void stopTransfer();
    void setPaused(bool paused, bool sixteen);
    uint32_t sampleRateTotal() const; // samples per second over all channels
    void step();
    void scheduleStep();
    void reschedule();
    void catchUp();
    void onDmaRead(int channel);
    void onDmaUnmasked(int channel);
    // Pulls up to samples from DMA (whole frames), plays them, handles block ends.
    void pull(uint32_t samples);
    int channelInUse() const;
    void signalIrq(bool sixteen);
    void acknowledge(bool sixteen);

    uint8_t readMixer();
    void writeMixer(uint8_t value);

    IoBus& bus_;
    DmaControllers& dma_;
    DeviceLinks links_;
    std::unique_ptr<AudioSink> sink_;
    SoundModel model_;
    DspVersion version_;
    uint16_t base_ = 0x220;
    int irq_ = 5;
    int dma8_ = 1;
    int dma16_ = 5;
    IoBus::Ports ports_;

    // DSP
    bool resetHigh_ = false;
    std::deque<uint8_t> readBuffer_;
    uint8_t lastRead_ = 0xAA;
    uint8_t command_ = 0;
    int argsWanted_ = -1; // -1: the next byte is a command
    std::vector<uint8_t> args_;
    bool speakerOn_ = false;
    uint8_t timeConstant_ = 0xD3;
    uint32_t rateHz_ = 22050;   // from 0x41/0x42
    bool rateFromHz_ = false;   // the last rate came from 0x41/0x42
    uint32_t blockSize_ = 0x800; // 0x48: samples per block for 0x1C/0x90/0x91
    bool pending8_ = false;
    bool pending16_ = false;
    uint8_t testRegister_ = 0;

    // Mixer
    SbMixer mixer_;
    uint8_t mixerIndex_ = 0;

    // Playback
    Transfer transfer_;
    uint64_t lastStepNs_ = 0;
    uint64_t carry_ = 0; // fraction of a sample, in sample-nanoseconds
    uint64_t stepEvent_ = 0;
    uint64_t stepDueNs_ = 0;
    bool stepScheduled_ = false;
    bool stepAtBlockEnd_ = false; // the scheduled step ends a block (else it only feeds the sink)
    std::vector<uint8_t> scratch_;
};

} // namespace machine
