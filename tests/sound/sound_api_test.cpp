// The sound API's state machine, error codes and messages.
#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "platform/Dos.h"
#include "platform/Ports.h"

using namespace soundtest;

class SoundApi : public SoundFixture {};

// A machine without a sound card. The base settings come first, since they would otherwise
// overwrite the model chosen here.
class NoCard : public SoundFixture {
protected:
    void configure(machine::MachineConfig& c) override {
        SoundFixture::configure(c);
        c.sound = machine::SoundModel::None;
    }
};

// A missing card shows only in the false return value and in drv.initialised, while SSSresult
// stays 0. A caller that looks at SSSresult alone learns of it at the next call, which fails with
// errNotInitialized.
TEST_F(NoCard, InitWithoutCardIsNoFailureAndLeavesSystemUninitialised) {
    EXPECT_FALSE(initSoundSystem(AUTODETECT_PORT, AUTODETECT_IRQ, DMA1, DMA5, MAXEMS));
    EXPECT_EQ(SSSresult, 0);
    EXPECT_FALSE(drv.initialised);
    activateSoundSystem(22050, NOSTEREO, BIT8, 255, 128, 128, 2);
    EXPECT_EQ(SSSresult, errNotInitialized);
    EXPECT_FALSE(drv.active);
}

// Walks one driver through its states: uninitialised, initialised, active, paused, and back down.
// Each call is made once in a state that forbids it and once where it is allowed, so the order of
// the lines is part of the test.
TEST_F(SoundApi, LifecycleErrorCodes) {
    EXPECT_EQ(exit_SoundSystem().value, errAlreadyTerminated);
    EXPECT_EQ(deactivate_SoundSystem().value, errAlreadyDeactivated);
    EXPECT_EQ(pause_SoundSystem().value, errNotActivated);
    EXPECT_EQ(load_Sample("x.wav").value, errNotInitialized);
    EXPECT_EQ(setVolume_SoundSystem(10, 0).value, errNotInitialized);

    EXPECT_TRUE(initSoundSystem(AUTODETECT_PORT, AUTODETECT_IRQ, DMA1, DMA5, NOEMS));
    EXPECT_EQ(SSSresult, 0);
    // A repeated init returns false like a missing card does, but sets an error code and leaves
    // the running system as it was.
    EXPECT_FALSE(initSoundSystem(AUTODETECT_PORT, AUTODETECT_IRQ, DMA1, DMA5, NOEMS));
    EXPECT_EQ(SSSresult, errAlreadyInitialized);
    EXPECT_TRUE(drv.initialised);

    EXPECT_EQ(continue_SoundSystem().value, errNotActivated);
    activate();
    EXPECT_EQ(activate_SoundSystem(22050, 0, 8, 0, 0, 0, 1).value, errAlreadyActivated);
    EXPECT_EQ(continue_SoundSystem().value, errNotPaused);
    EXPECT_FALSE(pause_SoundSystem().failed);
    EXPECT_TRUE(drv.outputPaused);
    EXPECT_EQ(pause_SoundSystem().value, errAlreadyPaused);
    EXPECT_FALSE(continue_SoundSystem().failed);
    EXPECT_FALSE(drv.outputPaused);
    // The same load is tried twice. While the output is active it returns handle 0 with
    // errLoadWhileActive; after deactivation it returns a real handle. The name "a" finds a.wav
    // because the wrapper adds the extension.
    writeFile("a.wav", makeWav(pcm(repeat8(0x80, 100))));
    EXPECT_EQ(loadSample("a"), 0);
    EXPECT_EQ(SSSresult, errLoadWhileActive);
    EXPECT_FALSE(deactivate_SoundSystem().failed);
    EXPECT_EQ(deactivate_SoundSystem().value, errAlreadyDeactivated);
    EXPECT_NE(loadSample("a"), 0);
    EXPECT_EQ(SSSresult, 0);
    EXPECT_FALSE(exit_SoundSystem().failed);
    EXPECT_FALSE(drv.initialised);
    EXPECT_EQ(exit_SoundSystem().value, errAlreadyTerminated);
}

// The limits are inclusive: 5000 and 44100 are accepted, 4999 and 44101 are refused. A refused
// rate must not leave the output half started.
TEST_F(SoundApi, RateOutsideRangeFailsFiveAndStaysInactive) {
    ASSERT_TRUE(init());
    for (uint16_t rate : {4999, 44101}) {
        activateSoundSystem(rate, NOSTEREO, BIT16, 255, 128, 128, 2);
        EXPECT_EQ(SSSresult, errIllegalParameters) << rate;
        EXPECT_FALSE(drv.active);
    }
    for (uint16_t rate : {5000, 44100}) {
        activateSoundSystem(rate, NOSTEREO, BIT16, 255, 128, 128, 2);
        EXPECT_EQ(SSSresult, 0) << rate;
        // Without this the next rate would be answered with errAlreadyActivated instead of being
        // checked.
        deactivateSoundSystem();
    }
}

