// The driver's state machine: init, exit, activate, deactivate, pause, continue and the
// system volume.
#include <cstring>
#include <memory>

#include "platform/Memory.h"
#include "platform/Ports.h"
#include "sound/SSSdrv.h"
#include "sound/SSSdrvCard.h"
#include "sound/SSSdrvSamples.h"

SoundDriverState drv;
SongEngineHooks songHooks;

DrvResult init_SoundSystem(uint16_t port, uint8_t irq, uint8_t dma8, uint8_t dma16, uint16_t emsPages) {
    drv.emsPageLimit = emsPages;
    if (drv.initialised) {
        dspReset(drv.card.basePort);
        return DrvResult::fail(errAlreadyInitialized);
    }
    emsDetect();
    if (!drv.cardDetected) {
        drv.card.dma8 = dma8;
        if (!detectCard(port, irq, dma8)) return DrvResult::ok(0);
        drv.card.dma16 = dma16;
        drv.cardDetected = true;
    }
    drv.sampleHead = drv.sampleTail = 0;
    drv.count16 = 0;
    drv.initialised = true;
    return DrvResult::ok(1);
}

DrvResult exit_SoundSystem() {
    if (!drv.initialised) return DrvResult::fail(errAlreadyTerminated);
    if (drv.active) deactivate_SoundSystem();
    if (songHooks.unload) songHooks.unload();
    unloadAllSamples();
    restoreMixer();
    drv.initialised = false;
    return DrvResult::ok();
}

DrvResult activate_SoundSystem(uint16_t rate, uint8_t stereo, uint8_t bits, uint8_t volume, uint8_t balance,
                               uint8_t tone, uint8_t channels) {
    if (!drv.initialised) return DrvResult::fail(errNotInitialized);
    if (drv.active) return DrvResult::fail(errAlreadyActivated);
    // Cards before DSP 2.01 play mono only.
    if (drv.card.dspVersion() <= 0x0200) stereo = 0;
    if (rate > 44100 || rate < 5000) return DrvResult::fail(errIllegalParameters);
    stereo = stereo ? 1 : 0;
    CardClass cls = drv.card.cls();
    // The older cards cannot reach every rate: DSP 1.xx, and DSP 2.xx/3.xx in stereo, run at 22050 Hz.
    if (cls == CardClass::A || ((cls == CardClass::B || cls == CardClass::C) && stereo)) rate = 22050;
    // Rate: DSP 4.xx takes it in Hz; the others take a time constant, so the real rate is
    // the one the constant yields.
    if (cls == CardClass::D) {
        dspWrite(0x41);
        dspWrite(static_cast<uint8_t>(rate >> 8));
        dspWrite(static_cast<uint8_t>(rate));
        drv.outputRate = rate;
    } else {
        uint16_t x = static_cast<uint16_t>(rate << stereo);
        uint32_t tc = (1000000u + x / 2) / x;
        drv.outputRate = static_cast<uint16_t>((1000000u / tc) >> stereo);
        dspWrite(0x40);
        dspWrite(static_cast<uint8_t>((256 - tc) & 0xFF));
    }
    drv.outStereo = stereo;
    // 16-bit output only on DSP 4.xx; the DMA channel follows the width.
    drv.outBits = (cls == CardClass::D && bits == 16) ? 16 : 8;
    drv.dmaInUse = drv.outBits == 8 ? drv.card.dma8 : drv.card.dma16;
    drv.frameShift = static_cast<uint8_t>(drv.outStereo + (drv.outBits == 16 ? 1 : 0));
    drv.sampleChannels = channels;
    drv.songStarted = false;
    drv.songRunning = false;
    // Mixing buffer and slot table; a failure keeps nothing.
    const bool wide = drv.count16 > 0;
    uint32_t total = mixBufferBytes(drv.outputRate, drv.frameShift, drv.outBits == 8, wide);
    DrvResult buf = memAllocate(total);
    if (buf.failed) return DrvResult::fail(errNoMemoryActivate);
    drv.mixLayout = planMixBuffer(static_cast<uint16_t>(buf.value), drv.outputRate, drv.frameShift, drv.outBits == 8, wide);
    DrvResult slots = memAllocate(2u * channels);
    if (slots.failed) {
        memFree(drv.mixLayout.segment);
        drv.mixLayout = MixLayout{};
        return slots;
    }
    drv.slotSegment = static_cast<uint16_t>(slots.value);
    std::memset(RealPtr(drv.slotSegment, 0), 0, 2u * channels);
    // Mixer chip
    setTone(tone);
    setBalance(balance);
    setMasterVolume(volume);
    drv.systemVolume = fix824(volume);
    drv.sysVolFadeDir = 0;
    // Amplification for 8-bit output: the loaded song's master volume, else 48.
    drv.masterValue = drv.songLoaded ? static_cast<uint8_t>(drv.songMasterVolume & 0x7F) : 48;
    drv.ackPort = static_cast<uint16_t>(drv.card.basePort + (drv.outBits == 16 ? 0x0F : 0x0E));
    // Clip table (8-bit output) and volume table, scaled by every voice that can sound at
    // once: the song's channels and the sample slots.
    if (drv.outBits == 8) buildClipTable(drv.masterValue);
    buildVolumeTable(static_cast<uint16_t>((drv.songLoaded ? drv.songChannelCount : 0) + channels));
    // The card plays the ring in auto-init mode.
    dmaMask(drv.dmaInUse);
    dmaProgram(drv.dmaInUse, drv.mixLayout.ringLinear, drv.mixLayout.ringBytes, true);
    drv.timerChain = 300;
    // The chunk of tempo 255 (the smallest) until a song sets its own; the pass keeps the
    // output two timer periods ahead of the card, and two chunks of silence give it a start.
    setChunkFromTempo(255);
    drv.writePos = 0;
    drv.ringBytesWritten = 0;
    // The whole ring starts silent: until the first pass runs the card plays what is there.
    std::memset(LinearPtr(drv.mixLayout.ringLinear), drv.outBits == 8 ? 0x80 : 0x00, drv.mixLayout.ringBytes);
    drv.threshold = ((static_cast<uint32_t>(drv.outputRate) / 120 + 1) << drv.frameShift) * 2;
    writeSilence();
    writeSilence();
    // Card handler, output started, IRQ unmasked, timer at 120 Hz and its handler last, so
    // the first pass finds everything in place.
    saveAndInstallCardVector();
    startOutput();
    picUnmask(drv.card.irq);
    setTimerRate(120);
    saveTimerVector();
    dmaUnmask(drv.dmaInUse);
    drv.passRunning = false;
    installTimerVector();
    drv.active = true;
    return DrvResult::ok();
}

