/*
 * Reads and writes numbers, strings and whole objects through streams, and keeps owned item
 * pointers in growable arrays, sorted or not. RegisterType fills one process-wide registry; Put
 * uses it to turn an object's class into a type number and Get to turn the number back into a load
 * function, so types must be registered before either runs. Numbers and strings go through the
 * virtual Read and Write of a DOS file, a buffered file or a memory block, and the first failure
 * stays in Status. Collections are streamable themselves and by default pass their items through
 * Put and Get.
 */
#include "ui/Objects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <typeindex>

#include "platform/Dos.h"

namespace ui {

// ---------------------------------------------------------------- objects and registry

TObject::~TObject() = default;

// Runs delete on the object itself, so it must come from new and must not be touched afterwards.
void TObject::Free() { delete this; }

namespace {

// Two views of the same registrations: Get looks up by number, Put by class. A record without a
// Type goes into byNumber alone, so its objects can be loaded but Put does not find them.
struct Registry {
    std::map<uint16_t, TStreamRec> byNumber;
    std::map<std::type_index, uint16_t> byType;
};

// A function-local static is built on first use, so registering from another file's static
// initialiser works whatever the initialisation order.
Registry& registry() {
    static Registry r;
    return r;
}

// The type_info objects are compared by value when the pointers differ, because one class may have
// more than one type_info object in a program. Two records without a Type also count as equal.
bool sameRecord(const TStreamRec& a, const TStreamRec& b) {
    bool sameType = (a.Type == b.Type) || (a.Type && b.Type && *a.Type == *b.Type);
    return a.ObjType == b.ObjType && sameType && a.Load == b.Load;
}

} // namespace

bool RegisterType(const TStreamRec& rec) {
    auto& r = registry();
    if (rec.ObjType == 0 || rec.Load == nullptr) {
        std::fprintf(stderr, "RegisterType: invalid record for type number %u\n", rec.ObjType);
        return false;
    }
    // Both conflict checks come before the insert they guard, so a refused record leaves neither
    // map changed.
    if (auto it = r.byNumber.find(rec.ObjType); it != r.byNumber.end()) {
        if (sameRecord(it->second, rec)) return true;
        std::fprintf(stderr, "RegisterType: type number %u is already registered\n", rec.ObjType);
        return false;
    }
    if (rec.Type) {
        if (auto it = r.byType.find(std::type_index(*rec.Type)); it != r.byType.end()) {
            std::fprintf(stderr, "RegisterType: class of type number %u is already registered as %u\n",
                         rec.ObjType, it->second);
            return false;
        }
        r.byType.emplace(std::type_index(*rec.Type), rec.ObjType);
    }
    r.byNumber.emplace(rec.ObjType, rec);
    return true;
}

// The pointer stays valid while more types are registered, because std::map does not move its
// elements.
const TStreamRec* FindStreamRec(uint16_t objType) {
    auto& r = registry();
    auto it = r.byNumber.find(objType);
    return it == r.byNumber.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- TStream

void TStream::Error(int code, int info) {
    if (Status != stOk) return; // the first error is the one that tells what went wrong
    Status = code;
    ErrorInfo = info;
}

void TStream::Reset() {
    Status = stOk;
    ErrorInfo = 0;
}

void TStream::Flush() {}

// Copies in pieces of at most 1024 bytes and stops when either stream has failed; a count of 2500
// goes as 1024, 1024 and 452. A zero or negative count copies nothing.
void TStream::CopyFrom(TStream& s, int32_t count) {
    uint8_t chunk[1024];
    while (count > 0 && ok() && s.Status == stOk) {
        auto n = static_cast<std::size_t>(std::min<int32_t>(count, sizeof chunk));
        s.Read(chunk, n);
        Write(chunk, n);
        count -= static_cast<int32_t>(n);
    }
}

void TStream::Put(const TObject* p) {
    if (!ok()) return;
    if (p == nullptr) {
        WriteWord(0);
        return;
    }
    auto& r = registry();
    // typeid gives the dynamic class, so the lookup needs an exact match: an object of an
    // unregistered subclass is refused even when its base is registered.
    auto it = r.byType.find(std::type_index(typeid(*p)));
    // Only classes with a load constructor returning TStreamable can be registered.
    auto* streamable = dynamic_cast<const TStreamable*>(p);
    if (it == r.byType.end() || streamable == nullptr) {
        Error(stPutError, 0);
        return;
    }
    // The number has to precede the data, since Get picks the load function by it before anything
    // else is read.
    WriteWord(it->second);
    streamable->Store(*this);
}

TStreamable* TStream::Get() {
    if (!ok()) return nullptr;
    uint16_t type = ReadWord();
    // A nil object and a failed read both give nullptr; the caller tells them apart by Status,
    // which stays stOk for nil.
    if (!ok() || type == 0) return nullptr;
    const TStreamRec* rec = FindStreamRec(type);
    // A damaged file can nest collections without end; refuse before the stack runs out.
    if (rec == nullptr || getDepth_ >= kMaxGetDepth) {
        Error(stGetError, type);
        return nullptr;
    }
    // The depth counts loads that are still open, not objects: the items of one collection follow
    // each other at the same depth, and only nesting adds to it.
    ++getDepth_;
    TStreamable* p = rec->Load(*this);
    --getDepth_;
    // A load constructor that met damaged data has failed the stream; what it built so far
    // is no object to hand out.
    if (!ok()) {
        delete p;
        return nullptr;
    }
    return p;
}

std::string TStream::ReadStr() {
    uint8_t len = ReadByte();
    std::string s(len, '\0');
    if (len) Read(s.data(), len);
    // A string cut short by the end of the stream comes back empty rather than padded with the
    // zeros Read filled in.
    if (!ok()) return {};
    return s;
}

void TStream::WriteStr(std::string_view s) {
    // The length must fit its one byte, so a text of 300 bytes is written as length 255 and its
    // first 255 bytes.
    auto len = static_cast<uint8_t>(std::min<std::size_t>(s.size(), 255));
    WriteByte(len);
    if (len) Write(s.data(), len);
}

std::string TStream::StrRead() {
    uint16_t len = ReadWord();
    std::string s(len, '\0');
    if (len) Read(s.data(), len);
    if (!ok()) return {};
    return s;
}

void TStream::StrWrite(std::string_view s) {
    // The same cut as in WriteStr, but at 65535 bytes because the length is a word.
    auto len = static_cast<uint16_t>(std::min<std::size_t>(s.size(), 0xFFFF));
    WriteWord(len);
    if (len) Write(s.data(), len);
}

uint8_t TStream::ReadByte() {
    uint8_t b = 0;
    Read(&b, 1);
    return b;
}

void TStream::WriteByte(uint8_t v) { Write(&v, 1); }

uint16_t TStream::ReadWord() {
    uint8_t b[2] = {};
    Read(b, 2);
    // Low byte first: the bytes 34 12 give 0x1234. After a failed read both bytes are zero, and so
    // is the result.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

void TStream::WriteWord(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Write(b, 2);
}

int16_t TStream::ReadInt() { return static_cast<int16_t>(ReadWord()); }

void TStream::WriteInt(int16_t v) { WriteWord(static_cast<uint16_t>(v)); }

int32_t TStream::ReadLong() {
    uint8_t b[4] = {};
    Read(b, 4);
    // The bytes are widened to unsigned before shifting, because a top byte of 0x80 or more
    // shifted by 24 would not fit a signed int. FE FF FF FF gives -2.
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
}

void TStream::WriteLong(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                    static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    Write(b, 4);
}

// ---------------------------------------------------------------- TDosStream

namespace {
constexpr std::size_t kDosChunk = 0x8000; // DOS transfers at most 64 KB - 1 at a time
}

// On failure the DOS error code goes to ErrorInfo and Handle stays -1, which also tells the
// destructor that there is nothing to close.
TDosStream::TDosStream(std::string_view fileName, uint16_t mode) {
    uint16_t h = 0;
    uint16_t err = 0;
    switch (mode) {
    case stCreate: err = DosCreate(fileName, h); break;
    case stOpenRead: err = DosOpen(fileName, dosRead, h); break;
    case stOpenWrite: err = DosOpen(fileName, dosWrite, h); break;
    case stOpen: err = DosOpen(fileName, dosReadWrite, h); break;
    default: err = 12; break; // invalid access code
    }
    if (err != 0) {
        Error(stInitError, err);
        return;
    }
    Handle = h;
}

TDosStream::~TDosStream() {
    if (Handle >= 0) DosClose(static_cast<uint16_t>(Handle));
}

// Reads up to count bytes in DOS-sized pieces and reports the number in done. A short result is
// not an error here: Read treats it as one, while TBufStream accepts it when filling its buffer. A
// count of 70000 goes as 32768, 32768 and 4464.
void TDosStream::rawRead(void* buf, std::size_t count, std::size_t& done) {
    done = 0;
    auto* p = static_cast<uint8_t*>(buf);
    while (done < count) {
        auto want = static_cast<uint16_t>(std::min(count - done, kDosChunk));
        uint16_t got = 0;
        uint16_t err = DosRead(static_cast<uint16_t>(Handle), p + done, want, got);
        if (err != 0) {
            Error(stReadError, err);
            return;
        }
        done += got;
        if (got < want) return; // end of file
    }
}

void TDosStream::rawWrite(const void* buf, std::size_t count) {
    std::size_t done = 0;
    auto* p = static_cast<const uint8_t*>(buf);
    while (done < count) {
        auto want = static_cast<uint16_t>(std::min(count - done, kDosChunk));
        uint16_t put = 0;
        uint16_t err = DosWrite(static_cast<uint16_t>(Handle), p + done, want, put);
        // DOS reports a full disk as a short write without an error code, so the count has to be
        // checked too; ErrorInfo is then 0.
        if (err != 0 || put < want) {
            Error(stWriteError, err);
            return;
        }
        done += put;
    }
}

void TDosStream::rawSeek(int32_t pos) {
    uint32_t at = 0;
    uint16_t err = DosSeek(static_cast<uint16_t>(Handle), pos, dosSeekSet, at);
    if (err != 0) Error(stError, err);
}

void TDosStream::Read(void* buf, std::size_t count) {
    std::size_t done = 0;
    if (ok()) {
        rawRead(buf, count, done);
        // Callers ask for exact sizes, so fewer bytes than requested fail the stream. If 6 of 10
        // bytes arrive, they are kept and the last 4 are set to zero.
        if (ok() && done < count) Error(stReadError, 0);
    }
    if (done < count) std::memset(static_cast<uint8_t*>(buf) + done, 0, count - done);
}

void TDosStream::Write(const void* buf, std::size_t count) {
    if (ok()) rawWrite(buf, count);
}

void TDosStream::Seek(int32_t pos) {
    if (ok()) rawSeek(pos);
}

int32_t TDosStream::GetPos() {
    if (!ok()) return -1;
    uint32_t at = 0;
    uint16_t err = DosSeek(static_cast<uint16_t>(Handle), 0, dosSeekCur, at);
    if (err != 0) {
        Error(stError, err);
        return -1;
    }
    return static_cast<int32_t>(at);
}

// Measures by seeking to the end and back. The old position is fetched first and restored last, so
// a successful call leaves the next read or write where it was.
int32_t TDosStream::GetSize() {
    if (!ok()) return -1;
    uint32_t here = 0, end = 0;
    auto h = static_cast<uint16_t>(Handle);
    uint16_t err = DosSeek(h, 0, dosSeekCur, here);
    if (err == 0) err = DosSeek(h, 0, dosSeekEnd, end);
    if (err == 0) err = DosSeek(h, static_cast<int32_t>(here), dosSeekSet, here);
    if (err != 0) {
        Error(stError, err);
        return -1;
    }
    return static_cast<int32_t>(end);
}

void TDosStream::Truncate() {
    if (!ok()) return;
    uint16_t err = DosTruncate(static_cast<uint16_t>(Handle));
    if (err != 0) Error(stError, err);
}

// ---------------------------------------------------------------- TBufStream
//
// The buffer holds either data read ahead (bufPtr_ .. bufLen_ not yet consumed; the DOS
// position is pos_ + bufLen_ - bufPtr_) or writes not yet on the file (the DOS position is
// pos_ - bufLen_).

TBufStream::TBufStream(std::string_view fileName, uint16_t mode, uint16_t bufSize)
    : TDosStream(fileName, mode), buffer_(std::max<uint16_t>(bufSize, 1)) {}

// The flush has to happen here, while the handle is still open: the base destructor closes it.
TBufStream::~TBufStream() { Flush(); }

// Empties the buffer and brings the DOS position to pos_, so that raw calls can follow. With 512
// bytes read ahead and 100 consumed, DOS stands at 512 and is moved back to 100; when all are
// consumed the two already agree and no seek is needed.
void TBufStream::Flush() {
    if (!ok()) return;
    if (writing_) {
        if (bufLen_) rawWrite(buffer_.data(), bufLen_);
    } else if (bufPtr_ < bufLen_) {
        rawSeek(pos_); // give back what was read ahead
    }
    writing_ = false;
    bufLen_ = bufPtr_ = 0;
}

void TBufStream::Read(void* buf, std::size_t count) {
    auto* out = static_cast<uint8_t*>(buf);
    std::size_t done = 0;
    // The buffer serves one direction at a time, so pending writes must reach the file before it
    // is refilled.
    if (ok() && writing_) Flush();
    while (ok() && done < count) {
        if (bufPtr_ == bufLen_) {
            std::size_t got = 0;
            bufLen_ = bufPtr_ = 0;
            rawRead(buffer_.data(), buffer_.size(), got);
            if (!ok()) break;
            // A partly filled buffer is normal near the end of the file; failing is right only
            // when a refill brings nothing although bytes are still wanted.
            if (got == 0) {
                Error(stReadError, 0);
                break;
            }
            bufLen_ = got;
        }
        std::size_t n = std::min(count - done, bufLen_ - bufPtr_);
        std::memcpy(out + done, buffer_.data() + bufPtr_, n);
        bufPtr_ += n;
        done += n;
        pos_ += static_cast<int32_t>(n);
    }
    if (done < count) std::memset(out + done, 0, count - done);
}

void TBufStream::Write(const void* buf, std::size_t count) {
    if (!ok()) return;
    if (!writing_) {
        // Gives back read-ahead data first; otherwise the new bytes would land after the block
        // read ahead instead of at pos_.
        Flush();
        if (!ok()) return;
        writing_ = true;
    }
    auto* in = static_cast<const uint8_t*>(buf);
    std::size_t done = 0;
    while (done < count) {
        // A full buffer is written out only when more bytes need room. With a buffer of 4, writing
        // 10 bytes sends two blocks of 4 to the file and leaves 2 pending, with pos_ at 10.
        if (bufLen_ == buffer_.size()) {
            rawWrite(buffer_.data(), bufLen_);
            bufLen_ = 0;
            if (!ok()) return;
        }
        std::size_t n = std::min(count - done, buffer_.size() - bufLen_);
        std::memcpy(buffer_.data() + bufLen_, in + done, n);
        bufLen_ += n;
        done += n;
        pos_ += static_cast<int32_t>(n);
    }
}

void TBufStream::Seek(int32_t pos) {
    if (!ok()) return;
    // Flushing must precede the move: pending writes belong at the old position. pos_ changes only
    // after DOS has accepted the new one.
    Flush();
    if (!ok()) return;
    rawSeek(pos);
    if (ok()) pos_ = pos;
}

// Answers from pos_ because the DOS position runs ahead of it while reading and lags behind it
// while writing.
int32_t TBufStream::GetPos() { return ok() ? pos_ : -1; }

int32_t TBufStream::GetSize() {
    // Bytes still in the buffer may extend the file, so they must be written before it is
    // measured.
    Flush();
    return TDosStream::GetSize();
}

void TBufStream::Truncate() {
    // After the flush the DOS position equals pos_, which is where the file has to be cut.
    Flush();
    TDosStream::Truncate();
}

// ---------------------------------------------------------------- TMemoryStream

void TMemoryStream::Read(void* buf, std::size_t count) {
    std::size_t done = 0;
    if (ok()) {
        // Seek may leave pos_ beyond the data; the inner min makes the remainder 0 then, where a
        // plain unsigned subtraction would wrap to a huge count.
        done = std::min(count, data_.size() - std::min(pos_, data_.size()));
        if (done) std::memcpy(buf, data_.data() + pos_, done);
        pos_ += done;
        if (done < count) Error(stReadError, 0);
    }
    if (done < count) std::memset(static_cast<uint8_t*>(buf) + done, 0, count - done);
}

void TMemoryStream::Write(const void* buf, std::size_t count) {
    if (!ok() || count == 0) return;
    // Writing past the end fills the gap with zeros: with 3 bytes of data and pos_ at 5, writing 2
    // bytes gives a size of 7 with bytes 3 and 4 zero.
    if (data_.size() < pos_ + count) data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buf, count);
    pos_ += count;
}

void TMemoryStream::Seek(int32_t pos) {
    if (!ok()) return;
    if (pos < 0) {
        Error(stError, 0);
        return;
    }
    pos_ = static_cast<std::size_t>(pos);
}

int32_t TMemoryStream::GetPos() { return ok() ? static_cast<int32_t>(pos_) : -1; }

int32_t TMemoryStream::GetSize() { return ok() ? static_cast<int32_t>(data_.size()) : -1; }

void TMemoryStream::Truncate() {
    // Only shortens; a position beyond the end does not extend the data.
    if (ok() && pos_ < data_.size()) data_.resize(pos_);
}

// ---------------------------------------------------------------- TCollection

TCollection::TCollection(int16_t aLimit, int16_t aDelta) : Delta(aDelta) { SetLimit(aLimit); }

// Reads the header and makes room, leaving the items to LoadItems. pendingCount_ is set last, so
// after a refused header LoadItems finds 0 and loads nothing.
TCollection::TCollection(TStream& s, DeferItems) {
    int16_t count = s.ReadInt();
    int16_t limit = s.ReadInt();
    int16_t delta = s.ReadInt();
    if (s.Status != stOk) return;
    // A count that no collection can have written: refuse it rather than read past the
    // item array.
    if (count < 0 || count > MaxCollectionSize || count > limit) {
        s.Error(stReadError, 0);
        return;
    }
    Delta = delta;
    SetLimit(limit);
    // SetLimit keeps the old size when memory is short, so a Limit below count is the sign that
    // the array could not be allocated.
    if (Limit < count) {
        Error(coOverflow, count);
        s.Error(stReadError, 0);
        return;
    }
    pendingCount_ = count;
}

TCollection::TCollection(TStream& s) : TCollection(s, DeferItems{}) { LoadItems(s); }

// Needs no bounds check per item, since the constructor has ensured Limit is at least
// pendingCount_. A nil item from a healthy stream is kept as an entry; an item returned by a
// failed read is freed and not entered.
void TCollection::LoadItems(TStream& s) {
    int16_t n = pendingCount_;
    pendingCount_ = 0;
    for (int16_t i = 0; i < n && s.Status == stOk; ++i) {
        void* item = GetItem(s);
        if (s.Status != stOk) {
            FreeItem(item);
            break;
        }
        Items[Count++] = item;
    }
}

TCollection::~TCollection() {
    FreeAll();
    delete[] Items;
}

void* TCollection::At(int16_t index) {
    if (index < 0 || index >= Count) {
        Error(coIndexError, index);
        return nullptr;
    }
    return Items[index];
}

// Closes the gap without freeing the item, which passes to the caller. Deleting index 1 of 5 items
// moves 3 pointers down.
void TCollection::AtDelete(int16_t index) {
    if (index < 0 || index >= Count) {
        Error(coIndexError, index);
        return;
    }
    std::memmove(Items + index, Items + index + 1, sizeof(void*) * (Count - index - 1));
    --Count;
}

void TCollection::AtFree(int16_t index) {
    if (index < 0 || index >= Count) {
        Error(coIndexError, index);
        return;
    }
    void* item = Items[index];
    // The item leaves the array before it is destroyed, so code run by its destructor does not
    // find it here.
    AtDelete(index);
    FreeItem(item);
}

// Accepts index == Count, which appends. The collection owns the item only if the insert succeeds;
// after an error it is still the caller's.
void TCollection::AtInsert(int16_t index, void* item) {
    if (index < 0 || index > Count) {
        Error(coIndexError, index);
        return;
    }
    if (Count == Limit) {
        // The sum is taken in 32 bits because Limit + Delta can exceed int16_t. A Limit of 16375
        // with Delta 10 is capped at 16380. With a Delta of 0 or less the limit stays put, and the
        // full collection reports coOverflow.
        int32_t grown = std::min<int32_t>(int32_t(Limit) + Delta, MaxCollectionSize);
        SetLimit(static_cast<int16_t>(std::max<int32_t>(grown, Count)));
    }
    if (Count == Limit) {
        Error(coOverflow, index);
        return;
    }
    std::memmove(Items + index + 1, Items + index, sizeof(void*) * (Count - index));
    Items[index] = item;
    ++Count;
}

void TCollection::AtPut(int16_t index, void* item) {
    if (index < 0 || index >= Count) {
        Error(coIndexError, index);
        return;
    }
    // The entry replaced here is not freed; a caller that still needs to dispose of it must fetch
    // it first.
    Items[index] = item;
}

// An item that is not present gives index -1, which AtDelete reports as coIndexError.
void TCollection::Delete(void* item) { AtDelete(IndexOf(item)); }

// Forgets the items without freeing them and keeps the array for reuse; FreeAll is the one that
// destroys them.
void TCollection::DeleteAll() { Count = 0; }

void TCollection::Free(void* item) {
    int16_t i = IndexOf(item);
    if (i < 0) {
        Error(coIndexError, i);
        return;
    }
    AtDelete(i);
    FreeItem(item);
}

void TCollection::FreeAll() {
    // Items are taken out before they are freed, so a FreeItem never sees a dead entry.
    int16_t n = Count;
    Count = 0;
    for (int16_t i = 0; i < n; ++i) FreeItem(Items[i]);
}

// Moves the remaining items down in their order: a, nil, b, nil becomes a, b with Count 2. Limit
// is unchanged.
void TCollection::Pack() {
    int16_t j = 0;
    for (int16_t i = 0; i < Count; ++i)
        if (Items[i]) Items[j++] = Items[i];
    Count = j;
}

void TCollection::Error(int code, int info) {
    std::fprintf(stderr, "collection error %d (%s), index %d\n", code,
                 code == coIndexError ? "index out of range"
                 : code == coOverflow ? "collection cannot grow"
                                      : "unknown",
                 info);
}

// The default takes every entry for a TObject pointer, so a collection of anything else must
// override this and PutItem.
void TCollection::FreeItem(void* item) {
    if (item) static_cast<TObject*>(item)->Free();
}

void* TCollection::GetItem(TStream& s) { return s.Get(); }

int16_t TCollection::IndexOf(void* item) {
    for (int16_t i = 0; i < Count; ++i)
        if (Items[i] == item) return i;
    return -1;
}

void TCollection::Insert(void* item) { AtInsert(Count, item); }

void TCollection::PutItem(TStream& s, void* item) const { s.Put(static_cast<TObject*>(item)); }

// Clamps the request to between Count and MaxCollectionSize, so shrinking drops no item. The new
// array is filled before the old one is deleted, and a limit of 0 leaves no array at all.
void TCollection::SetLimit(int16_t aLimit) {
    if (aLimit < Count) aLimit = Count;
    if (aLimit > MaxCollectionSize) aLimit = MaxCollectionSize;
    if (aLimit == Limit) return;
    void** items = nullptr;
    if (aLimit > 0) {
        items = new (std::nothrow) void*[static_cast<std::size_t>(aLimit)];
        if (items == nullptr) return; // no memory: the collection keeps its size
        if (Count) std::memcpy(items, Items, sizeof(void*) * Count);
    }
    delete[] Items;
    Items = items;
    Limit = aLimit;
}

// The field order is the file format and must match the load constructor. An empty collection with
// Limit 10 and Delta 5 is written as 00 00 0A 00 05 00.
void TCollection::Store(TStream& s) const {
    s.WriteInt(Count);
    s.WriteInt(Limit);
    s.WriteInt(Delta);
    for (int16_t i = 0; i < Count; ++i) PutItem(s, Items[i]);
}

// ---------------------------------------------------------------- TSortedCollection

TSortedCollection::TSortedCollection(TStream& s) : TCollection(s, DeferItems{}) { LoadSorted(s); }

void TSortedCollection::LoadSorted(TStream& s) {
    LoadItems(s);
    // The flag follows the items in the stream, so it can be read only after LoadItems has
    // consumed them all.
    Duplicates = s.ReadByte() != 0;
}

void* TSortedCollection::KeyOf(void* item) { return item; }

// Binary search that needs the items in Compare order. With Duplicates a match does not end it, so
// index becomes the first of the equal items: in a, c, c, e a search for c gives 1. A search for d
// gives false and index 3, the place to insert it.
bool TSortedCollection::Search(void* key, int16_t& index) {
    int lo = 0, hi = Count - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = Compare(KeyOf(Items[mid]), key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // hi is already mid - 1, so this ends the loop with index at the match; without
                // duplicates there is no earlier equal item to look for.
                if (!Duplicates) lo = mid;
            }
        }
    }
    index = static_cast<int16_t>(lo);
    return found;
}

