#pragma once
// The I/O port bus: a table of read and write handlers keyed by port. A device claims its
// ports when installed and holds them in an IoBus::Ports handle, which gives them back
// when the device goes; an unhandled port reads 0xFF and ignores writes. Observers see
// every access (recording buses in tests).
//
// An access is one table load and one call through a plain function pointer, inlined into
// the caller: the robot tick reads port C hundreds of times per interrupt. Handlers come
// either as std::function (any callable) or as a plain function with a context pointer;
// the bus treats both alike, the second merely saves the std::function call. A plain
// handler may also say that a port reads the same, without side effects, however often
// it is read: a wait on such a port (readWhile) is then answered without reading it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "machine/ZeroPages.h"

namespace machine {

class IoBus {
public:
    using ReadFn = std::function<uint8_t(uint16_t port)>;
    using WriteFn = std::function<void(uint16_t port, uint8_t value)>;
    using ReadHandler = uint8_t (*)(void* context, uint16_t port);
    using WriteHandler = void (*)(void* context, uint16_t port, uint8_t value);
    // True, with the value, if the port reads that value on every read for now and a read
    // changes nothing.
    using SteadyHandler = bool (*)(void* context, uint16_t port, uint8_t& value);
    struct Access {
        bool write;
        uint16_t port;
        uint8_t value;
    };
    using Observer = std::function<void(const Access&)>;

    // Ports claimed on a bus, given back when the handle is destroyed or reset. Move-only;
    // the bus must outlive it.
    class Ports {
    public:
        Ports() = default;
        Ports(Ports&& other) noexcept : bus_(other.bus_), token_(other.token_) { other.bus_ = nullptr; }
        Ports& operator=(Ports&& other) noexcept {
            if (this != &other) {
                reset();
                bus_ = other.bus_;
                token_ = other.token_;
                other.bus_ = nullptr;
            }
            return *this;
        }
        Ports(const Ports&) = delete;
        Ports& operator=(const Ports&) = delete;
        ~Ports() { reset(); }

        void reset() {
            if (bus_) bus_->unregisterPorts(token_);
            bus_ = nullptr;
        }
        explicit operator bool() const { return bus_ != nullptr; }

    private:
        friend class IoBus;
        Ports(IoBus& bus, int token) : bus_(&bus), token_(token) {}
        IoBus* bus_ = nullptr;
        int token_ = 0;
    };

    IoBus();

    // Claims count ports from first; the handle releases them. An empty read or write
    // handler leaves that direction unhandled (0xFF, ignored).
    [[nodiscard]] Ports claim(uint16_t first, uint16_t count, ReadFn read, WriteFn write) {
        return Ports(*this, registerPorts(first, count, std::move(read), std::move(write)));
    }
    [[nodiscard]] Ports claim(uint16_t first, uint16_t count, void* context, ReadHandler read, WriteHandler write,
                              SteadyHandler steady = nullptr) {
        return Ports(*this, registerPorts(first, count, context, read, write, steady));
    }

    // The same by hand: the token goes back through unregisterPorts.
    int registerPorts(uint16_t first, uint16_t count, ReadFn read, WriteFn write);
    int registerPorts(uint16_t first, uint16_t count, void* context, ReadHandler read, WriteHandler write,
                      SteadyHandler steady = nullptr);
    void unregisterPorts(int token);

    uint8_t read(uint16_t port) {
        // Without observers the handler's call is the last thing done (a tail call).
        if (!observers_.empty()) return readObserved(port);
        const Range& r = holder(port);
        return r.readHandler(r.context, port);
    }
    void write(uint16_t port, uint8_t value) {
        if (!observers_.empty()) notify(Access{true, port, value});
        const Range& r = holder(port);
        r.writeHandler(r.context, port, value);
    }

    // Reads port as long as its bits under mask show the level (high: any of them set), at
    // most limit times; returns how many reads showed it. The reads are those of the same
    // loop of read(); a steady port without observers is not read at all.
    uint16_t readWhile(uint16_t port, uint8_t mask, bool high, uint16_t limit);

    int addObserver(Observer observer);
    void removeObserver(int token);

private:
    struct Range {
        int token = 0;
        uint16_t first = 0;
        uint16_t count = 0;
        ReadHandler readHandler = nullptr; // never null in a table entry
        WriteHandler writeHandler = nullptr;
        SteadyHandler steadyHandler = nullptr; // may be null
        void* context = nullptr;
        ReadFn read;   // the std::function form (context is then the Range itself)
        WriteFn write;
    };
    static const Range kUnhandled;
    const Range& holder(uint16_t port) const {
        const Range* r = table_[port];
        return r ? *r : kUnhandled;
    }
    void claimPorts(const Range& r);
    void notify(const Access& access);
    uint8_t readObserved(uint16_t port);

    // Newest first: later registrations win on overlaps. Heap-held so that a Range, which
    // may be its own handlers' context, stays where it is while others come and go.
    std::vector<std::unique_ptr<Range>> ranges_;
    // Port -> its range (null where none), kept up to date port by port on every
    // (un)registration. Fresh zero pages (null entries): only the pages of the ports that
    // devices claim are ever written, which keeps building a machine cheap.
    ZeroPages tableStore_;
    const Range** table_ = nullptr; // tableStore_'s entries, 65536
    std::vector<std::pair<int, Observer>> observers_;
    int nextToken_ = 1;
};

} // namespace machine
