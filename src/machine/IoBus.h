#pragma once
// The I/O port bus: a table of read and write handlers keyed by port. A device registers
// its ports when installed and unregisters them when destroyed; an unhandled port reads
// 0xFF and ignores writes. Observers see every access (recording buses in tests).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace machine {

class IoBus {
public:
    using ReadFn = std::function<uint8_t(uint16_t port)>;
    using WriteFn = std::function<void(uint16_t port, uint8_t value)>;
    struct Access {
        bool write;
        uint16_t port;
        uint8_t value;
    };
    using Observer = std::function<void(const Access&)>;

    int registerPorts(uint16_t first, uint16_t count, ReadFn read, WriteFn write);
    void unregisterPorts(int token);

    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t value);

    int addObserver(Observer observer);
    void removeObserver(int token);

private:
    struct Range {
        int token;
        uint16_t first;
        uint16_t count;
        ReadFn read;
        WriteFn write;
    };
    void rebuildTable();

    std::vector<Range> ranges_; // newest first: later registrations win on overlaps
    // Port -> its range (nullptr: unhandled), rebuilt on every (un)registration so that an
    // access is one table load; the robot tick reads port C hundreds of times.
    std::unique_ptr<std::array<const Range*, 65536>> table_ =
        std::make_unique<std::array<const Range*, 65536>>();
    std::vector<std::pair<int, Observer>> observers_;
    int nextToken_ = 1;
};

} // namespace machine