// Looks for this very pointer, not just an equal key. Among duplicates it walks on from the first
// match; a different item with the same key gives -1.
int16_t TSortedCollection::IndexOf(void* item) {
    int16_t i = 0;
    if (!Search(KeyOf(item), i)) return -1;
    if (Duplicates)
        while (i < Count && Items[i] != item) ++i;
    return (i < Count && Items[i] == item) ? i : -1;
}

void TSortedCollection::Insert(void* item) {
    int16_t i = 0;
    // Without Duplicates an item whose key is already there is not inserted, and it remains the
    // caller's to free.
    if (!Search(KeyOf(item), i) || Duplicates) AtInsert(i, item);
}

void TSortedCollection::Store(TStream& s) const {
    TCollection::Store(s);
    s.WriteByte(Duplicates ? 1 : 0);
}

// ---------------------------------------------------------------- TStringCollection

TStringCollection::TStringCollection(TStream& s) : TSortedCollection(s, DeferItems{}) {
    // Called from this constructor's body so that GetItem and FreeItem resolve to the string
    // versions.
    LoadSorted(s);
    // Search relies on the order Insert keeps: a stream out of order is not one we wrote.
    for (int16_t i = 1; i < Count && s.Status == stOk; ++i) {
        const int c = Compare(KeyOf(Items[i - 1]), KeyOf(Items[i]));
        // Equal neighbours are an error too unless duplicates are allowed. Failing the stream
        // makes Get destroy this collection and return nullptr.
        if (c > 0 || (c == 0 && !Duplicates)) s.Error(stReadError, 0);
    }
}