// The detected card outlives exit_SoundSystem. A program that wants other settings can't get them
// by exiting and initialising again, as the four values below show: all keep what the first init
// found or was given.
TEST_F(SoundApi, SecondInitAfterExitReusesTheDetectedCard) {
    ASSERT_TRUE(init(0x220, 5));
    ASSERT_FALSE(exit_SoundSystem().failed);
    // Another port and IRQ are ignored: detection ran once.
    EXPECT_EQ(init_SoundSystem(0x240, 7, 3, 7, NOEMS).value, 1u);
    EXPECT_EQ(drv.card.basePort, 0x220);
    EXPECT_EQ(drv.card.irq, 5);
    EXPECT_EQ(drv.card.dma8, 1);
    EXPECT_EQ(drv.card.dma16, 5);
}

TEST_F(SoundApi, WrapperMapsEnumerationsAndExtensions) {
    EXPECT_EQ(PortValue(X210), 0x210);
    EXPECT_EQ(PortValue(X280), 0x280);
    // Autodetection is passed down as 0, for the port and the IRQ alike.
    EXPECT_EQ(PortValue(AUTODETECT_PORT), 0);
    EXPECT_EQ(IrqValue(INT10), 10);
    EXPECT_EQ(IrqValue(AUTODETECT_IRQ), 0);
    EXPECT_EQ(DmaValue(DMA3), 3);
    EXPECT_EQ(Dma16Value(DMA5), 5);
    EXPECT_EQ(WithExtension("snd\\aint", ".wav"), "snd\\aint.wav");
    EXPECT_EQ(WithExtension("snd\\x.voc", ".wav"), "snd\\x.voc");
    EXPECT_EQ(WithExtension("..\\snd\\aint", ".wav"), "..\\snd\\aint"); // a dot anywhere counts
}

TEST_F(SoundApi, ErrorMessagesGoToDosOutput) {
    std::string out;
    m().setConsoleOutput([&out](const std::string& s) { out += s; });
    writeErrorMessage(0);
    // Codes 1 to 24 have a text. 0 means success, and 25 is the first number past the table; both
    // print nothing, as does 0xFFFF.
    writeErrorMessage(25);
    writeErrorMessage(0xFFFF);
    EXPECT_EQ(out, "");
    writeErrorMessage(1);
    EXPECT_EQ(out, "\r\nSSS-Error: S3m Sound System already initialized !");
    // The capture appends, so it is emptied before each further message.
    out.clear();
    writeErrorMessage(24);
    EXPECT_EQ(out, "\r\nSSS-Error: No channel free to start sample !");
    out.clear();
    writeErrorMessage(22);
    EXPECT_EQ(out, "\r\nSSS-Error: Sample offset out of range (setPositionSample) !");
}

TEST_F(SoundApi, SampleHandleChecks) {
    // The state is checked before the handle: an unknown handle gives errNotInitialized here and
    // errIllegalHandle once the system is up.
    EXPECT_EQ(start_Sample(0x3000, 255, 128, 0).value, errNotInitialized);
    ASSERT_TRUE(init());
    EXPECT_EQ(unload_Sample(0x3000).value, errIllegalHandle); // empty list
    uint16_t h = load("a.wav", pcm(repeat8(0x80, 64)));
    // Zero, the neighbour of a real handle and the highest value are all refused, so a handle has
    // to match a loaded sample exactly; being close or in range is not enough.
    for (uint16_t bad : {uint16_t(0), uint16_t(h + 1), uint16_t(0xFFFF)}) {
        EXPECT_EQ(start_Sample(bad, 255, 128, 0).value, errIllegalHandle);
        EXPECT_EQ(stop_Sample(bad, 0).value, errIllegalHandle);
        EXPECT_EQ(getPosition_Sample(bad).value, errIllegalHandle);
        EXPECT_EQ(duplicate_Sample(bad).value, errIllegalHandle);
    }
    ASSERT_FALSE(unload_Sample(h).failed);
    EXPECT_EQ(unload_Sample(h).value, errIllegalHandle); // released handle
    EXPECT_EQ(start_Sample(h, 255, 128, 0).value, errIllegalHandle);
}

