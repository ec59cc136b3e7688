// The driver's state machine: init, exit, activate, deactivate, pause, continue and the
// system volume.
#include <cstring>

#include "platform/Memory.h"
#include "platform/Ports.h"
#include "sound/SSSdrv.h"
#include "sound/SSSdrvCard.h"
#include "sound/SSSdrvSamples.h"

std::atomic<bool> initialised{false};
std::atomic<bool> cardDetected{false};
std::atomic<bool> active{false};
std::atomic<bool> outputPaused{false};
std::atomic<bool> songLoaded{false};
std::atomic<bool> songStarted{false};
std::atomic<bool> songRunning{false};
std::atomic<bool> restartFromTop{false};
uint16_t emsPageLimit = 0;
SongEngineHooks songHooks;
uint8_t songChannelCount = 0;
uint8_t songMasterVolume = 0;

DrvResult init_SoundSystem(uint16_t port, uint8_t irq, uint8_t dma8, uint8_t dma16, uint16_t emsPages) {
    emsPageLimit = emsPages;
    if (initialised) {
        dspReset(card.basePort);
        return DrvResult::fail(errAlreadyInitialized);
    }
    emsDetect();
    if (!cardDetected) {
        card.dma8 = dma8;
        if (!detectCard(port, irq, dma8)) return DrvResult::ok(0);
        card.dma16 = dma16;
        cardDetected = true;
    }
    sampleHead = sampleTail = 0;
    count16 = 0;
    initialised = true;
    return DrvResult::ok(1);
}

DrvResult exit_SoundSystem() {
    if (!initialised) return DrvResult::fail(errAlreadyTerminated);
    if (active) deactivate_SoundSystem();
    if (songHooks.unload) songHooks.unload();
    unloadAllSamples();
    restoreMixer();
    initialised = false;
    return DrvResult::ok();
}

DrvResult activate_SoundSystem(uint16_t rate, uint8_t stereo, uint8_t bits, uint8_t volume, uint8_t balance,
                               uint8_t tone, uint8_t channels) {
    if (!initialised) return DrvResult::fail(errNotInitialized);
    if (active) return DrvResult::fail(errAlreadyActivated);
    // 1. Format checks
    if (card.dspVersion() <= 0x0200) stereo = 0;
    if (rate > 44100 || rate < 5000) return DrvResult::fail(errIllegalParameters);
    stereo = stereo ? 1 : 0;
    CardClass cls = card.cls();
    // 2. Rate substitution
    if (cls == CardClass::A || ((cls == CardClass::B || cls == CardClass::C) && stereo)) rate = 22050;
    // 3. Rate
    if (cls == CardClass::D) {
        dspWrite(0x41);
        dspWrite(static_cast<uint8_t>(rate >> 8));
        dspWrite(static_cast<uint8_t>(rate));
        outputRate = rate;
    } else {
        uint16_t x = static_cast<uint16_t>(rate << stereo);
        uint32_t tc = (1000000u + x / 2) / x;
        outputRate = static_cast<uint16_t>((1000000u / tc) >> stereo);
        dspWrite(0x40);
        dspWrite(static_cast<uint8_t>((256 - tc) & 0xFF));
    }
    outStereo = stereo;
    // 4. Bits, channel, frame size
    outBits = (cls == CardClass::D && bits == 16) ? 16 : 8;
    dmaInUse = outBits == 8 ? card.dma8 : card.dma16;
    frameShift = static_cast<uint8_t>(outStereo + (outBits == 16 ? 1 : 0));
    // 5.
    sampleChannels = channels;
    songStarted = false;
    songRunning = false;
    // 6./7. Mixing buffer and slot table
    const bool wide = count16 > 0;
    uint32_t total = mixBufferBytes(outputRate, frameShift, outBits == 8, wide);
    DrvResult buf = memAllocate(total);
    if (buf.failed) return DrvResult::fail(errNoMemoryActivate);
    mixLayout = planMixBuffer(static_cast<uint16_t>(buf.value), outputRate, frameShift, outBits == 8, wide);
    DrvResult slots = memAllocate(2u * channels);
    if (slots.failed) {
        memFree(mixLayout.segment);
        mixLayout = MixLayout{};
        return slots;
    }
    slotSegment = static_cast<uint16_t>(slots.value);
    std::memset(RealPtr(slotSegment, 0), 0, 2u * channels);
    // 8. Mixer chip
    setTone(tone);
    setBalance(balance);
    setMasterVolume(volume);
    systemVolume = fix824(volume);
    sysVolFadeDir = 0;
    // 9./10.
    masterValue = songLoaded ? static_cast<uint8_t>(songMasterVolume & 0x7F) : 48;
    ackPort = static_cast<uint16_t>(card.basePort + (outBits == 16 ? 0x0F : 0x0E));
    // 11. Tables
    if (outBits == 8) buildClipTable(masterValue);
    buildVolumeTable(static_cast<uint16_t>((songLoaded ? songChannelCount : 0) + channels));
    // 12. DMA ring
    dmaMask(dmaInUse);
    dmaProgram(dmaInUse, mixLayout.ringLinear, mixLayout.ringBytes, true);
    // 13. Timer chain
    timerChain = 300;
    // 14. Chunk, threshold, primed ring
    setChunkFromTempo(255);
    writePos = 0;
    // The whole ring starts silent: until the first pass runs the card plays what is there.
    std::memset(LinearPtr(mixLayout.ringLinear), outBits == 8 ? 0x80 : 0x00, mixLayout.ringBytes);
    threshold = ((static_cast<uint32_t>(outputRate) / 120 + 1) << frameShift) * 2;
    writeSilence();
    writeSilence();
    // 15.-23. Handlers and output
    saveAndInstallCardVector();
    startOutput();
    picUnmask(card.irq);
    setTimerRate(120);
    saveTimerVector();
    dmaUnmask(dmaInUse);
    passRunning = false;
    installTimerVector();
    active = true;
    return DrvResult::ok();
}

