// The WAV loader of load_Sample: RIFF header, "fmt " chunk, the "data" chunk right after
// it, the sample data into EMS or conventional memory, and the 96-byte record.
#include <cstring>

#include "platform/Dos.h"
#include "platform/Memory.h"
#include "sound/SSSdrv.h"
#include "sound/SSSdrvSamples.h"

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads up to n bytes; what the file does not have reads as zero (a short header then
// fails on its ids). False on a DOS error.
bool readHeader(uint16_t file, uint8_t* buf, uint16_t n) {
    std::memset(buf, 0, n);
    uint16_t done = 0;
    return DosRead(file, buf, n, done) == 0;
}

struct WavInfo {
    uint16_t formatTag = 0, channels = 0, bitsPerSample = 0;
    uint32_t sampleRate = 0, dataSize = 0;
};

DrvResult readWavHeader(uint16_t file, WavInfo& w) {
    uint8_t h[36];
    if (!readHeader(file, h, sizeof h)) return DrvResult::fail(errFileRead);
    uint32_t fmtSize = le32(h + 16);
    w.formatTag = le16(h + 20);
    w.channels = le16(h + 22);
    w.sampleRate = le32(h + 24);
    w.bitsPerSample = le16(h + 34);
    if ((fmtSize & 0xFFFF) != 16) {
        uint32_t position = 0;
        if (DosSeek(file, static_cast<int32_t>(fmtSize - 16), dosSeekCur, position) != 0)
            return DrvResult::fail(errFileRead);
    }
    uint8_t d[8];
    if (!readHeader(file, d, sizeof d)) return DrvResult::fail(errFileRead);
    w.dataSize = le32(d + 4);
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 || std::memcmp(h + 12, "fmt ", 4) != 0 ||
        std::memcmp(d, "data", 4) != 0)
        return DrvResult::fail(errNoWave);
    if (w.bitsPerSample != 8 && w.bitsPerSample != 16) return DrvResult::fail(errBadBits);
    uint8_t tag = static_cast<uint8_t>(w.formatTag);
    if (tag != 1 && tag != 2) return DrvResult::fail(errBadWaveFormat);
    // The record has room for one or two interleaved channels only.
    if (w.channels != 1 && w.channels != 2) return DrvResult::fail(errBadWaveFormat);
    return DrvResult::ok();
}

} // namespace

// Loads the file into a new, unlinked record; the value is the record's segment.
DrvResult loadWavRecord(const char* name) {
    uint16_t file = 0;
    if (DosOpen(name, dosRead, file) != 0) return DrvResult::fail(errSampleNotFound);
    WavInfo w;
    DrvResult r = readWavHeader(file, w);
    uint16_t recordSeg = 0, dataSeg = 0, emsHandle = 0;
    bool inEms = false;
    if (!r.failed) {
        r = memAllocate(VoiceRecord::wavRecordBytes);
        if (!r.failed) recordSeg = static_cast<uint16_t>(r.value);
    }
    if (!r.failed) {
        if (emsAlloc(w.dataSize, emsHandle)) {
            inEms = true;
        } else {
            r = memAllocate(w.dataSize);
            if (!r.failed) dataSeg = static_cast<uint16_t>(r.value);
        }
    }
    if (!r.failed) r = inEms ? emsReadFile(file, w.dataSize, emsHandle) : readFile(file, w.dataSize, dataSeg);
    DosClose(file);
    if (r.failed) {
        if (inEms) emsFree(emsHandle);
        memFree(dataSeg);
        memFree(recordSeg);
        return r;
    }
    std::memset(RealPtr(recordSeg, 0), 0, VoiceRecord::wavRecordBytes);
    VoiceRecord v = VoiceRecord::at(recordSeg);
    uint8_t stereo = static_cast<uint8_t>(w.channels - 1);
    uint8_t shift = static_cast<uint8_t>(stereo + (w.bitsPerSample == 16 ? 1 : 0));
    v.setTag("WAVE");
    v.setFormat(static_cast<uint8_t>(w.formatTag));
    v.setBits(static_cast<uint8_t>(w.bitsPerSample));
    v.setStereo(stereo);
    v.setShift(shift);
    v.setLength(w.dataSize >> shift);
    v.setLoopStart(0);
    v.setLoopLength(v.length());
    v.setLoopEnd(v.length());
    v.setDataRef(inEms ? static_cast<uint16_t>(0xF000 | emsHandle) : dataSeg);
    v.setRate(static_cast<uint16_t>(w.sampleRate));
    v.setVolumeScale(64);
    v.setRewindOnStart(1);
    return DrvResult::ok(recordSeg);
}
