// Sound Blaster card: ports, the DSP command interpreter and the card's mixer registers.
#include <algorithm>

#include "machine/SoundBlaster.h"

namespace machine {

namespace {

// Offsets from the claimed base port. One without a case in readPort() reads 0xFF; one without a
// case in writePort() is ignored.
enum PortOffset : uint16_t {
    kMixerIndex = 0x04,
    kMixerData = 0x05,
    kReset = 0x06,
    kReadData = 0x0A,
    kWrite = 0x0C,
    kReadStatus = 0x0E,
    kAck16 = 0x0F,
};

enum Command : uint8_t {
    kDirectDac = 0x10,
    kSingle8 = 0x14,
    kAuto8 = 0x1C,
    kDirectAdc = 0x20,
    kTimeConstant = 0x40,
    kOutputRate = 0x41,
    kInputRate = 0x42,
    kBlockSize = 0x48,
    kSilence = 0x80,
    kHighSpeedAuto = 0x90,
    kHighSpeedSingle = 0x91,
    kPause8 = 0xD0,
    kSpeakerOn = 0xD1,
    kSpeakerOff = 0xD3,
    kContinue8 = 0xD4,
    kPause16 = 0xD5,
    kContinue16 = 0xD6,
    kSpeakerStatus = 0xD8,
    kExitAuto16 = 0xD9,
    kExitAuto8 = 0xDA,
    kIdentify = 0xE0,
    kVersion = 0xE1,
    kWriteTest = 0xE4,
    kReadTest = 0xE8,
    kIrq8 = 0xF2,
    kIrq16 = 0xF3,
};

// Bits of the 16's IRQ select (mixer 0x80) and DMA select (0x81) registers.
constexpr struct {
    int line;
    uint8_t bit;
} kIrqBits[] = {{2, 0x01}, {5, 0x02}, {7, 0x04}, {10, 0x08}};
// Both tables run in ascending order, and writeMixer() relies on it: the first matching row is the
// lowest line or channel. Select bits without a row, such as 0x04 and 0x10 here, have no effect.
constexpr struct {
    int channel;
    uint8_t bit;
} kDmaBits[] = {{0, 0x01}, {1, 0x02}, {3, 0x08}, {5, 0x20}, {6, 0x40}, {7, 0x80}};

constexpr uint8_t kMixerIrqSelect = 0x80;
constexpr uint8_t kMixerDmaSelect = 0x81;
constexpr uint8_t kMixerIrqStatus = 0x82;

} // namespace

// The pair gates features as well as answering the version command: argumentCount() and
// runCommand() compare against it. {0, 0} fails all of those gates.
DspVersion dspVersionOf(SoundModel model) {
    switch (model) {
    case SoundModel::Sb1: return {1, 5};
    case SoundModel::Sb20: return {2, 0};
    case SoundModel::SbPro: return {3, 2};
    case SoundModel::Sb16: return {4, 5};
    default: return {0, 0};
    }
}

SoundBlaster::SoundBlaster(IoBus& bus, DmaControllers& dma, DeviceLinks links, const MachineConfig& config,
                           std::unique_ptr<AudioSink> sink)
    : bus_(bus), dma_(dma), links_(std::move(links)), sink_(std::move(sink)), model_(config.sound),
      version_(dspVersionOf(config.sound)), base_(config.sbPort), irq_(config.sbIrq), dma8_(config.sbDma8 & 7),
      dma16_(config.sbDma16 & 7), mixer_(config.sound) {
    // pull() calls the sink without a null check, so a missing one is replaced here.
    if (!sink_) sink_ = makeNullSink();
    ports_ = bus_.claim(
        base_, 0x10,
        [this](uint16_t port) {
            catchUp(); // what was due plays before any command can stop, pause or acknowledge
            return readPort(static_cast<uint16_t>(port - base_));
        },
        [this](uint16_t port, uint8_t v) {
            catchUp();
            writePort(static_cast<uint16_t>(port - base_), v);
        });
    // All eight channels are hooked because a mixer write can move the card to another channel at
    // run time; the handlers compare against channelInUse() themselves.
    for (int c = 0; c < 8; ++c) {
        dma_.setUnmaskHandler(c, [this, c] { onDmaUnmasked(c); });
        dma_.setReadHandler(c, [this, c] { onDmaRead(c); });
    }
}

// The scheduled step and the DMA handlers capture this, so they must be gone before the object is.
SoundBlaster::~SoundBlaster() {
    if (stepScheduled_) links_.cancel(stepEvent_);
    for (int c = 0; c < 8; ++c) {
        dma_.setUnmaskHandler(c, nullptr);
        dma_.setReadHandler(c, nullptr);
    }
}

uint8_t SoundBlaster::readPort(uint16_t offset) {
    switch (offset) {
    case kMixerIndex:
        return model_ == SoundModel::Sb1 ? 0xFF : mixerIndex_;
    case kMixerData:
        return readMixer();
    case kReadData:
        // An empty buffer repeats the last byte read instead of failing.
        if (!readBuffer_.empty()) {
            lastRead_ = readBuffer_.front();
            readBuffer_.pop_front();
        }
        return lastRead_;
    case kWrite:
        return 0x7F; // never busy
    case kReadStatus: {
        // Bit 7 tells whether data is waiting. The read also acknowledges the 8-bit interrupt, so
        // polling this port has a side effect.
        uint8_t status = readBuffer_.empty() ? 0x7F : 0xFF;
        acknowledge(false);
        return status;
    }
    case kAck16:
        if (version_.major < 4) return 0xFF;
        acknowledge(true);
        return 0xFF;
    default:
        return 0xFF;
    }
}

void SoundBlaster::writePort(uint16_t offset, uint8_t value) {
    switch (offset) {
    case kMixerIndex:
        mixerIndex_ = value;
        break;
    case kMixerData:
        writeMixer(value);
        break;
    case kReset:
        // A reset takes two writes: bit 0 set silences the card, and the next write with bit 0
        // clear completes it. A clear write without the set one before it does nothing.
        if (value & 1) {
            resetHigh_ = true;
            stopTransfer();
        } else if (resetHigh_) {
            resetHigh_ = false;
            resetDsp();
        }
        break;
    case kWrite:
        writeDsp(value);
        break;
    default:
        break;
    }
}

void SoundBlaster::resetDsp() {
    stopTransfer();
    // Clearing comes before the push below, so that 0xAA is the first byte the program reads after
    // a reset. A half-received command is dropped too.
    readBuffer_.clear();
    argsWanted_ = -1;
    args_.clear();
    // Noted before the flags are cleared, so the line is lowered only if this card had an
    // interrupt pending.
    bool hadIrq = pending8_ || pending16_;
    pending8_ = pending16_ = false;
    if (hadIrq) links_.lowerIrq(irq_);
    pushData(0xAA);
}

void SoundBlaster::pushData(uint8_t value) {
    // Bytes beyond 64 unread ones are dropped, which bounds the buffer when a program never reads
    // it.
    if (readBuffer_.size() < 64) readBuffer_.push_back(value);
}

// Number of argument bytes after the command, or -1 if this DSP rejects it. Commands that
// runCommand() ignores still need their true count here, or their arguments would be taken for new
// commands. Unlisted bytes count as commands without arguments.
int SoundBlaster::argumentCount(uint8_t command) const {
    const bool dsp2 = version_.major >= 2;
    const bool dsp4 = version_.major >= 4;
    switch (command) {
    case kDirectDac:
    case kTimeConstant:
    case kIdentify:
    case kWriteTest:
        return 1;
    case kSingle8:
    case 0x16:
    case 0x17:
    case 0x24:
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
    case kSilence:
        return 2;
    case kBlockSize:
        return dsp2 ? 2 : -1;
    case kOutputRate:
    case kInputRate:
        return dsp4 ? 2 : -1;
    default:
        if (dsp4 && command >= 0xB0 && command <= 0xCF) return 3;
        return 0;
    }
}

// Collects one command byte by byte; argsWanted_ is -1 while the next byte is a command. Example:
// 0x14, 0xFF, 0x03 sets argsWanted_ to 2, stores two arguments and runs on the third write. A
// command without arguments passes the size check at once and runs on its own write.
void SoundBlaster::writeDsp(uint8_t value) {
    if (argsWanted_ < 0) {
        command_ = value;
        args_.clear();
        argsWanted_ = argumentCount(value);
        if (argsWanted_ < 0) { // not a command of this DSP
            argsWanted_ = -1;
            return;
        }
    } else {
        args_.push_back(value);
    }
    if (static_cast<int>(args_.size()) < argsWanted_) return;
    // Reset before running, so the next byte starts a new command whichever way runCommand()
    // returns.
    argsWanted_ = -1;
    runCommand();
}

void SoundBlaster::runCommand() {
    const bool dsp2 = version_.major >= 2;
    const bool dsp201 = version_.major > 2 || (version_.major == 2 && version_.minor >= 1);
    const bool dsp4 = version_.major >= 4;
    // Low byte first. Valid only for commands with at least two arguments, as args_ is not checked
    // here.
    auto word = [this] { return static_cast<uint32_t>(args_[0] | (args_[1] << 8)); };
    const uint8_t c = command_;

    if (dsp4 && c >= 0xB0 && c <= 0xCF) {
        if (c & 0x08) return; // input: no recording on this card
        const bool sixteen = c < 0xC0;
        const uint8_t mode = args_[0];
        // Lengths are sent as count minus one, giving 1 to 65536 samples, not bytes; stereo counts
        // both sides. Example: 0xB6, 0x30, 0xFF, 0x0F starts 16-bit auto-init, stereo, signed,
        // with 0x0FFF + 1 = 4096 samples, that is 2048 frames.
        const uint32_t length = static_cast<uint32_t>(args_[1] | (args_[2] << 8)) + 1;
        startTransfer(sixteen, (c & 0x04) != 0, (mode & 0x20) != 0, (mode & 0x10) != 0, length);
        return;
    }
    switch (c) {
    case kSingle8:
        startTransfer(false, false, mixer_.proStereo(), false, word() + 1);
        break;
    case kAuto8:
        // Auto-init and high-speed commands carry no length; they use the one last stored by
        // kBlockSize.
        if (dsp2) startTransfer(false, true, mixer_.proStereo(), false, blockSize_);
        break;
    case kHighSpeedAuto:
    case kHighSpeedSingle:
        // Needs DSP 2.01 or later, so the Sound Blaster 2.0 model, which reports 2.0, ignores
        // these while the Pro accepts them.
        if (dsp201) startTransfer(false, c == kHighSpeedAuto, mixer_.proStereo(), false, blockSize_);
        break;
    case kBlockSize:
        blockSize_ = word() + 1;
        break;
    case kTimeConstant:
        // sampleRateTotal() turns this into 1000000 / (256 - value), shared by both channels in
        // stereo. Example: 166 gives 1000000 / 90 = 11111 samples per second.
        timeConstant_ = args_[0];
        rateFromHz_ = false;
        break;
    case kOutputRate:
    case kInputRate:
        // Big endian, unlike every other DSP argument; the chip clamps the rate.
        rateHz_ = std::clamp<uint32_t>(static_cast<uint32_t>((args_[0] << 8) | args_[1]), 5000, 45000);
        // A rate in Hz counts frames, so sampleRateTotal() doubles it for stereo, unlike the time
        // constant. Example: 0x56, 0x22 is 22050 Hz per channel.
        rateFromHz_ = true;
        break;
    case kDirectAdc:
        // The midpoint of unsigned 8-bit samples, so a program that records hears silence.
        pushData(0x80);
        break;
    case kPause8:
        setPaused(true, false);
        break;
    case kContinue8:
        setPaused(false, false);
        break;
    case kPause16:
        if (dsp4) setPaused(true, true);
        break;
    case kContinue16:
        if (dsp4) setPaused(false, true);
        break;
    case kSpeakerOn:
        speakerOn_ = true;
        break;
    case kSpeakerOff:
        speakerOn_ = false;
        break;
    case kSpeakerStatus:
        if (dsp2) pushData(speakerOn_ ? 0xFF : 0x00);
        break;
    case kExitAuto8:
        // Only marks the transfer: pull() plays the current block to its end, stops there and
        // still signals the interrupt.
        if (dsp2 && transfer_.active && transfer_.autoInit && !transfer_.sixteen) transfer_.exitAfterBlock = true;
        break;
    case kExitAuto16:
        if (dsp4 && transfer_.active && transfer_.autoInit && transfer_.sixteen) transfer_.exitAfterBlock = true;
        break;
    case kIdentify:
        pushData(static_cast<uint8_t>(~args_[0]));
        break;
    case kVersion:
        pushData(version_.major);
        pushData(version_.minor);
        break;
    case kWriteTest:
        testRegister_ = args_[0];
        break;
    case kReadTest:
        pushData(testRegister_);
        break;
    case kIrq8:
        signalIrq(false);
        break;
    case kIrq16:
        if (dsp4) signalIrq(true);
        break;
    default:
        break; // direct DAC, ADPCM, silence and recording commands are accepted and ignored
    }
}

// Both sources share one IRQ line. The flag is set before the line is raised, so a handler can
// find the source in mixer register 0x82.
void SoundBlaster::signalIrq(bool sixteen) {
    (sixteen ? pending16_ : pending8_) = true;
    links_.raiseIrq(irq_);
}

void SoundBlaster::acknowledge(bool sixteen) {
    bool& pending = sixteen ? pending16_ : pending8_;
    if (!pending) return;
    pending = false;
    // The line drops only when neither source is pending. With both set, reading base + 0x0E
    // clears the 8-bit one and the line stays up until base + 0x0F is read.
    if (!pending8_ && !pending16_) links_.lowerIrq(irq_);
}

uint8_t SoundBlaster::readMixer() {
    if (model_ == SoundModel::Sb1) return 0xFF;
    // The 16's card registers are built from the current state instead of being stored. Example:
    // IRQ 5 reads 0x02 from 0x80, and DMA 1 with 5 reads 0x02 | 0x20 = 0x22 from 0x81.
    if (model_ == SoundModel::Sb16) {
        switch (mixerIndex_) {
        case kMixerIrqSelect: {
            uint8_t bits = 0;
            for (auto b : kIrqBits)
                if (b.line == irq_) bits |= b.bit;
            return bits;
        }
        case kMixerDmaSelect: {
            uint8_t bits = 0;
            for (auto b : kDmaBits)
                if (b.channel == dma8_ || b.channel == dma16_) bits |= b.bit;
            return bits;
        }
        case kMixerIrqStatus:
            return static_cast<uint8_t>((pending8_ ? 0x01 : 0) | (pending16_ ? 0x02 : 0));
        default:
            break;
        }
    }
    return mixer_.read(mixerIndex_);
}

void SoundBlaster::writeMixer(uint8_t value) {
    if (model_ == SoundModel::Sb16) {
        switch (mixerIndex_) {
        case kMixerIrqSelect:
            // If several bits are set, the lowest line wins; if no known bit is set, the old line
            // stays.
            for (auto b : kIrqBits)
                if (value & b.bit) {
                    irq_ = b.line;
                    break;
                }
            return;
        case kMixerDmaSelect: {
            // The lowest selected channel of each width; no 16-bit channel: 16-bit data
            // goes over the 8-bit one.
            int low = -1, high = -1;
            for (auto b : kDmaBits) {
                if (!(value & b.bit)) continue;
                if (b.channel < 4 && low < 0) low = b.channel;
                if (b.channel >= 4 && high < 0) high = b.channel;
            }
            // Without an 8-bit channel in the value the old one stays. Example: 0x22 selects 1 and
            // 5, while 0x02 alone sets both fields to 1.
            if (low >= 0) dma8_ = low;
            dma16_ = high >= 0 ? high : dma8_;
            return;
        }
        case kMixerIrqStatus:
            return;
        default:
            break;
        }
    }
    mixer_.write(mixerIndex_, value);
}

} // namespace machine
