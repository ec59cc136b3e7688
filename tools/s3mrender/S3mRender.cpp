#include "S3mRender.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "machine/Machine.h"
#include "VoiceTrace.h"
#include "platform/Memory.h"
#include "sound/S3mPlayer.h"
#include "sound/S3mSong.h"
#include "sound/S3mSound.h"
#include "sound/SSSdrv.h"
#include "sound/SSSdrvCard.h"
#include "sound/SSSdrvMemory.h"

namespace s3mrender {

namespace {

// The drive C: shows the module alone, under a DOS name, so that any Linux file name can
// be rendered.
constexpr char kSongName[] = "song.s3m";

constexpr uint64_t kStepNs = 5'000'000; // song end is looked for every 5 ms of machine time

// Rows played so far with their pattern loop state: a song that comes back to one of them
// plays on from there exactly as before, so it ends there.
std::unordered_set<uint32_t> rowsPlayed;

bool firstVisit(uint16_t order, uint8_t row, uint8_t loopRow, uint8_t loopCount) {
    const uint32_t key = (uint32_t{order} << 22) | (uint32_t{row} << 16) | (uint32_t{loopRow} << 8) | loopCount;
    return rowsPlayed.insert(key).second;
}

struct RowWatchInstalled {
    explicit RowWatchInstalled(bool on) {
        rowsPlayed.clear();
        s3m::rowWatch = on ? &firstVisit : nullptr;
    }
    ~RowWatchInstalled() { s3m::rowWatch = nullptr; }
};

// The voice trace: the song's samples, read once after loading, and every voice mixed.
struct VoiceTraceRecorder {
    std::vector<TraceSample> samples;
    std::vector<std::vector<uint8_t>> data;
    std::map<uint16_t, uint16_t> sampleOfDataRef;
    std::vector<TraceVoice> voices;
    uint64_t startBytes = 0;
    uint64_t fileShift = 0; // file position minus ring count (whole rings)
};
VoiceTraceRecorder* recorder = nullptr;

// Copies the data of every loaded instrument out of DOS memory or EMS (before activation,
// so no mixing pass sees the page frame change).
void recordSamples(VoiceTraceRecorder& r) {
    for (uint16_t seg : s3m::song.instruments) {
        if (seg == 0) continue;
        const VoiceRecord v = VoiceRecord::at(seg);
        if (v.dataRef() == 0 || r.sampleOfDataRef.count(v.dataRef())) continue;
        TraceSample t;
        t.bits = v.bits();
        t.stereo = v.stereo() ? 1 : 0;
        t.bytes = v.length() << (v.shift() & 3);
        std::vector<uint8_t> bytes(t.bytes);
        for (uint32_t done = 0; done < t.bytes;) {
            uint32_t piece = 0;
            const uint8_t* from = nullptr;
            if (v.dataInEms()) {
                emsMap(v.dataRef() & 0x0FFF, static_cast<uint16_t>(done / 16384), 0);
                piece = std::min<uint32_t>(16384, t.bytes - done);
                from = RealPtr(drv.pageFrame, 0);
            } else {
                piece = std::min<uint32_t>(0xFFF0, t.bytes - done);
                from = RealPtr(static_cast<uint16_t>(v.dataRef() + done / 16), 0);
            }
            std::memcpy(bytes.data() + done, from, piece);
            done += piece;
        }
        r.sampleOfDataRef[v.dataRef()] = static_cast<uint16_t>(r.samples.size());
        r.samples.push_back(t);
        r.data.push_back(std::move(bytes));
    }
}

void recordVoice(unsigned, VoiceRecord v, uint16_t frames) {
    const auto it = recorder->sampleOfDataRef.find(v.dataRef());
    if (it == recorder->sampleOfDataRef.end()) return;
    TraceVoice t;
    t.atFrame = (drv.ringBytesWritten.load() - recorder->startBytes) >> drv.frameShift;
    t.sample = it->second;
    t.frames = frames;
    t.volume = v.effVolume();
    t.pan = std::min<uint8_t>(static_cast<uint8_t>(v.panning() >> 24), 64);
    t.loop = v.loop() ? 1 : 0;
    t.posInt = v.posInt();
    t.posFrac = v.posFrac();
    t.step = v.step();
    t.loopStart = v.loopStart();
    t.loopEnd = v.loopEnd();
    t.length = v.length();
    recorder->voices.push_back(t);
}

void writeVoiceTrace(const std::string& path, const VoiceTraceRecorder& r, uint64_t frames) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "s3mrender: %s kann nicht angelegt werden\n", path.c_str());
        return;
    }
    TraceHeader h;
    h.rateHz = drv.outputRate;
    h.outStereo = drv.outStereo;
    h.outBits = drv.outBits;
    h.sampleCount = static_cast<uint16_t>(r.samples.size());
    h.songChannels = s3m::song.channelCount;
    h.leadFrames = static_cast<uint32_t>((r.startBytes + r.fileShift) >> drv.frameShift);
    std::fwrite(&h, sizeof h, 1, f);
    for (size_t i = 0; i < r.samples.size(); ++i) {
        std::fwrite(&r.samples[i], sizeof r.samples[i], 1, f);
        std::fwrite(r.data[i].data(), 1, r.data[i].size(), f);
    }
    std::fwrite(r.voices.data(), sizeof(TraceVoice), r.voices.size(), f);
    TraceVoice end;
    end.sample = kTraceEnd;
    end.atFrame = frames;
    std::fwrite(&end, sizeof end, 1, f);
    if (std::fclose(f) != 0) std::fprintf(stderr, "s3mrender: Schreibfehler in %s\n", path.c_str());
}

