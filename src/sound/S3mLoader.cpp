// The S3M loader: header, orders, parapointers, pan bytes, instrument headers, patterns
// unpacked into cells (several per 16 KB EMS page, else conventional memory), instrument
// data into EMS or conventional memory, then the channel records.
//
// Table limits: at most 256 orders, 99 instruments and 100 patterns are kept (the rest of
// the file's entries are read past and ignored); packed pattern data is cut at the
// 10240-byte buffer; instrument lengths and loop points are cut at 65535 bytes and the
// loop is kept inside the sample, so the mixer never reads past an instrument's data.
// Instruments of another type than 1 (AdLib) stay empty.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Dos.h"
#include "platform/Memory.h"
#include "sound/S3mSong.h"
#include "sound/SSSdrv.h"

namespace s3m {

Song song;

namespace {

// Memory the load holds until it succeeds. On failure it is freed newest first (packed
// pattern buffer, instrument block, parapointers), so each block returns to DOS on top of
// the ones still held and the free memory ends up exactly as before the load.
struct Temporaries {
    uint16_t paraSeg = 0;
    uint16_t insSeg = 0;
    uint16_t packedSeg = 0;
    void release() {
        if (packedSeg) memFree(packedSeg);
        if (insSeg) memFree(insSeg);
        if (paraSeg) memFree(paraSeg);
        packedSeg = insSeg = paraSeg = 0;
    }
};

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

// Reads exactly n bytes into a host buffer; false on a DOS error or a short read.
bool readExact(uint16_t file, void* dst, uint32_t n) {
    auto* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
        const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFF0));
        uint16_t done = 0;
        if (DosRead(file, out, piece, done) != 0 || done != piece) return false;
        out += piece;
        n -= piece;
    }
    return true;
}

uint16_t allocate(uint32_t bytes, uint16_t& segment) {
    const DrvResult r = memAllocate(bytes);
    if (r.failed) return static_cast<uint16_t>(r.value);
    segment = static_cast<uint16_t>(r.value);
    return 0;
}

void freeData(uint16_t dataRef) {
    if (dataRef >= 0xF000) {
        emsFree(dataRef & 0x0FFF);
    } else if (dataRef != 0) {
        memFree(dataRef);
    }
}

uint16_t loadPatterns(uint16_t file, const uint8_t* paras, uint16_t fileInsNum, uint16_t patNum,
                      uint16_t packedSeg) {
    uint16_t emsOffset = 0;
    uint16_t emsRef = 0;
    for (uint16_t p = 0; p < patNum; ++p) {
        const uint16_t para = le16(paras + 2 * (std::size_t{fileInsNum} + p));
        if (para == 0 || song.channelCount == 0) continue;
        if (const DrvResult r = seekFile(file, para, 0, dosSeekSet); r.failed) return static_cast<uint16_t>(r.value);
        uint8_t lengthWord[2];
        if (!readExact(file, lengthWord, 2)) return errFileRead;
        const uint16_t length = le16(lengthWord);
        if (length <= 2 || length - 2 == 64) continue; // no rows, or 64 bare end marks
        const uint32_t packedBytes = std::min<uint32_t>(length - 2u, kPackedBufferBytes);
        if (const DrvResult r = readFile(file, packedBytes, packedSeg); r.failed) return static_cast<uint16_t>(r.value);

        PatternRef ref;
        uint8_t* dest = nullptr;
        if (drv.emsPresent) {
            uint16_t handle = 0;
            if (emsOffset != 0) {
                emsMap(emsRef & 0x0FFF, 0, 0);
                ref = {emsOffset, emsRef};
            } else if (emsAlloc(1, handle)) {
                emsRef = static_cast<uint16_t>(0xF000 | handle);
                emsMap(handle, 0, 0);
                ref = {0, emsRef};
            }
            if (ref.dataRef != 0) {
                dest = RealPtr(drv.pageFrame, ref.offset);
                emsOffset = (ref.offset + 2u * song.patternBytes > 16384) ? 0
                                                                          : static_cast<uint16_t>(ref.offset + song.patternBytes);
            }
        }
        if (dest == nullptr) {
            uint16_t seg = 0;
            if (const uint16_t e = allocate(song.patternBytes, seg); e != 0) return e;
            ref = {0, seg};
            dest = RealPtr(seg, 0);
        }
        unpackPattern({RealPtr(packedSeg, 0), packedBytes}, song.channelCount, dest);
        song.patternRefs[p] = ref;
    }
    return 0;
}

