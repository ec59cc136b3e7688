#pragma once
// The framework's object model: TObject, stream registration, streams and collections.
//
// Streams write every number little-endian with a fixed width, whatever the host, so a
// stream file has the same bytes on every machine and older files keep loading. Put/Get identify a class by a registered
// 16-bit type number (0 = nil). A stream that has failed does nothing until Reset().
//
// Collections hold untyped item pointers and own them: FreeItem disposes of an item
// (TObject* by default). A class that overrides FreeItem must call FreeAll() in its own
// destructor, because the base destructor can no longer reach the override. Likewise a
// class that overrides GetItem loads through the deferred stream constructor and calls
// LoadItems() in its own constructor (see TStringCollection).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace ui {

class TStream;

// Root of every framework object.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject();
    // Destroys a heap object (the framework's Dispose(P, Done)).
    void Free();
};

// An object that can be written to a stream. Reading is the class's load constructor
// T(TStream&), reached through its registration record.
class TStreamable : public TObject {
public:
    virtual void Store(TStream& s) const = 0;
};

// Registration record of a stream type: the type number, the class it stands for and the
// function that builds an object from a stream (the load constructor).
struct TStreamRec {
    uint16_t ObjType = 0;
    const std::type_info* Type = nullptr;
    TStreamable* (*Load)(TStream&) = nullptr;
};

// The record for class T with load constructor T(TStream&).
template <class T> constexpr TStreamRec StreamRecOf(uint16_t objType) {
    return TStreamRec{objType, &typeid(T), [](TStream& s) -> TStreamable* { return new T(s); }};
}

// Registers a stream type. Registering the same record again is fine; a type number or a
// class already registered with a different record, or the type number 0, is refused:
// the first registration stays, a message goes to stderr and the result is false.
bool RegisterType(const TStreamRec& rec);
// The record of a type number, or nullptr.
const TStreamRec* FindStreamRec(uint16_t objType);

// Stream status codes.
enum : int {
    stOk = 0,
    stError = -1,      // access error
    stInitError = -2,  // cannot initialise (open/create failed)
    stReadError = -3,  // read beyond end of stream
    stWriteError = -4, // cannot expand stream
    stGetError = -5,   // Get of an unregistered type number
    stPutError = -6,   // Put of an unregistered type
};

// TDosStream/TBufStream access modes.
enum : uint16_t {
    stCreate = 0x3C00,
    stOpenRead = 0x3D00,
    stOpenWrite = 0x3D01,
    stOpen = 0x3D02,
};

class TStream : public TObject {
public:
    int Status = stOk;
    int ErrorInfo = 0; // DOS error code, or the unregistered type number

    // Records the first error; the stream then ignores every call until Reset().
    virtual void Error(int code, int info);
    void Reset();

    // After an error, Read fills the buffer with zeros.
    virtual void Read(void* buf, std::size_t count) = 0;
    virtual void Write(const void* buf, std::size_t count) = 0;
    virtual void Seek(int32_t pos) = 0;
    virtual int32_t GetPos() = 0;
    virtual int32_t GetSize() = 0;
    virtual void Truncate() = 0; // cuts the stream at the current position
    virtual void Flush();
    void CopyFrom(TStream& s, int32_t count);

    // Objects: 16-bit type number, then the object's Store. nullptr writes 0.
    void Put(const TObject* p);
    // Reads a type number and builds the object; nullptr for 0 or on error. Objects may
    // nest (collections of collections) up to kMaxGetDepth deep. A load constructor that
    // finds data no Store can have written fails the stream; Get then destroys what it
    // built and returns nullptr, so every object it returns is whole.
    TStreamable* Get();
    static constexpr int kMaxGetDepth = 64;

    // Pascal string: length byte, then the bytes (at most 255; longer text is cut).
    std::string ReadStr();
    void WriteStr(std::string_view s);
    // Null-terminated string: 16-bit length, then the bytes.
    std::string StrRead();
    void StrWrite(std::string_view s);

    // Little-endian numbers.
    uint8_t ReadByte();
    void WriteByte(uint8_t v);
    uint16_t ReadWord();
    void WriteWord(uint16_t v);
    int16_t ReadInt();
    void WriteInt(int16_t v);
    int32_t ReadLong();
    void WriteLong(int32_t v);

protected:
    bool ok() const { return Status == stOk; }

private:
    int getDepth_ = 0;
};

// A file through the DOS layer, unbuffered.
class TDosStream : public TStream {
public:
    TDosStream(std::string_view fileName, uint16_t mode);
    ~TDosStream() override;

    void Read(void* buf, std::size_t count) override;
    void Write(const void* buf, std::size_t count) override;
    void Seek(int32_t pos) override;
    int32_t GetPos() override;
    int32_t GetSize() override;
    void Truncate() override;

    int Handle = -1; // DOS handle, -1 when the file is not open

protected:
    void rawRead(void* buf, std::size_t count, std::size_t& done);
    void rawWrite(const void* buf, std::size_t count);
    void rawSeek(int32_t pos);
};