struct VoiceWatchInstalled {
    explicit VoiceWatchInstalled(VoiceTraceRecorder* r) {
        recorder = r;
        s3m::voiceWatch = r ? &recordVoice : nullptr;
    }
    ~VoiceWatchInstalled() {
        s3m::voiceWatch = nullptr;
        recorder = nullptr;
    }
};

// Steps the machine until the driver's first pass after `written` ring bytes, counting the
// card's laps through the ring, and returns how far ahead of the ring count the file is.
uint64_t ringLapsBytes(machine::Machine& m, uint64_t written) {
    const uint64_t ring = drv.mixLayout.ringBytes;
    uint64_t laps = 0;
    uint32_t played = playOffset();
    // A lap takes 50 ms: a step of 10 ms sees each. The steps may run past the first pass:
    // the writer stays less than a ring ahead of the card, so the sum below is the same.
    for (int step = 0; step < 50 && drv.ringBytesWritten.load() == written; ++step) {
        m.waitNs(10'000'000);
        const uint32_t now = playOffset();
        if (now < played) ++laps;
        played = now;
    }
    // The card is `played` into its current lap; the writer is ahead of it by less than a ring.
    const uint64_t ahead = (drv.writePos + ring - played) % ring;
    const uint64_t filePos = laps * ring + played + ahead;
    const uint64_t count = drv.ringBytesWritten.load();
    return filePos > count ? filePos - count : 0;
}

} // namespace