// One instrument from its 80-byte header; on failure releases what it allocated itself.
uint16_t loadInstrument(uint16_t file, const uint8_t* h, uint16_t& recordSeg) {
    // Only type 1 carries a sample; an AdLib instrument keeps FM register bytes where the
    // length and loop fields would be, so it stays empty like one of length 0.
    if (h[0] != 1) return 0;
    const uint32_t length = std::min<uint32_t>(le32(h + 0x10), 0xFFFF);
    if (length == 0) return 0;
    uint16_t rec = 0;
    if (const uint16_t e = allocate(VoiceRecord::s3mRecordBytes, rec); e != 0) return e;
    uint16_t dataRef = 0;
    uint16_t handle = 0;
    if (emsAlloc(length, handle)) {
        dataRef = static_cast<uint16_t>(0xF000 | handle);
    } else {
        uint16_t seg = 0;
        if (const uint16_t e = allocate(length, seg); e != 0) {
            memFree(rec);
            return e;
        }
        dataRef = seg;
    }
    const uint8_t flags = h[0x1F];
    VoiceRecord v = VoiceRecord::at(rec);
    std::memset(v.bytes(), 0, VoiceRecord::s3mRecordBytes);
    v.setTag("SCRS");
    v.setFormat(1);
    v.setLoop(flags & 1);
    v.setStereo((flags >> 1) & 1);
    v.setBits((flags & 4) ? 16 : 8);
    const uint8_t shift = static_cast<uint8_t>(v.stereo() + (v.bits() == 16 ? 1 : 0));
    v.setShift(shift);
    const uint32_t frames = length >> shift;
    uint32_t loopEnd = std::min<uint32_t>(std::min<uint32_t>(le32(h + 0x18), 0xFFFF) >> shift, frames);
    uint32_t loopStart = std::min<uint32_t>(le32(h + 0x14), 0xFFFF) >> shift;
    if (v.loop() && loopStart >= loopEnd) {
        // A loop that does not lie inside the sample cannot be played: the sample plays once.
        v.setLoop(0);
        loopStart = 0;
        loopEnd = frames;
    }
    v.setLength(frames);
    v.setLoopStart(loopStart);
    v.setLoopEnd(loopEnd);
    v.setLoopLength(loopEnd - loopStart);
    v.setDataRef(dataRef);
    const uint8_t volume = std::min<uint8_t>(h[0x1C], 64);
    v.setDefaultVolume(volume);
    v.setChanVolume(volume);
    v.setC2spd(std::max<uint16_t>(le16(h + 0x20), 16));

    DrvResult r = seekFile(file, le16(h + 0x0E), 0, dosSeekSet);
    if (!r.failed) r = (dataRef >= 0xF000) ? emsReadFile(file, length, handle) : readFile(file, length, dataRef);
    if (r.failed) {
        freeData(dataRef);
        v.setTag("XXXX");
        memFree(rec);
        return static_cast<uint16_t>(r.value);
    }
    if (v.bits() == 16) ++drv.count16;
    recordSeg = rec;
    return 0;
}

uint16_t loadInstruments(uint16_t file, const uint8_t* block, uint16_t insNum) {
    for (uint16_t i = 0; i < insNum; ++i) {
        if (const uint16_t e = loadInstrument(file, block + kInstrumentHeaderBytes * i, song.instruments[i]); e != 0) {
            return e;
        }
    }
    return 0;
}

