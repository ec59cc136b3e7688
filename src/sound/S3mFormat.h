#pragma once
// Pure pieces of the S3M song: the file's header fields, pattern unpacking into fixed
// 5-byte cells, the order rewrite and channel panning, and the pitch and wave tables of
// the playback engine. No memory, files or hardware here, so all of it is testable alone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace s3m {

// Table limits of the song in memory.
constexpr std::size_t kMaxOrders = 256;
constexpr std::size_t kMaxInstruments = 99;
constexpr std::size_t kMaxPatterns = 100;
constexpr std::size_t kPackedBufferBytes = 10240;
constexpr std::size_t kMaxChannels = 32;
constexpr std::size_t kCellBytes = 5;
constexpr std::size_t kRows = 64;
constexpr std::size_t kHeaderBytes = 96;
constexpr std::size_t kInstrumentHeaderBytes = 80;

constexpr uint8_t kOrderMarker = 0xFE;
constexpr uint8_t kOrderEnd = 0xFF;
constexpr uint8_t kOrderNoPattern = 0xFD;
constexpr uint8_t kNoteOff = 0xFE;
constexpr uint8_t kNoNote = 0xFF;

// Command numbers (A = 1 .. Z = 26).
enum : uint8_t {
    cmdA = 1, cmdB, cmdC, cmdD, cmdE, cmdF, cmdG, cmdH, cmdI, cmdJ, cmdK, cmdL, cmdM,
    cmdN, cmdO, cmdP, cmdQ, cmdR, cmdS, cmdT, cmdU, cmdV, cmdW
};

// Header fields the loader reads (offsets in the file).
struct S3mHeader {
    uint16_t ordNum = 0;       // 0x20
    uint16_t insNum = 0;       // 0x22
    uint16_t patNum = 0;       // 0x24
    uint8_t globalVolume = 0;  // 0x30
    uint8_t initialSpeed = 0;  // 0x31
    uint8_t initialTempo = 0;  // 0x32
    uint8_t masterVolume = 0;  // 0x33: bit 7 stereo, bits 0..6 amplification
    uint8_t defaultPan = 0;    // 0x35: 0xFC = pan bytes follow
    std::array<uint8_t, 32> channelSettings{}; // 0x40
};

// False when the identification "SCRM" is missing.
bool parseHeader(std::span<const uint8_t, kHeaderBytes> raw, S3mHeader& out);

// Highest enabled channel index + 1 (0..32).
uint8_t channelCountOf(const std::array<uint8_t, 32>& settings);

extern const std::array<uint8_t, 16> panTable;

// Pan of every channel (0..64) from the header and the optional pan bytes.
std::array<uint8_t, 32> channelPans(const S3mHeader& h, const std::array<uint8_t, 32>* panBytes);

// Replaces orders that name no stored pattern by 0xFD; returns orderCount (index of the
// first 0xFF, or the number of orders scanned when none is there).
uint16_t rewriteOrders(std::span<uint8_t> orders, uint16_t ordNum, uint16_t patNum,
                       const bool* patternStored);

// Unpacks packed rows into 64 rows × channels cells. Data that runs out ends the pattern
// (the remaining rows stay empty); an entry for a column before the current write column
// is dropped, so the write position never moves back.
void unpackPattern(std::span<const uint8_t> packed, uint8_t channels, uint8_t* cells);

// Pitch.
extern const std::array<uint16_t, 12> periodTable;
extern const std::array<uint8_t, 32> sineTable;
extern const std::array<int16_t, 16> retrigTable;
extern const std::array<uint16_t, 16> finetuneTable;

// period(note, c2spd); semitones 12..15 (not produced by trackers) count as the first
// semitones of the next octave.
uint32_t periodOf(uint8_t note, uint16_t c2spd);
// Arpeggio note: lastNote raised by t semitones, carried into the next octave.
uint8_t arpeggioNote(uint8_t lastNote, uint8_t t);
// Period offset of a vibrato wave before the shift of fine vibrato; r is the random byte.
int32_t vibratoDelta(uint8_t wave, uint8_t pos, uint8_t depth, uint8_t r);
// Volume offset of a tremolo wave.
int32_t tremoloDelta(uint8_t wave, uint8_t pos, uint8_t depth, uint8_t r);
// Volume after a retrigger with the high nibble x of the info in memory.
uint8_t retrigVolume(uint8_t x, uint8_t volume);

} // namespace s3m