DrvResult deactivate_SoundSystem() {
    if (!drv.active) return DrvResult::fail(errAlreadyDeactivated);
    muteVoice();
    restoreTimerVector();
    resetTimer();
    stopOutput();
    restoreCardVector();
    releaseFinishedOverlaps(); // uses the slot table, so before it goes
    InterruptsOff();
    uint16_t slots = drv.slotSegment;
    drv.slotSegment = 0;
    InterruptsOn();
    memFree(drv.mixLayout.segment);
    memFree(slots);
    drv.mixLayout = MixLayout{};
    drv.songStarted = false;
    drv.songRunning = false;
    drv.active = false;
    return DrvResult::ok();
}

DrvResult pause_SoundSystem() {
    if (!drv.active) return DrvResult::fail(errNotActivated);
    if (drv.outputPaused) return DrvResult::fail(errAlreadyPaused);
    pauseOutput();
    drv.outputPaused = true;
    return DrvResult::ok();
}

DrvResult continue_SoundSystem() {
    if (!drv.active) return DrvResult::fail(errNotActivated);
    if (!drv.outputPaused) return DrvResult::fail(errNotPaused);
    continueOutput();
    drv.outputPaused = false;
    return DrvResult::ok();
}

DrvResult setVolume_SoundSystem(uint8_t volume, uint16_t time) {
    if (!drv.initialised) return DrvResult::fail(errNotInitialized);
    drv.sysVolFadeDir = 0;
    if (!drv.active || time == 0) {
        setMasterVolume(volume);
        drv.systemVolume = fix824(volume);
        return DrvResult::ok();
    }
    uint32_t target = fix824(volume);
    uint32_t diff = target > drv.systemVolume ? target - drv.systemVolume : drv.systemVolume - target;
    uint32_t step = diff / subTicksFor(time);
    if (step == 0) step = 1;
    drv.sysVolTarget = target;
    drv.sysVolStep = step;
    drv.sysVolFadeDir = target > drv.systemVolume ? 2 : 1;
    return DrvResult::ok();
}

void resetSoundDriver() {
    std::destroy_at(&drv);
    std::construct_at(&drv);
}