uint16_t loadBody(uint16_t file, bool& fileOpen, Temporaries& tmp) {
    std::array<uint8_t, kHeaderBytes> raw{};
    uint16_t done = 0;
    if (DosRead(file, raw.data(), kHeaderBytes, done) != 0) return errFileRead;
    S3mHeader& h = song.header;
    if (!parseHeader(raw, h)) return errNoS3m;
    if (done != kHeaderBytes) return errFileRead;
    const uint16_t fileInsNum = h.insNum;
    const uint16_t filePatNum = h.patNum;

    std::vector<uint8_t> orders(h.ordNum);
    if (!readExact(file, orders.data(), h.ordNum)) return errFileRead;
    song.orderList.fill(kOrderEnd);
    std::copy_n(orders.begin(), std::min<std::size_t>(orders.size(), kMaxOrders), song.orderList.begin());
    h.ordNum = static_cast<uint16_t>(std::min<std::size_t>(h.ordNum, kMaxOrders));
    h.insNum = static_cast<uint16_t>(std::min<std::size_t>(h.insNum, kMaxInstruments));
    h.patNum = static_cast<uint16_t>(std::min<std::size_t>(h.patNum, kMaxPatterns));

    const uint32_t paraBytes = 2u * (uint32_t{fileInsNum} + filePatNum);
    if (paraBytes > 0) {
        if (const uint16_t e = allocate(paraBytes, tmp.paraSeg); e != 0) return e;
        if (const DrvResult r = readFile(file, paraBytes, tmp.paraSeg); r.failed) return static_cast<uint16_t>(r.value);
    }
    const uint8_t* paras = tmp.paraSeg ? RealPtr(tmp.paraSeg, 0) : nullptr;

    song.channelCount = channelCountOf(h.channelSettings);
    song.rowBytes = static_cast<uint16_t>(song.channelCount * kCellBytes);
    song.patternBytes = static_cast<uint16_t>(song.rowBytes * kRows);

    std::array<uint8_t, 32> panBytes{};
    const bool havePan = h.defaultPan == 0xFC;
    if (havePan && !readExact(file, panBytes.data(), panBytes.size())) return errFileRead;

    if (h.insNum > 0) {
        const uint32_t bytes = uint32_t{h.insNum} * kInstrumentHeaderBytes;
        if (const uint16_t e = allocate(bytes, tmp.insSeg); e != 0) return e;
        if (const DrvResult r = seekFile(file, le16(paras), 0, dosSeekSet); r.failed) return static_cast<uint16_t>(r.value);
        if (const DrvResult r = readFile(file, bytes, tmp.insSeg); r.failed) return static_cast<uint16_t>(r.value);
    }

    if (h.patNum > 0) {
        if (const uint16_t e = allocate(kPackedBufferBytes, tmp.packedSeg); e != 0) return e;
        if (const uint16_t e = loadPatterns(file, paras, fileInsNum, h.patNum, tmp.packedSeg); e != 0) return e;
    }
    if (h.insNum > 0) {
        if (const uint16_t e = loadInstruments(file, RealPtr(tmp.insSeg, 0), h.insNum); e != 0) return e;
    }
    tmp.release();
    DosClose(file);
    fileOpen = false;

    for (uint8_t c = 0; c < song.channelCount; ++c) {
        if (const uint16_t e = allocate(VoiceRecord::s3mRecordBytes, song.channels[c]); e != 0) return e;
        std::memset(RealPtr(song.channels[c], 0), 0, VoiceRecord::s3mRecordBytes);
    }
    song.songStereo = (h.masterVolume & 0x80) != 0;

    bool stored[kMaxPatterns] = {};
    for (std::size_t p = 0; p < kMaxPatterns; ++p) stored[p] = song.patternRefs[p].dataRef != 0;
    song.orderCount = rewriteOrders(song.orderList, h.ordNum, h.patNum, stored);
    song.orderList[song.orderCount] = kOrderEnd;
    song.channelPan = channelPans(h, havePan ? &panBytes : nullptr);
    return 0;
}

} // namespace

uint16_t loadSong(const char* name) {
    releaseSong();
    uint16_t file = 0;
    if (DosOpen(name, dosRead, file) != 0) return errSongNotFound;
    Temporaries tmp;
    bool fileOpen = true;
    const uint16_t e = loadBody(file, fileOpen, tmp);
    if (e != 0) {
        tmp.release();
        releaseSong();
        if (fileOpen) DosClose(file);
    }
    return e;
}

void releaseSong() {
    for (std::size_t i = kMaxInstruments; i-- > 0;) {
        const uint16_t rec = song.instruments[i];
        if (rec == 0) continue;
        VoiceRecord v = VoiceRecord::at(rec);
        freeData(v.dataRef());
        if (v.bits() == 16 && drv.count16 > 0) --drv.count16;
        v.setTag("XXXX");
        memFree(rec);
    }
    uint16_t lastEms = 0;
    for (std::size_t p = kMaxPatterns; p-- > 0;) {
        const uint16_t ref = song.patternRefs[p].dataRef;
        if (ref == 0) continue;
        if (ref >= 0xF000) {
            // Patterns share EMS pages: each handle is freed once.
            if (ref != lastEms) emsFree(ref & 0x0FFF);
            lastEms = ref;
        } else {
            memFree(ref);
        }
    }
    for (std::size_t c = kMaxChannels; c-- > 0;) {
        if (song.channels[c]) memFree(song.channels[c]);
    }
    song = Song{};
}

const uint8_t* patternRow(const PatternRef& ref, uint8_t row) {
    const uint32_t at = ref.offset + static_cast<uint32_t>(row & 63) * song.rowBytes;
    if (ref.dataRef >= 0xF000) {
        emsMap(ref.dataRef & 0x0FFF, 0, 0);
        return RealPtr(drv.pageFrame, static_cast<uint16_t>(at));
    }
    return RealPtr(ref.dataRef, static_cast<uint16_t>(at));
}

} // namespace s3m