DrvResult deactivate_SoundSystem() {
    if (!active) return DrvResult::fail(errAlreadyDeactivated);
    muteVoice();
    restoreTimerVector();
    resetTimer();
    stopOutput();
    restoreCardVector();
    releaseFinishedOverlaps(); // uses the slot table, so before it goes
    InterruptsOff();
    uint16_t slots = slotSegment;
    slotSegment = 0;
    InterruptsOn();
    memFree(mixLayout.segment);
    memFree(slots);
    mixLayout = MixLayout{};
    songStarted = false;
    songRunning = false;
    active = false;
    return DrvResult::ok();
}

DrvResult pause_SoundSystem() {
    if (!active) return DrvResult::fail(errNotActivated);
    if (outputPaused) return DrvResult::fail(errAlreadyPaused);
    pauseOutput();
    outputPaused = true;
    return DrvResult::ok();
}

DrvResult continue_SoundSystem() {
    if (!active) return DrvResult::fail(errNotActivated);
    if (!outputPaused) return DrvResult::fail(errNotPaused);
    continueOutput();
    outputPaused = false;
    return DrvResult::ok();
}

DrvResult setVolume_SoundSystem(uint8_t volume, uint16_t time) {
    if (!initialised) return DrvResult::fail(errNotInitialized);
    sysVolFadeDir = 0;
    if (!active || time == 0) {
        setMasterVolume(volume);
        systemVolume = fix824(volume);
        return DrvResult::ok();
    }
    uint32_t target = fix824(volume);
    uint32_t diff = target > systemVolume ? target - systemVolume : systemVolume - target;
    uint32_t step = diff / subTicksFor(time);
    if (step == 0) step = 1;
    sysVolTarget = target;
    sysVolStep = step;
    sysVolFadeDir = target > systemVolume ? 2 : 1;
    return DrvResult::ok();
}

void resetSoundDriverForTests() {
    initialised = false;
    cardDetected = false;
    active = false;
    outputPaused = false;
    songLoaded = false;
    songStarted = false;
    songRunning = false;
    restartFromTop = false;
    emsPageLimit = 0;
    emsPresent = false;
    pageFrame = 0;
    pagesHeld = 0;
    lastHandle = 0;
    card = CardState{};
    sampleHead = sampleTail = 0;
    slotSegment = 0;
    sampleChannels = 0;
    count16 = 0;
    outputRate = 0;
    outStereo = 0;
    outBits = 8;
    frameShift = 0;
    chunkFrames = 0;
    subTickRate10 = 1020;
    subTicksPerTick = 1;
    masterValue = 48;
    systemVolume = 0;
    sysVolFadeDir = 0;
    mixLayout = MixLayout{};
    writePos = 0;
    threshold = 0;
    passRunning = false;
}
