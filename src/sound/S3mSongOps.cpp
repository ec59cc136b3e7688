// The song operations of the driver (load_S3m .. getSync_S3m) and their application
// wrappers. They run in the main program; the interrupt sees the song only through the
// started/running flags, the fade (armed direction last) and the engine state, which is
// changed under InterruptsOff where the interrupt could be reading it.
#include <algorithm>
#include <string>

#include "platform/Ports.h"
#include "sound/S3mPlayer.h"
#include "sound/S3mSong.h"
#include "sound/S3mSound.h"
#include "sound/SSSdrv.h"

using namespace s3m;

namespace {

// The driver calls the song engine through these three pointers alone. They are set on each load,
// before the file is read; setting them again stores the same values.
void installHooks() {
    songHooks.mixPass = &songMixPass;
    songHooks.chunkChanged = &songChunkChanged;
    songHooks.unload = &unload_S3m;
}

// With both flags cleared the mixing pass skips the channel, since it mixes channels that are
// active and running.
void silenceChannels() {
    for (unsigned ch = 0; ch < song.channelCount; ++ch) {
        VoiceRecord v = VoiceRecord::at(song.channels[ch]);
        v.setRunning(0);
        v.setActive(0);
    }
}

} // namespace

DrvResult load_S3m(const char* name) {
    if (!drv.initialised.load()) return DrvResult::fail(errNotInitialized);
    if (drv.active.load()) return DrvResult::fail(errLoadWhileActive);
    // The old song is released before the new file is read, so a failed load leaves no song at
    // all.
    if (drv.songLoaded.load()) unload_S3m();
    installHooks();
    if (const uint16_t e = loadSong(name); e != 0) return DrvResult::fail(e);
    drv.songChannelCount = song.channelCount;
    drv.songMasterVolume = song.header.masterVolume;
    play = PlayState{};
    reportedPosition.store(0);
    // Set after the song data and play state are complete, because the other song operations take
    // this flag as leave to use them.
    drv.songLoaded.store(true);
    drv.restartFromTop.store(true);
    return DrvResult::ok();
}

DrvResult unload_S3m() {
    if (!drv.songLoaded.load()) return DrvResult::fail(errNoSong);
    // A time of 0 stops at once and clears songStarted and songRunning, so the pass no longer
    // enters the engine when releaseSong frees the records it mixes from.
    if (drv.songStarted.load()) setVolume_S3m(0, 0, actionStop);
    InterruptsOff();
    drv.songLoaded.store(false);
    InterruptsOn();
    releaseSong();
    drv.songChannelCount = 0;
    drv.songMasterVolume = 0;
    return DrvResult::ok();
}

DrvResult start_S3m(uint8_t volume, uint8_t loop) {
    if (!drv.songLoaded.load()) return DrvResult::fail(errNoSong);
    // Takes the song out of the mixing pass first, as the position, volume and channel state below
    // are rewritten with interrupts on.
    InterruptsOff();
    drv.songStarted.store(false);
    drv.songRunning.store(false);
    InterruptsOn();
    // False only after setPosition_S3m on a song that was not started; that position is then kept
    // for this one start, and the flag is set again below.
    if (drv.restartFromTop.load()) {
        play.orderIdx = 0xFFFF;
        play.row = 0xFF;
        reportedPosition.store(0);
    }
    drv.restartFromTop.store(true);
    play.songVolume = fix824(volume);
    play.loopSong = loop != 0;
    prepareStart();
    songFade.action = actionPlay;
    drv.songStarted.store(true);
    drv.songRunning.store(true);
    return DrvResult::ok();
}

DrvResult stop_S3m(uint16_t time) {
    if (!drv.songLoaded.load()) return DrvResult::fail(errNoSong);
    // With a nonzero time the song plays on while it fades to 0, and the stop is left to the
    // fade's end action.
    if (drv.songStarted.load()) setVolume_S3m(0, time, actionStop);
    return DrvResult::ok();
}

DrvResult pause_S3m(uint16_t time) {
    if (!drv.songLoaded.load()) return DrvResult::fail(errNoSong);
    if (drv.songStarted.load() && drv.songRunning.load()) setVolume_S3m(0, time, actionPause);
    return DrvResult::ok();
}

