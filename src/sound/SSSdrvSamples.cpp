// Sample operations: the sample list, slots, starting, fading, positioning, overlap copies
// and data shared between records.
//
// Threads: main program. Records in a slot are read by the mixing interrupt; a record is
// armed in an order that keeps it consistent (active cleared first and set last, fade
// direction cleared first and written last), and the list and slots are changed with
// interrupts off before any memory is released.
#include "sound/SSSdrvSamples.h"

#include <cstring>

#include "platform/Memory.h"
#include "platform/Ports.h"
#include "sound/SSSdrv.h"


DrvResult loadWavRecord(const char* name); // SSSdrvWav.cpp

uint16_t slotAt(uint8_t i) { return drv.slotSegment ? MemW(drv.slotSegment, static_cast<uint16_t>(2 * i)) : 0; }
void setSlot(uint8_t i, uint16_t handle) {
    if (drv.slotSegment) SetMemW(drv.slotSegment, static_cast<uint16_t>(2 * i), handle);
}

bool isSample(uint16_t handle) {
    if (handle == 0) return false;
    for (uint16_t h = drv.sampleHead; h != 0; h = VoiceRecord::at(h).next())
        if (h == handle) return VoiceRecord::at(h).hasTag("WAVE");
    return false;
}

void recomputeEffVolume(VoiceRecord v) {
    v.setEffVolume(static_cast<uint8_t>(((int824(v.volume()) + 2u) * v.volumeScale()) / 256u));
}

namespace {

void listAppend(uint16_t h) {
    VoiceRecord v = VoiceRecord::at(h);
    InterruptsOff();
    v.setPrev(drv.sampleTail);
    v.setNext(0);
    if (drv.sampleTail) VoiceRecord::at(drv.sampleTail).setNext(h);
    else drv.sampleHead = h;
    drv.sampleTail = h;
    InterruptsOn();
}

void listRemove(uint16_t h) {
    VoiceRecord v = VoiceRecord::at(h);
    InterruptsOff();
    if (v.prev()) VoiceRecord::at(v.prev()).setNext(v.next());
    else drv.sampleHead = v.next();
    if (v.next()) VoiceRecord::at(v.next()).setPrev(v.prev());
    else drv.sampleTail = v.prev();
    v.setPrev(0);
    v.setNext(0);
    InterruptsOn();
}

// Takes a record out of mixing and out of every slot that names it.
void takeOutOfMixing(uint16_t h) {
    VoiceRecord v = VoiceRecord::at(h);
    InterruptsOff();
    v.setActive(0);
    v.setRunning(0);
    for (uint8_t i = 0; i < drv.sampleChannels; ++i)
        if (slotAt(i) == h) setSlot(i, 0);
    InterruptsOn();
}

void freeData(VoiceRecord v) {
    if (v.dataInEms()) emsFree(v.dataRef() & 0x0FFF);
    else memFree(v.dataRef());
    if (v.bits() == 16 && drv.count16 > 0) --drv.count16;
}

// Releases a record that is already out of the list and out of mixing. Its data go with it
// unless another record still uses them: a sharing record left in the list takes over.
void releaseRecord(uint16_t h) {
    VoiceRecord v = VoiceRecord::at(h);
    if (!v.sharesData()) {
        uint16_t heir = 0;
        for (uint16_t o = drv.sampleHead; o != 0; o = VoiceRecord::at(o).next()) {
            VoiceRecord r = VoiceRecord::at(o);
            if (r.dataRef() == v.dataRef() && r.sharesData()) {
                heir = o;
                break;
            }
        }
        if (heir) VoiceRecord::at(heir).setSharesData(0);
        else freeData(v);
    }
    v.setTag("XXXX");
    memFree(h);
}

// The volume fade machinery shared by stop, pause, continue and setVolume.
// Runs with interrupts off, so the mixing pass sees the change whole.
void armVolume(VoiceRecord v, uint8_t volume, uint16_t time, uint8_t action) {
    v.setVolFadeDir(0);
    v.setSavedVolume(v.running() ? int824(v.volume()) : volume);
    if (time == 0) {
        if (action == actionStop) {
            v.setRunning(0);
            v.setActive(0);
            v.setVolume(0x00FFFFFFu);
        } else if (action == actionPause) {
            v.setRunning(0);
            v.setVolume(fix824(volume));
        } else {
            v.setVolume(fix824(volume));
        }
        recomputeEffVolume(v);
        return;
    }
    uint32_t target = fix824(volume), current = v.volume();
    uint32_t diff = target > current ? target - current : current - target;
    uint32_t step = diff / subTicksFor(time);
    if (step == 0) step = 1; // a fade must always arrive
    v.setVolTarget(target);
    v.setVolStep(step);
    v.setAction(action);
    v.setVolFadeDir(target > current ? 2 : 1);
}

DrvResult checkHandle(uint16_t h) {
    if (!drv.initialised) return DrvResult::fail(errNotInitialized);
    if (!isSample(h)) return DrvResult::fail(errIllegalHandle);
    return DrvResult::ok();
}

} // namespace

