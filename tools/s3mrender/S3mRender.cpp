#include "S3mRender.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "machine/Machine.h"
#include "sound/S3mSound.h"
#include "sound/SSSdrv.h"
#include "sound/SSSdrvCard.h"

namespace s3mrender {

namespace {

// The module is copied into a fresh directory that the machine shows as drive C:, under a
// DOS name, so that any Linux file name can be rendered.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "s3mrender-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

constexpr uint64_t kStepNs = 5'000'000; // song end is looked for every 5 ms of machine time

} // namespace

RenderResult render(const RenderOptions& o) {
    RenderResult result;
    TempDir dir;
    std::error_code ec;
    if (dir.path.empty()) {
        result.exitCode = 1;
        return result;
    }
    // A module that cannot be read is not copied: loading then fails as for a missing song.
    std::filesystem::copy_file(o.module, dir.path / "song.s3m", ec);
    machine::MachineConfig config;
    config.clock = machine::ClockKind::Simulated;
    config.robot = machine::RobotBackend::None;
    config.armStatePersistent = false;
    config.sound = o.card;
    config.audio = machine::AudioOut::WavFile;
    config.audioWavFile = std::filesystem::absolute(o.wavOut).string();
    config.joystick = machine::JoystickKind::None;
    config.workDir = dir.path.string();
    const auto wallStart = std::chrono::steady_clock::now();

    // The card is detected once per run, and detection plays a one-sample probe; the WAV
    // sink takes its format from the first block it gets. So detection runs on a first
    // machine without audio output, and the render on a second one, where the driver
    // skips detection and the sink's first block is the song's output.
    {
        machine::MachineConfig probe = config;
        probe.audio = machine::AudioOut::None;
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
    loadS3m("song.s3m");
    if (SSSresult != 0) {
        result.soundError = SSSresult;
        writeErrorMessage(SSSresult);
        exitSoundSystem();
        result.exitCode = 2;
        return result;
    }
    activateSoundSystem(o.rateHz, o.stereo ? STEREO : NOSTEREO, o.bits == 8 ? BIT8 : BIT16, 255, 128, 128, 1);
    if (SSSresult != 0) {
        result.soundError = SSSresult;
        writeErrorMessage(SSSresult);
        exitSoundSystem();
        result.exitCode = 1;
        return result;
    }
    startS3m(255, o.loop ? LOOP : NOLOOP);
    const uint64_t startNs = m->nowNs();
    const auto maxNs = static_cast<uint64_t>(o.maxSeconds * 1e9);
    while (drv.songStarted.load()) {
        if (m->nowNs() - startNs >= maxNs) {
            result.cut = true;
            break;
        }
        m->waitNs(kStepNs);
    }
    result.songSeconds = static_cast<double>(m->nowNs() - startNs) / 1e9;
    // Let the card play what is already in its ring (1/20 s) before output stops.
    m->waitNs(60'000'000);
    deactivateSoundSystem();
    exitSoundSystem();
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    m.reset(); // the WAV file is completed here
    return result;
}

} // namespace s3mrender
