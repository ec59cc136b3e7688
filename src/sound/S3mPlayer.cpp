// The S3M playback engine. Everything here runs in the mixing pass (timer interrupt, CPU
// lock held) except prepareStart, which the main program calls before the song starts.
#include "sound/S3mPlayer.h"

#include <algorithm>

#include "sound/S3mFormat.h"
#include "sound/S3mSong.h"
#include "sound/SSSdrv.h"

namespace s3m {

// prepareStart resets this state but leaves orderIdx, row, songVolume and loopSong alone; songTick
// moves it on.
PlayState play;
std::array<ChannelState, 32> chans;
// Order from bit 8 up, row in the low byte: order 3, row 16 is 0x310. Order 0xFFFF means that the
// song has ended.
std::atomic<uint32_t> reportedPosition{0};
// 256 flags, one bit for each info value of command W.
std::array<std::atomic<uint8_t>, 32> syncFlags{};
// Asked before a row is played; a false result ends the song.
RowWatch rowWatch = nullptr;
VoiceWatch voiceWatch = nullptr;
SongFade songFade;
uint8_t savedSongVolume = 0;

namespace {

// The random source of the tick being processed (vibrato and tremolo wave 3).
RandomByte tickRandom = nullptr;

VoiceRecord channelRecord(unsigned ch) { return VoiceRecord::at(song.channels[ch]); }

void recomputeEffVolume(VoiceRecord v) {
    // Must be redone whenever either factor changes. With both at 64 the result is 66 * 64 >> 8 =
    // 16.
    v.setEffVolume(static_cast<uint8_t>(((int824(v.volume()) + 2u) * v.chanVolume()) >> 8));
}

void setChanVolume(VoiceRecord v, int volume) {
    v.setChanVolume(static_cast<uint8_t>(std::clamp(volume, 0, 64)));
    recomputeEffVolume(v);
}

void report(uint16_t order, uint8_t row) {
    // Both parts go into one word, so a reader never pairs the order of one row with the row
    // number of another.
    reportedPosition.store((uint32_t{order} << 8) | row, std::memory_order_release);
}

// An index past the list, such as the 0xFFFF left by a step back from order 0, reads as the end
// mark, which also stops the loops that skip markers.
uint8_t orderAt(uint16_t idx) { return idx < song.orderList.size() ? song.orderList[idx] : kOrderEnd; }

void setPitchFromPeriod(VoiceRecord v, int64_t period) {
    setChannelPeriod(v, period <= 0 ? 1u : static_cast<uint32_t>(std::min<int64_t>(period, 0xFFFFFFFF)));
}

// ---- tick helpers ----

void vibrato(unsigned ch, unsigned shift) {
    ChannelState& c = chans[ch];
    const uint8_t depth = c.vibParams & 15;
    const uint8_t speed = c.vibParams >> 4;
    int32_t delta = vibratoDelta(c.waveforms & 3, c.vibPos, depth, (c.waveforms & 3) == 3 ? tickRandom() : 0);
    delta >>= shift;
    // c.period itself is not changed, so the swing stays centred on it and processCell can restore
    // the plain pitch.
    setPitchFromPeriod(channelRecord(ch), int64_t{c.period} + delta);
    // The position wraps at 256: speed 8 moves it by 32 a tick, a full cycle in 8 ticks.
    c.vibPos = static_cast<uint8_t>(c.vibPos + 4 * speed);
}

void vibratoWithInfo(unsigned ch, unsigned shift) {
    ChannelState& c = chans[ch];
    // The info is taken over once and then cleared, so later ticks just go on. A speed nibble of 0
    // keeps the old speed, while the depth is taken as it is: 0x84 in vibParams and info 0x06 give
    // 0x86.
    if (c.info != 0) {
        uint8_t speed = c.info >> 4;
        if (speed == 0) speed = c.vibParams >> 4;
        c.vibParams = static_cast<uint8_t>((speed << 4) | (c.info & 15));
        c.info = 0;
    }
    vibrato(ch, shift);
}

void tremolo(unsigned ch) {
    ChannelState& c = chans[ch];
    const uint8_t wave = (c.waveforms >> 4) & 3;
    const int32_t delta = tremoloDelta(wave, c.tremPos, c.infoMemory & 15, wave == 3 ? tickRandom() : 0);
    // A base volume of 0..64 plus a delta of -30..30 fits a signed byte, so a sum below 0 shows as
    // negative and becomes 0. Starting from baseVolume on each tick keeps the offsets from adding
    // up.
    const auto sum = static_cast<int8_t>(static_cast<uint8_t>(c.baseVolume + delta));
    setChanVolume(channelRecord(ch), sum < 0 ? 0 : std::min<int>(sum, 64));
    c.tremPos = static_cast<uint8_t>(c.tremPos + 4 * (c.infoMemory >> 4));
}

void tremor(unsigned ch) {
    ChannelState& c = chans[ch];
    VoiceRecord v = channelRecord(ch);
    // The channel volume tells the phase: while it is not 0 the high nibble of tremorCount counts
    // down, otherwise the low one. With info 0x31 the count goes 0x31, 0x21, 0x11, 0x01 and the
    // fourth call mutes; the second call after that restores baseVolume.
    if (v.chanVolume() != 0) {
        const bool wraps = c.tremorCount < 0x10;
        c.tremorCount = static_cast<uint8_t>(c.tremorCount - 0x10);
        if (!wraps) return;
        c.tremorCount = c.info;
        setChanVolume(v, 0);
    } else {
        const uint8_t old = c.tremorCount;
        c.tremorCount = static_cast<uint8_t>(c.tremorCount - 1);
        if ((old & 15) != 0) return;
        c.tremorCount = c.info;
        setChanVolume(v, c.baseVolume);
    }
}

void arpeggio(unsigned ch) {
    ChannelState& c = chans[ch];
    // With speed 6 and infoMemory 0x47, the five ticks after the row use the offsets 4, 7, 0, 4
    // and 7.
    const unsigned elapsed = static_cast<uint8_t>(play.speed - play.tickCountdown);
    const unsigned k = elapsed % 3;
    const uint8_t t = k == 0 ? 0 : (k == 1 ? c.infoMemory >> 4 : c.infoMemory & 15);
    VoiceRecord v = channelRecord(ch);
    setChannelPeriod(v, periodOf(arpeggioNote(c.lastNote, t), v.c2spd()));
}

void volumeSlideRow(unsigned ch) {
    const uint8_t mem = chans[ch].infoMemory;
    const uint8_t x = mem >> 4, y = mem & 15;
    VoiceRecord v = channelRecord(ch);
    // Fine slides: 0xF2 lowers by 2 and 0x3F raises by 3. 0xFF meets this first test and lowers by
    // 15.
    if (mem > 0xF0) {
        setChanVolume(v, v.chanVolume() - y);
    } else if (y == 0xF && x > 0) {
        setChanVolume(v, v.chanVolume() + x);
    }
}

void volumeSlideTick(unsigned ch) {
    const uint8_t mem = chans[ch].infoMemory;
    const uint8_t x = mem >> 4, y = mem & 15;
    VoiceRecord v = channelRecord(ch);
    // Tested first, so 0xF0 is an ordinary slide up by 15 per tick and not a fine one.
    if (y == 0) {
        setChanVolume(v, v.chanVolume() + x);
    } else if (mem > 0xF0 || (y == 0xF && x > 0)) {
        // fine slides act on the row only
    } else {
        setChanVolume(v, v.chanVolume() - y);
    }
}

void portaTick(unsigned ch) {
    ChannelState& c = chans[ch];
    const uint32_t amount = 4u * c.portaSpeed;
    if (c.period < c.portaTarget) {
        // Comparing the distance first keeps the period from overshooting the target: speed 10
        // from 1712 down to 1616 goes 1672, 1632, 1616.
        c.period = (c.portaTarget - c.period > amount) ? c.period + amount : c.portaTarget;
    } else if (c.period > c.portaTarget) {
        c.period = (c.period - c.portaTarget > amount) ? c.period - amount : c.portaTarget;
    }
    setChannelPeriod(channelRecord(ch), c.period);
}

// A step that would overflow or go below 0 is dropped whole and the period stays as it was.
void slidePeriod(unsigned ch, uint32_t amount, bool down) {
    ChannelState& c = chans[ch];
    if (down) {
        // E: a longer period is a lower pitch
        if (c.period <= 0xFFFFFFFFu - amount) c.period += amount;
    } else if (amount <= c.period) {
        c.period -= amount;
    }
}

void portaRow(unsigned ch, bool down) {
    const uint8_t mem = chans[ch].infoMemory;
    // 0xF5 slides by 20 and 0xE5 by 5, once on the row; values below 0xE0 are left to
    // portaSlideTick.
    if (mem >= 0xF0) {
        slidePeriod(ch, 4u * (mem & 15), down);
    } else if (mem >= 0xE0) {
        slidePeriod(ch, mem & 15u, down);
    }
    setChannelPeriod(channelRecord(ch), chans[ch].period);
}

void portaSlideTick(unsigned ch, bool down) {
    const uint8_t mem = chans[ch].infoMemory;
    if (mem >= 0xE0) return;
    slidePeriod(ch, 4u * mem, down);
    setChannelPeriod(channelRecord(ch), chans[ch].period);
}

void retrigger(unsigned ch) {
    ChannelState& c = chans[ch];
    c.retrigCount = static_cast<uint8_t>(c.retrigCount - 1);
    if (c.retrigCount != 0) return;
    // The low nibble is the gap in ticks between restarts; rowEffect loads it on the row.
    c.retrigCount = c.infoMemory & 15;
    VoiceRecord v = channelRecord(ch);
    v.setPosInt(0);
    v.setPosFrac(0);
    setChanVolume(v, retrigVolume(c.infoMemory >> 4, v.chanVolume()));
}

void patternLoop(unsigned ch) {
    const uint8_t y = chans[ch].infoMemory & 15;
    if (y == 0) {
        play.loopRow = play.row;
        return;
    }
    // With y = 2 the counter is set to 3: two passes jump back, and the third brings it to 0 and
    // goes on, so the section plays three times.
    if (play.loopCount == 0) play.loopCount = static_cast<uint8_t>(y + 1);
    if (--play.loopCount == 0) return;
    int r = play.loopRow;
    // No loop start has been set since prepareStart, so the current row repeats itself.
    if (play.loopRow == 0xFF) {
        r = play.row;
        play.loopRow = play.row;
    }
    // songTick adds 1 to the row, so the row before the target is stored. For row 0 that is 0xFF
    // with the order stepped back, since songTick also moves to the next order when it reaches row
    // 0.
    r -= 1;
    if (r < 0) {
        play.orderIdx = static_cast<uint16_t>(play.orderIdx - 1);
        play.row = 0xFF;
    } else {
        play.row = static_cast<uint8_t>(r);
    }
}

void specialRow(unsigned ch) {
    ChannelState& c = chans[ch];
    const uint8_t x = c.infoMemory >> 4, y = c.infoMemory & 15;
    VoiceRecord v = channelRecord(ch);
    switch (x) {
    case 0x2: v.setC2spd(finetuneTable[y]); break;
    case 0x3:
        c.waveforms = static_cast<uint8_t>((c.waveforms & 0xF0) | y);
        if ((y & 4) == 0) c.vibPos = 0;
        break;
    case 0x4:
        c.waveforms = static_cast<uint8_t>((c.waveforms & 0x0F) | (y << 4));
        if ((y & 4) == 0) c.tremPos = 0;
        break;
    case 0x8:
        if (song.songStereo) v.setPanning(fix824(panTable[y]));
        break;
    case 0xB: patternLoop(ch); break;
    case 0xE:
        // A delay already set stands; a further one in the same row is ignored.
        if (play.patternDelay == 0) play.patternDelay = y;
        break;
    default: break;
    }
}

void rowEffect(unsigned ch) {
    ChannelState& c = chans[ch];
    VoiceRecord v = channelRecord(ch);
    switch (c.command) {
    case cmdA:
        if (c.info != 0) {
            play.speed = c.info;
            // songTick has already loaded the countdown with the old speed, so it is replaced as
            // well. Info 0 is ignored, since a countdown of 0 would not reach 0 at the next
            // decrement.
            play.tickCountdown = c.info;
        }
        break;
    case cmdB: jumpToOrder(c.info); break;
    // The info holds two decimal digits: 0x32 is row 32.
    case cmdC: breakToRow(static_cast<uint8_t>((c.info >> 4) * 10 + (c.info & 15))); break;
    case cmdD: volumeSlideRow(ch); break;
    case cmdE: portaRow(ch, true); break;
    case cmdF: portaRow(ch, false); break;
    // For a G with a note, processCell keeps the old period if there is one, so the slide runs
    // from there to the note's period.
    case cmdG: c.portaTarget = periodOf(c.lastNote, v.c2spd()); break;
    case cmdI: tremor(ch); break;
    case cmdL:
        volumeSlideRow(ch);
        c.portaTarget = periodOf(c.lastNote, v.c2spd());
        break;
    case cmdO:
        // The info counts blocks of 256 frames; a start at or past the sample's end stops the
        // voice instead.
        if (uint32_t{c.info} * 256 < v.length()) {
            v.setPosInt(uint32_t{c.info} * 256);
            v.setPosFrac(0);
        } else {
            v.setRunning(0);
            v.setActive(0);
        }
        break;
    case cmdQ:
        c.retrigCount = c.infoMemory & 15;
        v.setPosInt(0);
        v.setPosFrac(0);
        break;
    case cmdS: specialRow(ch); break;
    case cmdT:
        if (c.info > 32 && c.info != play.tempo) {
            play.tempo = c.info;
            setChunkFromTempo(play.tempo);
        }
        break;
    case cmdV:
        play.globalVolume = std::min<uint8_t>(c.info, 64);
        applySongVolume();
        break;
    // 0x2B sets bit 3 of syncFlags[5]; fetch_or leaves the other bits as they are.
    case cmdW: syncFlags[c.info >> 3].fetch_or(static_cast<uint8_t>(1u << (c.info & 7))); break;
    default: break;
    }
}

void tickEffect(unsigned ch) {
    ChannelState& c = chans[ch];
    switch (c.command) {
    case cmdD: volumeSlideTick(ch); break;
    case cmdE: portaSlideTick(ch, true); break;
    case cmdF: portaSlideTick(ch, false); break;
    case cmdG:
        if (c.info != 0) {
            c.portaSpeed = c.info;
            c.info = 0;
        }
        portaTick(ch);
        break;
    case cmdH: vibratoWithInfo(ch, 0); break;
    case cmdI: tremor(ch); break;
    case cmdJ: arpeggio(ch); break;
    case cmdK:
        volumeSlideTick(ch);
        // The info belongs to the volume slide, so the vibrato goes on with its stored parameters.
        vibrato(ch, 0);
        break;
    case cmdL:
        volumeSlideTick(ch);
        portaTick(ch);
        break;
    case cmdQ: retrigger(ch); break;
    case cmdR: tremolo(ch); break;
    case cmdU: vibratoWithInfo(ch, 2); break;
    default: break;
    }
}

// Applies one cell in the order instrument, note, volume, effect, because later steps read what
// earlier ones set: the note's period uses the instrument's c2spd, and the effect uses lastNote
// and the updated info memory. songTick calls it on the row, tickEffects for a delayed cell.
void processCell(unsigned ch) {
    ChannelState& c = chans[ch];
    VoiceRecord v = channelRecord(ch);
    const uint8_t note = c.cell[0], ins = c.cell[1], vol = c.cell[2], command = c.cell[3], info = c.cell[4];
    const bool instrumentGiven = ins >= 1 && ins <= song.header.insNum && song.instruments[ins - 1] != 0;
    const bool noteGiven = note != kNoNote;

    if (instrumentGiven) {
        const VoiceRecord src = VoiceRecord::at(song.instruments[ins - 1]);
        // Only the bytes before offActive are copied as a block; beyond them the channel takes
        // over just the fields set next.
        std::copy_n(src.bytes(), VoiceRecord::offActive, v.bytes());
        v.setDefaultVolume(src.defaultVolume());
        v.setChanVolume(src.chanVolume());
        v.setC2spd(src.c2spd());
        v.setActive(1);
        if (noteGiven) v.setRunning(1);
    }
    if (noteGiven) {
        if (note == kNoteOff) {
            v.setRunning(0);
            v.setActive(0);
        } else {
            c.lastNote = note;
            c.vibPos = 0;
            c.tremPos = 0;
            // A slide to a note must not restart the sample, so position and period are kept and
            // rowEffect derives the target from lastNote. Without a period to slide from, the note
            // starts normally.
            if (!((command == cmdG || command == cmdL) && c.period != 0)) {
                v.setPosInt(0);
                v.setPosFrac(0);
                c.period = c.portaTarget = periodOf(note, v.c2spd());
                setChannelPeriod(v, c.period);
                v.setRunning(1);
            }
        }
    } else {
        // c.command still holds the previous cell's command here and must not be overwritten
        // before this test. A pitch that the ended effect left off-centre goes back to c.period.
        const uint8_t prev = c.command;
        if (prev == cmdJ || (prev != command && (prev == cmdH || prev == cmdK || prev == cmdU || prev == cmdR))) {
            setChannelPeriod(v, c.period);
            v.setRunning(1);
        }
    }
    if (vol != 0xFF || instrumentGiven) {
        const uint8_t value = vol != 0xFF ? vol : v.defaultVolume();
        v.setChanVolume(std::min<uint8_t>(value, 64));
        // tremolo and tremor work from this volume; slides change only the channel volume and do
        // not move it.
        c.baseVolume = v.chanVolume();
        recomputeEffVolume(v);
    }
    c.command = command;
    c.info = info;
    // One memory serves all commands, and info 0 leaves it as it is; an empty cell, 0xFF with
    // 0xFF, must not overwrite it.
    if (!(command == 0xFF && info == 0xFF) && info != 0) c.infoMemory = info;
    rowEffect(ch);
}

void tickEffects() {
    for (unsigned ch = 0; ch < song.channelCount; ++ch) {
        ChannelState& c = chans[ch];
        tickEffect(ch);
        if (c.cell[3] != cmdS) continue;
        // Ticks since the row: with speed 6 and the countdown at 3 it is 3, the tick on which an S
        // command with info 0xD3 plays its cell.
        const uint8_t elapsed = static_cast<uint8_t>(play.speed - play.tickCountdown);
        // A delayed cell is not processed yet, so the info memory may still hold an
        // earlier Cx: that cut applies on the ticks before the delayed note.
        if ((c.cell[4] >> 4) == 0xD && (c.cell[4] & 15) == elapsed) {
            processCell(ch);
        } else if ((c.infoMemory >> 4) == 0xC && (c.infoMemory & 15) == elapsed) {
            VoiceRecord v = channelRecord(ch);
            v.setRunning(0);
            v.setActive(0);
        }
    }
}

void endSong() {
    drv.songEndRingBytes.store(drv.ringBytesWritten.load(std::memory_order_relaxed));
    drv.songStarted.store(false);
    drv.songRunning.store(false);
    report(0xFFFF, static_cast<uint8_t>(reportedPosition.load() & 0xFF));
    setChunkFromTempo(255);
}

} // namespace

void setChannelPeriod(VoiceRecord v, uint32_t period) {
    // A longer period gives a smaller step; 0 is taken as 1 to avoid a division by zero.
    voiceSetStep(v, play.stepConst / (period == 0 ? 1u : period));
}

void applySongVolume() {
    const unsigned vs = (int824(play.songVolume) * unsigned{play.globalVolume}) / 64;
    for (unsigned ch = 0; ch < song.channelCount; ++ch) {
        VoiceRecord v = channelRecord(ch);
        v.setVolume(fix824(static_cast<uint8_t>(vs)));
        recomputeEffVolume(v);
    }
}

void prepareStart() {
    for (std::size_t i = kMaxInstruments; i-- > 0;) {
        // processCell copies from the instrument records during playback, so they have to be ready
        // before the first row.
        if (song.instruments[i]) selectMixRoutine(VoiceRecord::at(song.instruments[i]));
    }
    for (unsigned ch = 0; ch < song.channelCount; ++ch) {
        VoiceRecord v = channelRecord(ch);
        v.setActive(0);
        v.setRunning(0);
        v.setPanning(fix824(song.channelPan[ch]));
        v.setC2spd(8363);
    }
    for (ChannelState& c : chans) {
        c.vibParams = c.vibPos = c.tremPos = c.waveforms = c.tremorCount = c.infoMemory = c.command = 0;
        c.period = 0;
    }
    for (auto& f : syncFlags) f.store(0);
    songFade.dir.store(0);
    play.patternDelay = 0;
    play.loopCount = 0;
    play.loopRow = 0xFF;
    play.globalVolume = std::min<uint8_t>(song.header.globalVolume, 64);
    play.tempo = song.header.initialTempo;
    play.speed = song.header.initialSpeed;
    // The first songTick counts this down to 0 and plays a row at once; subTicksLeft does the same
    // for the first mixing pass.
    play.tickCountdown = 1;
    applySongVolume();
    // The product needs 64 bits. At 44100 Hz the result is 21276249, and period 1712 then gives a
    // step of 12427, about 0.19 * 65536.
    play.stepConst = drv.outputRate == 0 ? 0 : static_cast<uint32_t>(14317056ull * 65536ull / drv.outputRate);
    setChunkFromTempo(play.tempo);
    play.subTicksLeft = 1;
}

void jumpToOrder(uint8_t order) {
    const uint16_t o = order >= song.orderCount ? 0 : order;
    // One before the target, as songTick moves on from row 0xFF; for order 0 the 0xFFFF wraps back
    // to 0.
    play.orderIdx = static_cast<uint16_t>(o - 1);
    play.row = 0xFF;
}

void breakToRow(uint8_t row) {
    // After a B in an earlier channel of the same row this starts from the order before its
    // target, so B with 0x05 and C with 0x16 lead to order 5, row 16.
    play.orderIdx = static_cast<uint16_t>(play.orderIdx + 1);
    while (orderAt(play.orderIdx) == kOrderMarker) play.orderIdx = static_cast<uint16_t>(play.orderIdx + 1);
    // A break out of the last order wraps to order 0 only in a looping song; otherwise it
    // stays on the end mark, so that the next row ends the song as the end of the list does.
    if (play.orderIdx >= song.orderCount) play.orderIdx = play.loopSong ? 0 : song.orderCount;
    const int r = int{row} - 1;
    if (r < 0) {
        play.orderIdx = static_cast<uint16_t>(play.orderIdx - 1);
        play.row = 0xFF;
    } else {
        // The limit of 62 makes 63 the last row a break can reach, since songTick adds 1.
        play.row = static_cast<uint8_t>(std::min(r, 62));
    }
}

void songTick(RandomByte randomByte) {
    tickRandom = randomByte;
    if (--play.tickCountdown != 0) {
        tickEffects();
        return;
    }
    play.tickCountdown = play.speed;
    // The row is held for another full set of ticks, with tick effects but without reading the
    // cells again.
    if (play.patternDelay > 0) {
        --play.patternDelay;
        tickEffects();
        return;
    }
    // The mask takes both 63 + 1 and 0xFF + 1 to row 0, and reaching row 0 means the next order.
    play.row = static_cast<uint8_t>((play.row + 1) & 63);
    if (play.row == 0) play.orderIdx = static_cast<uint16_t>(play.orderIdx + 1);

    uint8_t o = orderAt(play.orderIdx);
    while (o == kOrderMarker) o = orderAt(++play.orderIdx);
    if (o == kOrderEnd) {
        // An end mark at order 0 leaves nothing to play, so even a looping song ends here.
        if (play.orderIdx == 0 || !play.loopSong) {
            endSong();
            return;
        }
        play.orderIdx = 0;
        o = orderAt(0);
        while (o == kOrderMarker) o = orderAt(++play.orderIdx);
        if (o == kOrderEnd) {
            endSong();
            return;
        }
    }
    if (rowWatch != nullptr && !rowWatch(play.orderIdx, play.row, play.loopRow, play.loopCount)) {
        endSong();
        return;
    }
    if (o == kOrderNoPattern || o >= kMaxPatterns || song.patternRefs[o].dataRef == 0) {
        report(play.orderIdx, play.row);
        return;
    }
    const uint8_t* cells = patternRow(song.patternRefs[o], play.row);
    // Saved now, as B, C and pattern loop effects in the cells below move play.row and
    // play.orderIdx.
    const uint8_t row = play.row;
    const uint16_t order = play.orderIdx;
    for (unsigned ch = 0; ch < song.channelCount; ++ch) {
        if (song.header.channelSettings[ch] & 0x80) continue;
        ChannelState& c = chans[ch];
        // The copy lets tickEffects read a delayed cell on a later tick without the pattern's page
        // being mapped.
        std::copy_n(cells + ch * kCellBytes, kCellBytes, c.cell.begin());
        if (!(c.cell[3] == cmdS && (c.cell[4] >> 4) == 0xD)) processCell(ch);
    }
    report(order, row);
}

void songMixPass(RandomByte randomByte) {
    if (const uint8_t dir = songFade.dir.load(); dir != 0) {
        const bool done = fadeStep(play.songVolume, songFade.target, songFade.step, dir);
        if (done) {
            play.songVolume = songFade.target;
            songFade.dir.store(0);
            // Returning here leaves the song's voices out of this pass.
            if (songFade.action == actionStop) {
                drv.songStarted.store(false);
                drv.songRunning.store(false);
                return;
            }
            if (songFade.action == actionPause) {
                drv.songRunning.store(false);
                return;
            }
        }
        applySongVolume();
    }
    if (--play.subTicksLeft == 0) {
        play.subTicksLeft = drv.subTicksPerTick.load();
        songTick(randomByte);
    }
    // Read after songTick, because a tempo change there goes through setChunkFromTempo.
    const uint16_t frames = drv.chunkFrames.load();
    for (unsigned ch = 0; ch < song.channelCount; ++ch) {
        VoiceRecord v = channelRecord(ch);
        if (!v.active() || !v.running()) continue;
        if (voiceWatch != nullptr) voiceWatch(ch, v, frames);
        mixVoice(v, frames);
    }
}

void songChunkChanged() {
    for (unsigned ch = 0; ch < song.channelCount; ++ch) voiceRecomputeAdvance(channelRecord(ch));
}

} // namespace s3m