void releaseFinishedOverlaps() {
    InterruptsOff();
    for (uint8_t i = 0; i < drv.sampleChannels; ++i) {
        uint16_t h = slotAt(i);
        if (h && !VoiceRecord::at(h).active()) setSlot(i, 0);
    }
    InterruptsOn();
    for (uint16_t h = drv.sampleHead; h != 0;) {
        VoiceRecord v = VoiceRecord::at(h);
        uint16_t next = v.next();
        if (v.autoRelease() && !v.active()) {
            listRemove(h);
            takeOutOfMixing(h); // it may have ended after its slot was looked at above
            releaseRecord(h);
        }
        h = next;
    }
}

void unloadAllSamples() {
    while (drv.sampleHead != 0) unload_Sample(drv.sampleHead);
}

DrvResult load_Sample(const char* name) {
    if (!drv.initialised) return DrvResult::fail(errNotInitialized);
    if (drv.active) return DrvResult::fail(errLoadWhileActive);
    DrvResult r = loadWavRecord(name);
    if (r.failed) return r;
    uint16_t h = static_cast<uint16_t>(r.value);
    if (VoiceRecord::at(h).bits() == 16) ++drv.count16;
    listAppend(h);
    return DrvResult::ok(h);
}

DrvResult duplicate_Sample(uint16_t handle) {
    if (DrvResult c = checkHandle(handle); c.failed) return c;
    DrvResult r = memAllocate(VoiceRecord::wavRecordBytes);
    if (r.failed) return r;
    uint16_t h = static_cast<uint16_t>(r.value);
    std::memcpy(RealPtr(h, 0), RealPtr(handle, 0), VoiceRecord::wavRecordBytes);
    VoiceRecord v = VoiceRecord::at(h);
    // A new record starts idle and is nobody's overlap copy.
    v.setActive(0);
    v.setRunning(0);
    v.setVolFadeDir(0);
    v.setPanFadeDir(0);
    v.setAutoRelease(0);
    v.setSharesData(1);
    listAppend(h);
    return DrvResult::ok(h);
}

DrvResult unload_Sample(uint16_t handle) {
    if (!drv.initialised) return DrvResult::fail(errNotInitialized);
    if (drv.sampleHead == 0 || !isSample(handle)) return DrvResult::fail(errIllegalHandle);
    listRemove(handle);
    takeOutOfMixing(handle);
    releaseRecord(handle);
    return DrvResult::ok();
}

