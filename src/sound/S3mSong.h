#pragma once
// The S3M song in memory (one at a time) and its loader. The loader reads the file through
// DOS into DOS memory and EMS; patterns are unpacked into 5-byte cells so that the engine
// addresses row r of a pattern as offset + r * rowBytes, channel c at + 5c.
//
// Threads: loadSong and releaseSong run in the main program while the song is not being
// played; the playback engine (S3mPlayer.h) only reads this state.
#include <array>
#include <cstdint>

#include "sound/S3mFormat.h"

namespace s3m {

struct PatternRef {
    uint16_t offset = 0;
    uint16_t dataRef = 0; // segment, or 0xF000 | EMS handle; 0 = not stored
};

struct Song {
    S3mHeader header;                  // counts already cut to the table limits
    std::array<uint8_t, kMaxOrders + 1> orderList{}; // orderList[orderCount] is always 0xFF
    uint16_t orderCount = 0;
    uint8_t channelCount = 0;
    uint16_t rowBytes = 0;
    uint16_t patternBytes = 0;
    bool songStereo = false;
    std::array<uint8_t, 32> channelPan{};
    std::array<PatternRef, kMaxPatterns> patternRefs{};
    std::array<uint16_t, kMaxInstruments> instruments{}; // record segments, 0 = none
    std::array<uint16_t, kMaxChannels> channels{};       // channelCount record segments
};

extern Song song;

// Reads the file; 0 on success, else 12, 14, 15, 16 or 23. A failed load leaves nothing
// allocated and the song empty.
uint16_t loadSong(const char* name);
// Releases everything the song holds (instrument data and records from the last one,
// patterns from the last one, channel records); safe on an empty song.
void releaseSong();

// The cells of row `row` of a stored pattern (maps its EMS page first).
const uint8_t* patternRow(const PatternRef& ref, uint8_t row);

} // namespace s3m