TEST_F(SoundApi, NoFreeSlotFailsTwentyFour) {
    ASSERT_TRUE(init());
    uint16_t a = load("a.wav", pcm(repeat8(0xC0, 20000)));
    uint16_t b = load("b.wav", pcm(repeat8(0xC0, 20000)));
    // One channel only, so a takes the single slot and b has to be refused. The clock is not
    // advanced in this test, so a can't run out between the two starts.
    activate(22050, 0, 8, 1);
    startSample(a, 255, 128, NOLOOP);
    EXPECT_EQ(SSSresult, 0);
    startSample(b, 255, 128, NOLOOP);
    EXPECT_EQ(SSSresult, errNoChannelFree);
    // Once a has stopped its slot counts as free.
    stopSample(a, 0);
    startSample(b, 255, 128, NOLOOP);
    EXPECT_EQ(SSSresult, 0);
}

// Starting a sample while the output is off is silently dropped. Success in SSSresult therefore
// doesn't mean that a sound is playing; the record's active() tells that.
TEST_F(SoundApi, StartWithoutOutputHasNoEffectAndIsNoFailure) {
    ASSERT_TRUE(init());
    uint16_t h = load("a.wav", pcm(repeat8(0xC0, 100)));
    startSample(h, 255, 128, NOLOOP);
    EXPECT_EQ(SSSresult, 0);
    EXPECT_FALSE(VoiceRecord::at(h).active());
    EXPECT_FALSE(setVolume_Sample(h, 10, 100, STOP).failed); // idle record: no effect
    EXPECT_EQ(VoiceRecord::at(h).volFadeDir(), 0);
}

TEST_F(SoundApi, ExitWhileActiveDeactivatesAndReleasesEverything) {
    uint16_t seg = 0, before = 0, after = 0;
    // No block of 0xFFFF paragraphs can be had, so the call fails and reports the largest free
    // block instead. Comparing that size before and after shows whether memory was kept.
    DosAllocate(0xFFFF, seg, before);
    InterruptHandler vector8 = GetVector(0x08);
    ASSERT_TRUE(init());
    uint16_t a = load("a.wav", pcm(repeat8(0xC0, 5000)));
    // An 8-bit sample, a 16-bit one and a duplicate, with one of them looping, so that exit has
    // each kind of record to release while the mixer is at work.
    load("b.wav", pcm(repeat16(100, 5000), 16));
    ASSERT_FALSE(duplicate_Sample(a).failed);
    activate(22050, 0, 16, 2);
    startSample(a, 255, 128, LOOP);
    advanceMs(200);
    ASSERT_FALSE(exit_SoundSystem().failed);
    EXPECT_FALSE(drv.active);
    EXPECT_FALSE(drv.initialised);
    EXPECT_EQ(GetVector(0x08), vector8);
    DosAllocate(0xFFFF, seg, after);
    // Only the driver's one-paragraph scratch block for the DSP reset stays (once per run).
    EXPECT_EQ(after, before - 1);
}

TEST_F(SoundApi, ActivationOutOfMemoryFailsAndLeavesTheSystemInitialised) {
    ASSERT_TRUE(init());
    uint16_t seg = 0, largest = 0;
    DosAllocate(0xFFFF, seg, largest);
    // DOS hands out memory in paragraphs of 16 bytes, so the size is rounded up: 33 bytes would
    // need (33 + 15) / 16 = 3.
    const uint16_t bufferParas = static_cast<uint16_t>((mixBufferBytes(44100, 2, false, false) + 15) / 16);
    struct Case {
        uint16_t leave; // paragraphs left free
        uint16_t code;
    };
    // No room for the mixing buffer: 6. Room for it but not for the slot table: 16 (no EMS).
    for (Case c : {Case{static_cast<uint16_t>(bufferParas - 1), errNoMemoryActivate}, Case{bufferParas, errNoMemoryNoEms}}) {
        uint16_t filler = 0, dummy = 0;
        // Takes everything but c.leave paragraphs. A block costs exactly its own paragraphs here,
        // so the same number is expected back after the failed call. In the second case that means
        // the mixing buffer was obtained and then returned.
        ASSERT_EQ(DosAllocate(static_cast<uint16_t>(largest - c.leave), filler, dummy), 0);
        DrvResult r = activate_SoundSystem(44100, 1, 16, 255, 128, 128, 2);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.value, c.code) << c.leave;
        EXPECT_FALSE(drv.active);
        EXPECT_TRUE(drv.initialised);
        uint16_t after = 0;
        DosAllocate(0xFFFF, seg, after);
        EXPECT_EQ(after, c.leave) << "nothing kept of a failed activation";
        DosFree(filler);
    }
    // With the filler gone the same activation succeeds, so a failed attempt needs no exit and new
    // init.
    activate(44100, 1, 16, 2);
    EXPECT_TRUE(drv.active);
}
