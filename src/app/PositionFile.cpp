/*
 * Packs eleven variables into one fixed byte block and back. LoadVariables collects what the file
 * holds and lets FieldReader hand it out field by field; SaveVariables fills the block with
 * PutWord and swaps the finished file in. The field order appears once in each function and
 * nowhere in the file itself, so both must change together.
 */
#include "app/PositionFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/Joystick.h"
#include "platform/Dos.h"
#include "robot/Robot.h"

namespace {

constexpr const char* kFileName = "POSITION.DAT";
// Ten 16-bit words and one byte: 10 * 2 + 1 = 21.
constexpr std::size_t kFileSize = 21;

using Bytes = std::array<uint8_t, kFileSize>;

// Reads sequentially like a stream that fills every failed read with zeros: once a
// field is not completely in the file, it and every later field read as 0.
class FieldReader {
public:
    FieldReader(const Bytes& b, std::size_t have) : bytes_(b), have_(have) {}
    uint16_t Word() {
        // Dropping have_ to 0 makes every later read fail as well. With 9 bytes, S1 to S4 use 8
        // and x0 fails; otherwise the leftover byte would end up in aktstick.
        if (pos_ + 2 > have_) { have_ = 0; return 0; }
        // Low byte first: 0x34, 0x12 gives 0x1234.
        uint16_t v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    uint8_t Byte() {
        if (pos_ + 1 > have_) { have_ = 0; return 0; }
        return bytes_[pos_++];
    }

private:
    const Bytes& bytes_;
    std::size_t have_;
    std::size_t pos_ = 0;
};

void PutWord(Bytes& b, std::size_t& pos, uint16_t v) {
    b[pos++] = static_cast<uint8_t>(v & 0xFF);
    b[pos++] = static_cast<uint8_t>(v >> 8);
}

} // namespace

bool LoadVariables() {
    uint16_t handle = 0;
    if (DosOpen(kFileName, dosRead, handle) != 0) return false;

    Bytes bytes{};
    std::size_t have = 0;
    // A read may deliver less than requested, so it repeats until the block is full. An error or
    // the end of the file stops it, and the bytes read so far are still used.
    while (have < kFileSize) {
        uint16_t done = 0;
        if (DosRead(handle, bytes.data() + have, static_cast<uint16_t>(kFileSize - have), done) != 0 ||
            done == 0)
            break;
        have += done;
    }
    DosClose(handle);

    FieldReader in(bytes, have);
    S1 = in.Word();
    S2 = in.Word();
    S3 = in.Word();
    S4 = in.Word();
    // The cast brings the sign back: 0xFFFF becomes -1.
    joystick::x0 = static_cast<int16_t>(in.Word());
    joystick::y0 = static_cast<int16_t>(in.Word());
    joystick::minx = static_cast<int16_t>(in.Word());
    joystick::miny = static_cast<int16_t>(in.Word());
    joystick::maxx = static_cast<int16_t>(in.Word());
    joystick::maxy = static_cast<int16_t>(in.Word());
    joystick::aktstick = in.Byte();
    return true;
}

void SaveVariables() {
    Bytes bytes{};
    std::size_t pos = 0;
    PutWord(bytes, pos, S1);
    PutWord(bytes, pos, S2);
    PutWord(bytes, pos, S3);
    PutWord(bytes, pos, S4);
    PutWord(bytes, pos, static_cast<uint16_t>(joystick::x0));
    PutWord(bytes, pos, static_cast<uint16_t>(joystick::y0));
    PutWord(bytes, pos, static_cast<uint16_t>(joystick::minx));
    PutWord(bytes, pos, static_cast<uint16_t>(joystick::miny));
    PutWord(bytes, pos, static_cast<uint16_t>(joystick::maxx));
    PutWord(bytes, pos, static_cast<uint16_t>(joystick::maxy));
    bytes[pos++] = joystick::aktstick;

    // Written into a temporary file first and renamed over the real one when complete.
    uint16_t handle = 0;
    std::string temp;
    if (DosCreateTemp("", temp, handle) != 0) return;
    uint16_t done = 0;
    // DOS reports a full disk as a short count without an error, hence the comparison with pos.
    bool ok = DosWrite(handle, bytes.data(), static_cast<uint16_t>(pos), done) == 0 && done == pos;
    // The call stands before "&& ok" so that flush and close run even after a failed write; the
    // other way round the handle would stay open.
    ok = DosFlush(handle) == 0 && ok;
    ok = DosClose(handle) == 0 && ok;
    if (!ok || DosRename(temp, kFileName) != 0) DosDelete(temp);
}