TStringCollection::~TStringCollection() { FreeAll(); }

// A null key compares as an empty string. Bytes compare as unsigned values, so 0xE4 sorts after z,
// and a prefix sorts before the longer text.
int TStringCollection::Compare(void* key1, void* key2) {
    const auto* a = static_cast<const std::string*>(key1);
    const auto* b = static_cast<const std::string*>(key2);
    std::string_view va = a ? std::string_view(*a) : std::string_view();
    std::string_view vb = b ? std::string_view(*b) : std::string_view();
    int c = va.compare(vb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void TStringCollection::FreeItem(void* item) { delete static_cast<std::string*>(item); }

void* TStringCollection::GetItem(TStream& s) { return new std::string(s.ReadStr()); }

// Strings go out without a type number, as GetItem expects. A null item is written with length 0
// and so loads again as an empty string object.
void TStringCollection::PutItem(TStream& s, void* item) const {
    const auto* str = static_cast<const std::string*>(item);
    s.WriteStr(str ? std::string_view(*str) : std::string_view());
}

// ---------------------------------------------------------------- registrations

const TStreamRec RCollection{otCollection, &typeid(TCollection),
                             [](TStream& s) -> TStreamable* { return new TCollection(s); }};
const TStreamRec RStringCollection = StreamRecOf<TStringCollection>(otStringCollection);

// May be called more than once, because RegisterType accepts an identical record again.
void RegisterObjects() {
    RegisterType(RCollection);
    RegisterType(RStringCollection);
}

} // namespace ui
