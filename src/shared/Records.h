#pragma once
// Program lines: the record of four position strings, the streamable line object, the
// program collection and the shared line globals.
//
// Stream form of a program (the whole of a ".PRG" file), little-endian:
//   u16 1202 (TRecCollection), i16 Count, i16 Limit, i16 Delta,
//   then per line: u16 1203 (TRecObj), 20 bytes TransferRecord (4 x length byte + 4 chars).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ui/Objects.h"

// A Pascal string[N]: length byte and N character bytes. Bytes past the length keep
// whatever an earlier, longer value left there; they reach the file unchanged.
template <std::size_t N> struct ShortString {
    uint8_t Len = 0;
    char Ch[N] = {};

    std::string_view View() const { return {Ch, std::min<std::size_t>(Len, N)}; }
    bool Empty() const { return Len == 0; }
    void Assign(std::string_view s) {
        Len = static_cast<uint8_t>(std::min(s.size(), N));
        if (Len != 0) std::memcpy(Ch, s.data(), Len);
    }
    ShortString& operator=(std::string_view s) { Assign(s); return *this; }
    // Assigns s unless the string holds it already (as cut to N); true when it changed.
    bool Change(std::string_view s) {
        if (s.substr(0, N) == View()) return false;
        Assign(s);
        return true;
    }
};

// One program line: M[0] base, M[1] lower arm, M[2] upper arm, M[3] gripper; each a
// position relative to the reference count (count - 1000) or empty (keep the value).
struct TRecord {
    ShortString<4> M[4];
};
static_assert(sizeof(TRecord) == 20, "TRecord is stored as 20 bytes");
using PRecord = TRecord*;

class TRecObj : public ui::TStreamable {
public:
    TRecord TransferRecord{};

    TRecObj() = default;
    // Reads the 20 bytes of TransferRecord. A length byte above 4 marks a damaged
    // file: the stream gets a read error.
    explicit TRecObj(ui::TStream& s);
    void Store(ui::TStream& s) const override;
};
using PRecObj = TRecObj*;

// The program: owns its TRecObj items. A failed operation reports through Error and
// has no effect.
class TRecCollection : public ui::TCollection {
public:
    TRecCollection(int16_t aLimit, int16_t aDelta) : ui::TCollection(aLimit, aDelta) {}
    // Loads a program. A damaged or foreign form (a line that is not a TRecObj, a count
    // that is negative, above the limit or above 16380, a short stream) leaves the
    // stream in error and the collection empty.
    explicit TRecCollection(ui::TStream& s);

    // Overflow: "Zu wenig Speicher vorhanden."; index errors are ignored.
    void Error(int code, int info) override;
    void* GetItem(ui::TStream& s) override;

    PRecObj Line(int16_t i) { return static_cast<PRecObj>(At(i)); }
};
using PRecCollection = TRecCollection*;

// Transfer buffer between the collection and the 16 visible rows of the program table:
// cell (row r, column c) is R[4r + c].
struct TTabelleRec {
    ShortString<4> R[64];
};
static_assert(sizeof(TTabelleRec) == 320, "TTabelleRec is 320 bytes");

extern PRecCollection RecCollection; // the program in memory; never nil while it runs
extern TTabelleRec TabelleRec;
extern TRecord MyRecord;             // scratch record new lines are copied from
extern PRecObj TempRec;              // the line the new-line step made last

// Reads a program: the type number 1202, then the collection of lines. Returns it, or
// nullptr with the stream in error when the stream holds anything else (nothing of
// another type is built) or is damaged.
PRecCollection GetRecCollection(ui::TStream& s);
// The content of a program file: one program and nothing after it. Returns the program,
// or nullptr with the stream in error.
PRecCollection GetProgramFile(ui::TStream& s);

// The new-line step, the one way lines are made: MyRecord := values; TempRec := a new
// TRecObj holding a copy; insert it into RecCollection at the end or at index. A line
// the collection refuses (overflow, bad index) is freed again and TempRec is nil.
void NeueZeile(const TRecord& values);
void NeueZeile(const TRecord& values, int16_t index);
// The same step on a given program (the editor works on the collection it was opened on).
void NeueZeile(TRecCollection& coll, const TRecord& values, int16_t index);

// Stream registrations of the program's lines.
inline constexpr uint16_t otTabelle = 1200;
inline constexpr uint16_t otPrgDialog = 1201;
inline constexpr uint16_t otRecCollection = 1202;
inline constexpr uint16_t otRecObj = 1203;
extern const ui::TStreamRec RRecCollection;
extern const ui::TStreamRec RRecObj;
