/*
 * Routes port accesses through a 65536-entry table that points each port at the range holding it.
 * Registering puts a range at the front of ranges_ and overwrites its table entries; unregistering
 * searches ranges_ from the front to refill the entries it still held. Both handler forms are
 * stored as a plain function with a context, so an access need not tell them apart.
 */
#include "machine/IoBus.h"

#include <algorithm>
#include <new>

namespace machine {

namespace {

uint8_t readNothing(void*, uint16_t) { return 0xFF; }
void writeNothing(void*, uint16_t, uint8_t) {}

} // namespace

// Serves every port whose table entry is null, so read and write need no check for a missing
// handler.
const IoBus::Range IoBus::kUnhandled{0, 0, 0, readNothing, writeNothing, nullptr, nullptr, {}, {}};

IoBus::IoBus()
    : tableStore_(65536 * sizeof(const Range*)), table_(reinterpret_cast<const Range**>(tableStore_.data())) {
    if (!tableStore_) throw std::bad_alloc();
}

int IoBus::registerPorts(uint16_t first, uint16_t count, ReadFn read, WriteFn write) {
    auto range = std::make_unique<Range>();
    range->first = first;
    range->count = count;
    range->context = range.get();
    // The adapter gets the Range back from the context and calls its stored function. The choice
    // is made before the moves below, while read and write can still be tested.
    range->readHandler = read ? [](void* self, uint16_t port) { return static_cast<Range*>(self)->read(port); }
                              : readNothing;
    range->writeHandler = write ? [](void* self, uint16_t port, uint8_t value) {
        static_cast<Range*>(self)->write(port, value);
    } : writeNothing;
    range->read = std::move(read);
    range->write = std::move(write);
    range->token = nextToken_++;
    // Later registrations win over earlier ones on overlapping ports.
    ranges_.insert(ranges_.begin(), std::move(range));
    claimPorts(*ranges_.front());
    return ranges_.front()->token;
}

int IoBus::registerPorts(uint16_t first, uint16_t count, void* context, ReadHandler read, WriteHandler write,
                         SteadyHandler steady) {
    auto range = std::make_unique<Range>();
    range->first = first;
    range->count = count;
    range->context = context;
    range->readHandler = read ? read : readNothing;
    range->writeHandler = write ? write : writeNothing;
    // Without a read handler the port reads 0xFF from readNothing, so a steady answer could
    // contradict it and is dropped.
    range->steadyHandler = read ? steady : nullptr;
    range->token = nextToken_++;
    ranges_.insert(ranges_.begin(), std::move(range));
    claimPorts(*ranges_.front());
    return ranges_.front()->token;
}

void IoBus::unregisterPorts(int token) {
    const auto it = std::find_if(ranges_.begin(), ranges_.end(),
                                 [token](const std::unique_ptr<Range>& r) { return r->token == token; });
    if (it == ranges_.end()) return;
    // Keeps the range alive past the erase: the loop below needs its bounds and compares its
    // address with the table.
    const std::unique_ptr<Range> gone = std::move(*it);
    ranges_.erase(it);
    // Only the ports the range still held change hands: to the newest range left that
    // covers them, else to no one.
    for (uint32_t p = gone->first; p < uint32_t(gone->first) + gone->count && p < 65536; ++p) {
        // If one range took 0x60 to 0x63 and a later one 0x61, removing the first leaves 0x61
        // alone.
        if (table_[p] != gone.get()) continue;
        const Range* next = nullptr;
        for (const auto& r : ranges_) {
            if (p >= r->first && p < uint32_t(r->first) + r->count) {
                next = r.get();
                break;
            }
        }
        table_[p] = next;
    }
}

// A new range is the newest: it takes all its ports.
void IoBus::claimPorts(const Range& r) {
    // The 32-bit counter cannot wrap: 4 ports from 0xFFFE claim 0xFFFE and 0xFFFF, then stop at
    // 65536.
    for (uint32_t p = r.first; p < uint32_t(r.first) + r.count && p < 65536; ++p) table_[p] = &r;
}

uint16_t IoBus::readWhile(uint16_t port, uint8_t mask, bool high, uint16_t limit) {
    const Range& r = holder(port);
    uint8_t value = 0;
    if (observers_.empty() && r.steadyHandler && r.steadyHandler(r.context, port, value))
        return ((value & mask) != 0) == high ? limit : 0;
    // The read that ends the run takes place but is not counted: levels high, high, low return 2
    // after three reads.
    uint16_t n = 0;
    while (n < limit && ((read(port) & mask) != 0) == high) ++n;
    return n;
}

uint8_t IoBus::readObserved(uint16_t port) {
    const Range& r = holder(port);
    const uint8_t value = r.readHandler(r.context, port);
    notify(Access{false, port, value});
    return value;
}

void IoBus::notify(const Access& access) {
    for (auto& [token, obs] : observers_) obs(access);
}

int IoBus::addObserver(Observer observer) {
    const int token = nextToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void IoBus::removeObserver(int token) {
    std::erase_if(observers_, [token](const auto& p) { return p.first == token; });
}

} // namespace machine