RenderResult render(const RenderOptions& o) {
    RenderResult result;
    std::error_code ec;
    machine::MachineConfig config;
    // A module that is not a readable regular file is not on the drive: loading then fails
    // as for a missing song.
    config.driveFiles.emplace();
    struct stat st{};
    if (::stat(o.module.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(o.module.c_str(), R_OK) == 0)
        config.driveFiles->emplace_back(kSongName, o.module);
    config.clock = machine::ClockKind::Simulated;
    config.robot = machine::RobotBackend::None;
    config.armStatePersistent = false;
    config.sound = o.card;
    config.audio = machine::AudioOut::WavFile;
    config.audioWavFile = std::filesystem::absolute(o.wavOut).string();
    // A new file in place of an old one: a file truncated on opening is flushed to disk when
    // it is closed (ext4 does so), and the run would wait for that writeback.
    std::filesystem::remove(config.audioWavFile, ec);
    config.joystick = machine::JoystickKind::None;
    const auto wallStart = std::chrono::steady_clock::now();

    // The card is detected once per run, and detection plays a one-sample probe; the WAV
    // sink takes its format from the first block it gets. So detection runs on a first
    // machine without audio output, and the render on a second one, where the driver
    // skips detection and the sink's first block is the song's output.
    {
        machine::MachineConfig probe = config;
        probe.audio = machine::AudioOut::None;
        probe.emsKb = 0; // detection looks for the card only; the driver finds EMS on the second machine
        machine::Machine detectOnly(probe);
        if (initSoundSystem(AUTODETECT_PORT, AUTODETECT_IRQ, DMA1, DMA5, MAXEMS)) exitSoundSystem();
    }
    drv.card.scratchSeg = 0; // that paragraph belonged to the first machine's memory
    auto m = std::make_unique<machine::Machine>(config);
    if (!initSoundSystem(AUTODETECT_PORT, AUTODETECT_IRQ, DMA1, DMA5, MAXEMS)) {
        result.soundError = SSSresult;
        if (SSSresult != 0) writeErrorMessage(SSSresult);
        result.exitCode = 1;
        return result;
    }
    loadS3m(kSongName);
    if (SSSresult != 0) {
        result.soundError = SSSresult;
        writeErrorMessage(SSSresult);
        exitSoundSystem();
        result.exitCode = 2;
        return result;
    }
    std::unique_ptr<VoiceTraceRecorder> trace;
    if (!o.voiceTrace.empty()) {
        trace = std::make_unique<VoiceTraceRecorder>();
        recordSamples(*trace);
    }
    activateSoundSystem(o.rateHz, o.stereo ? STEREO : NOSTEREO, o.bits == 8 ? BIT8 : BIT16, 255, 128, 128, 1);
    if (SSSresult != 0) {
        result.soundError = SSSresult;
        writeErrorMessage(SSSresult);
        exitSoundSystem();
        result.exitCode = 1;
        return result;
    }
    // Without --loop the song ends where it starts to repeat, or at its end mark.
    const RowWatchInstalled watch(!o.loop);
    const VoiceWatchInstalled voices(trace.get());
    startS3m(255, o.loop ? LOOP : NOLOOP);
    // The song starts with the next pass. The ring holds the output in the order the card
    // plays it, but the card may run through the whole ring before the driver's first pass
    // (the timer takes its 120 Hz only after its old period), so the file position of a
    // ring byte is its count plus whole rings: counted here until that pass has run.
    const uint64_t startBytes = drv.ringBytesWritten.load();
    const uint64_t startNs = m->nowNs();
    const uint64_t fileShift = ringLapsBytes(*m, startBytes);
    if (trace) {
        trace->startBytes = startBytes;
        trace->fileShift = fileShift;
    }
    const uint64_t frameBytes = uint64_t{1} << drv.frameShift;
    const auto maxFrames = static_cast<uint64_t>(o.maxSeconds * drv.outputRate + 0.5);
    const uint64_t maxNs = maxFrames * 1'000'000'000ull / drv.outputRate;
    while (drv.songStarted.load()) {
        if (m->nowNs() - startNs >= maxNs) {
            result.cut = true;
            break;
        }
        m->waitNs(kStepNs);
    }
    const uint64_t endBytes = result.cut ? startBytes + maxFrames * frameBytes : drv.songEndRingBytes.load();
    result.songSeconds = static_cast<double>((endBytes - startBytes) / frameBytes) / drv.outputRate;
    if (trace) writeVoiceTrace(o.voiceTrace, *trace, (endBytes - startBytes) / frameBytes);
    // Let the card play what is already in its ring (1/20 s) before output stops.
    m->waitNs(60'000'000);
    deactivateSoundSystem();
    exitSoundSystem();
    // The file ends with the song (the card has played on into the tail).
    m->endAudioOutputAt(endBytes + fileShift);
    m.reset(); // the WAV file is completed here
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return result;
}

} // namespace s3mrender