DrvResult start_Sample(uint16_t handle, uint8_t volume, uint8_t panning, uint8_t loop) {
    if (DrvResult c = checkHandle(handle); c.failed) return c;
    VoiceRecord v = VoiceRecord::at(handle);
    v.setActive(0);
    // Without output there is no slot table: the start has no effect until activation.
    if (!drv.active || drv.slotSegment == 0) return DrvResult::ok();
    int slot = -1;
    for (uint8_t i = 0; i < drv.sampleChannels; ++i) {
        uint16_t s = slotAt(i);
        if (s == 0 || !VoiceRecord::at(s).active()) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return DrvResult::fail(errNoChannelFree);
    // A restart may land in an earlier slot than the one the record still stands in: that
    // old slot is emptied, or the pass would mix the record twice.
    InterruptsOff();
    for (uint8_t i = 0; i < drv.sampleChannels; ++i)
        if (i != slot && slotAt(i) == handle) setSlot(i, 0);
    setSlot(static_cast<uint8_t>(slot), handle);
    InterruptsOn();
    if (v.rewindOnStart()) {
        v.setPosInt(0);
        v.setPosFrac(0);
    }
    v.setRewindOnStart(1);
    selectMixRoutine(v);
    uint32_t step = drv.outputRate ? static_cast<uint32_t>((static_cast<uint64_t>(v.rate()) * 65536) / drv.outputRate) : 0;
    voiceSetStep(v, step);
    v.setVolume(fix824(volume));
    v.setVolumeScale(64);
    recomputeEffVolume(v);
    v.setPanning(fix824(static_cast<uint8_t>((panning + 2) / 4)));
    v.setLoop(loop);
    v.setVolFadeDir(0);
    v.setPanFadeDir(0);
    v.setAction(actionPlay);
    v.setRunning(1);
    v.setActive(1);
    return DrvResult::ok();
}

DrvResult startOverlap_Sample(uint16_t handle, uint8_t volume, uint8_t panning, uint8_t loop) {
    if (DrvResult c = checkHandle(handle); c.failed) return c;
    releaseFinishedOverlaps();
    if (!VoiceRecord::at(handle).active()) return start_Sample(handle, volume, panning, loop);
    DrvResult d = duplicate_Sample(handle);
    if (d.failed) return d;
    uint16_t copy = static_cast<uint16_t>(d.value);
    VoiceRecord::at(copy).setAutoRelease(1);
    VoiceRecord::at(copy).setRewindOnStart(1);
    DrvResult r = start_Sample(copy, volume, panning, loop);
    if (r.failed) { // no slot: the copy would never play
        listRemove(copy);
        releaseRecord(copy);
    }
    return r;
}

DrvResult setVolume_Sample(uint16_t handle, uint8_t volume, uint16_t time, uint8_t action) {
    if (DrvResult c = checkHandle(handle); c.failed) return c;
    VoiceRecord v = VoiceRecord::at(handle);
    if (!v.active()) return DrvResult::ok();
    InterruptsOff();
    armVolume(v, volume, time, action);
    InterruptsOn();
    return DrvResult::ok();
}

DrvResult stop_Sample(uint16_t handle, uint16_t time) {
    if (DrvResult c = checkHandle(handle); c.failed) return c;
    VoiceRecord v = VoiceRecord::at(handle);
    // A paused record is not stepped by the mixing pass, so a fade would never arrive:
    // it stops at once.
    if (v.active()) return setVolume_Sample(handle, 0, v.running() ? time : 0, actionStop);
    return DrvResult::ok();
}

DrvResult pause_Sample(uint16_t handle, uint16_t time) {
    if (DrvResult c = checkHandle(handle); c.failed) return c;
    VoiceRecord v = VoiceRecord::at(handle);
    if (v.active() && v.running()) return setVolume_Sample(handle, 0, time, actionPause);
    return DrvResult::ok();
}

DrvResult continue_Sample(uint16_t handle, uint16_t time) {
    if (DrvResult c = checkHandle(handle); c.failed) return c;
    VoiceRecord v = VoiceRecord::at(handle);
    if (v.active() && !v.running()) {
        InterruptsOff();
        armVolume(v, v.savedVolume(), time, actionPlay);
        v.setRewindOnStart(1);
        v.setRunning(1);
        InterruptsOn();
    }
    return DrvResult::ok();
}

DrvResult setPanning_Sample(uint16_t handle, uint8_t panning, uint16_t time) {
    if (DrvResult c = checkHandle(handle); c.failed) return c;
    VoiceRecord v = VoiceRecord::at(handle);
    if (!v.active()) return DrvResult::ok();
    InterruptsOff();
    v.setPanFadeDir(0);
    uint32_t target = fix824(static_cast<uint8_t>((panning + 2) / 4));
    if (time == 0) {
        v.setPanning(target);
        InterruptsOn();
        return DrvResult::ok();
    }
    uint32_t current = v.panning();
    uint32_t diff = target > current ? target - current : current - target;
    uint32_t step = diff / subTicksFor(time);
    if (step == 0) step = 1;
    v.setPanTarget(target);
    v.setPanStep(step);
    v.setPanFadeDir(target > current ? 2 : 1);
    InterruptsOn();
    return DrvResult::ok();
}

DrvResult setPosition_Sample(uint16_t handle, int32_t position) {
    if (DrvResult c = checkHandle(handle); c.failed) return c;
    VoiceRecord v = VoiceRecord::at(handle);
    uint32_t frames = static_cast<uint32_t>(position) >> (v.shift() & 31);
    if (frames >= v.length()) return DrvResult::fail(errOffsetOutOfRange);
    InterruptsOff();
    v.setPosInt(frames);
    v.setPosFrac(0);
    InterruptsOn();
    if (!v.active()) v.setRewindOnStart(0);
    return DrvResult::ok();
}

DrvResult getPosition_Sample(uint16_t handle) {
    if (DrvResult c = checkHandle(handle); c.failed) return c;
    VoiceRecord v = VoiceRecord::at(handle);
    return DrvResult::ok(v.posInt() << (v.shift() & 31));
}