// A file with a buffer of the given size. Pending writes reach the file on Flush, Seek,
// Truncate, GetSize and destruction.
class TBufStream : public TDosStream {
public:
    TBufStream(std::string_view fileName, uint16_t mode, uint16_t bufSize);
    ~TBufStream() override;

    void Read(void* buf, std::size_t count) override;
    void Write(const void* buf, std::size_t count) override;
    void Seek(int32_t pos) override;
    int32_t GetPos() override;
    int32_t GetSize() override;
    void Truncate() override;
    void Flush() override;

private:
    std::vector<uint8_t> buffer_;
    std::size_t bufLen_ = 0;   // valid bytes in buffer_ (read data or pending writes)
    std::size_t bufPtr_ = 0;   // next read position in buffer_
    bool writing_ = false;     // buffer_ holds pending writes
    int32_t pos_ = 0;          // logical position
};

// A stream in memory (tests, copies of objects).
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}

    void Read(void* buf, std::size_t count) override;
    void Write(const void* buf, std::size_t count) override;
    void Seek(int32_t pos) override;
    int32_t GetPos() override;
    int32_t GetSize() override;
    void Truncate() override;

    const std::vector<uint8_t>& Data() const { return data_; }

private:
    std::vector<uint8_t> data_;
    std::size_t pos_ = 0;
};

// Collection error codes passed to TCollection::Error.
enum : int { coIndexError = -1, coOverflow = -2 };
inline constexpr int16_t MaxCollectionSize = 16380;

class TCollection : public TStreamable {
public:
    void** Items = nullptr;
    int16_t Count = 0;
    int16_t Limit = 0;
    int16_t Delta = 0;

    TCollection(int16_t aLimit, int16_t aDelta);
    // Load: Count, Limit, Delta, room for Limit items, then Count items through GetItem.
    explicit TCollection(TStream& s);
    ~TCollection() override;

    using TObject::Free;

    void* At(int16_t index);
    void AtDelete(int16_t index);
    void AtFree(int16_t index);
    void AtInsert(int16_t index, void* item);
    void AtPut(int16_t index, void* item);
    void Delete(void* item);
    void DeleteAll();
    void Free(void* item);
    void FreeAll();
    void Pack(); // drops nil items

    // Reports an index error (coIndexError) or a collection that cannot grow (coOverflow).
    // The operation that failed has no effect. The default writes one line to stderr.
    virtual void Error(int code, int info);
    virtual void FreeItem(void* item);
    virtual void* GetItem(TStream& s);
    virtual int16_t IndexOf(void* item);
    virtual void Insert(void* item);
    virtual void PutItem(TStream& s, void* item) const;
    virtual void SetLimit(int16_t aLimit);

    void Store(TStream& s) const override;

    template <class F> void* FirstThat(F&& test) {
        for (int16_t i = 0; i < Count; ++i)
            if (test(Items[i])) return Items[i];
        return nullptr;
    }
    template <class F> void* LastThat(F&& test) {
        for (int16_t i = Count; i-- > 0;)
            if (test(Items[i])) return Items[i];
        return nullptr;
    }
    template <class F> void ForEach(F&& action) {
        for (int16_t i = 0; i < Count; ++i) action(Items[i]);
    }

protected:
    struct DeferItems {};
    // Reads only Count, Limit and Delta; the derived constructor calls LoadItems.
    TCollection(TStream& s, DeferItems);
    void LoadItems(TStream& s);

private:
    int16_t pendingCount_ = 0; // items still to be loaded by LoadItems
};

// A collection kept in the order of Compare(KeyOf(a), KeyOf(b)).
class TSortedCollection : public TCollection {
public:
    bool Duplicates = false;

    TSortedCollection(int16_t aLimit, int16_t aDelta) : TCollection(aLimit, aDelta) {}
    explicit TSortedCollection(TStream& s);

    virtual int Compare(void* key1, void* key2) = 0;
    virtual void* KeyOf(void* item);
    // True when an item with this key is there; index is its place or where it would go.
    virtual bool Search(void* key, int16_t& index);
    int16_t IndexOf(void* item) override;
    void Insert(void* item) override;
    void Store(TStream& s) const override;

protected:
    TSortedCollection(TStream& s, DeferItems d) : TCollection(s, d) {}
    void LoadSorted(TStream& s); // items, then the Duplicates byte
};

// Sorted collection of heap strings (std::string*), compared byte by byte.
class TStringCollection : public TSortedCollection {
public:
    TStringCollection(int16_t aLimit, int16_t aDelta) : TSortedCollection(aLimit, aDelta) {}
    explicit TStringCollection(TStream& s);
    ~TStringCollection() override;

    int Compare(void* key1, void* key2) override;
    void FreeItem(void* item) override;
    void* GetItem(TStream& s) override;
    void PutItem(TStream& s, void* item) const override;
};

// Registration records of the framework's own stream types.
inline constexpr uint16_t otCollection = 50;
inline constexpr uint16_t otStringCollection = 51;
extern const TStreamRec RCollection;
extern const TStreamRec RStringCollection;
void RegisterObjects();

} // namespace ui