DrvResult continue_S3m(uint16_t time) {
    if (!drv.songLoaded.load()) return DrvResult::fail(errNoSong);
    if (drv.songStarted.load() && !drv.songRunning.load()) {
        // songRunning is still false here, so setVolume_S3m saves the volume it is given and
        // savedSongVolume keeps its value. A fade armed here first moves once songRunning is set,
        // because the pass skips the song until then.
        setVolume_S3m(savedSongVolume, time, actionPlay);
        drv.restartFromTop.store(true);
        drv.songRunning.store(true);
    }
    return DrvResult::ok();
}

DrvResult setVolume_S3m(uint8_t volume, uint16_t time, uint8_t action) {
    if (!drv.songLoaded.load()) return DrvResult::fail(errNoSong);
    if (!drv.songStarted.load()) return DrvResult::ok();
    // Disarms a fade in progress, so the interrupt never works with a half-updated target, step
    // and action.
    songFade.dir.store(0);
    // The interrupt moves songVolume during a fade: read and set it with the pass held off.
    InterruptsOff();
    // A running song saves its present volume, which continue_S3m later restores. A paused one
    // saves the requested volume, so a change made during a pause is what it resumes at.
    savedSongVolume = drv.songRunning.load() ? int824(play.songVolume) : volume;
    if (time == 0) {
        switch (action) {
        case actionStop:
            drv.songStarted.store(false);
            drv.songRunning.store(false);
            // The largest 8.24 value whose whole part is still 0.
            play.songVolume = (1u << 24) - 1;
            break;
        case actionPause:
            drv.songRunning.store(false);
            play.songVolume = fix824(volume);
            break;
        default: play.songVolume = fix824(volume); break;
        }
        applySongVolume();
        InterruptsOn();
        return DrvResult::ok();
    }
    const uint32_t target = fix824(volume);
    const uint32_t current = play.songVolume;
    InterruptsOn();
    const uint32_t diff = target > current ? target - current : current - target;
    songFade.target = target;
    // Volume 0 to 64 over 1000 sub-ticks is 1073741824 / 1000 = 1073741 per sub-tick. The minimum
    // of 1 keeps the fade moving when the difference is smaller than the number of sub-ticks.
    songFade.step = std::max<uint32_t>(diff / subTicksFor(time), 1);
    songFade.action = action;
    songFade.dir.store(target > current ? 2 : 1);
    return DrvResult::ok();
}

DrvResult setPosition_S3m(uint8_t order, uint8_t row) {
    if (!drv.songLoaded.load()) return DrvResult::fail(errNoSong);
    InterruptsOff();
    jumpToOrder(order);
    breakToRow(std::min<uint8_t>(row, 63));
    silenceChannels();
    // Lets the next start_S3m begin at this position instead of the top.
    if (!drv.songStarted.load()) drv.restartFromTop.store(false);
    InterruptsOn();
    return DrvResult::ok();
}

DrvResult getPosition_S3m() {
    if (!drv.songLoaded.load()) return DrvResult::fail(errNoSong);
    // Order in the high byte, row in the low one: order 5, row 12 gives 0x050C.
    return DrvResult::ok(reportedPosition.load() & 0xFFFF);
}

DrvResult getSync_S3m(uint8_t number) {
    if (!drv.songLoaded.load()) return DrvResult::fail(errNoSong);
    const auto bit = static_cast<uint8_t>(1u << (number & 7));
    // Reads and clears the flag in one atomic step, so a flag the interrupt sets meanwhile is not
    // lost. Number 13 is bit 5 of byte 1; 255 still falls in the last byte, 31.
    const uint8_t old = syncFlags[number >> 3].fetch_and(static_cast<uint8_t>(~bit));
    return DrvResult::ok((old & bit) ? 1 : 0);
}

// ---- wrappers ----

namespace {
void keep(DrvResult r) {
    if (r.failed) SSSresult = static_cast<uint16_t>(r.value);
}
} // namespace

void loadS3m(std::string_view name) {
    SSSresult = 0;
    const std::string file = WithExtension(name, ".s3m");
    keep(load_S3m(file.c_str()));
}

void unloadS3m() {
    SSSresult = 0;
    keep(unload_S3m());
}

void startS3m(uint8_t volume, LoopType loop) {
    SSSresult = 0;
    keep(start_S3m(volume, static_cast<uint8_t>(loop)));
}

void stopS3m(uint16_t time) {
    SSSresult = 0;
    keep(stop_S3m(time));
}

void setPositionS3m(uint8_t order, uint8_t row) {
    SSSresult = 0;
    keep(setPosition_S3m(order, row));
}
