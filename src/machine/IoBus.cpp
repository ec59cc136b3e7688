#include "machine/IoBus.h"

#include <algorithm>

namespace machine {

int IoBus::registerPorts(uint16_t first, uint16_t count, ReadFn read, WriteFn write) {
    const int token = nextToken_++;
    // Later registrations win over earlier ones on overlapping ports.
    ranges_.insert(ranges_.begin(), Range{token, first, count, std::move(read), std::move(write)});
    rebuildTable();
    return token;
}

void IoBus::unregisterPorts(int token) {
    std::erase_if(ranges_, [token](const Range& r) { return r.token == token; });
    rebuildTable();
}

void IoBus::rebuildTable() {
    table_->fill(nullptr);
    // Oldest first, so that newer ranges overwrite older ones where they overlap.
    for (std::size_t i = ranges_.size(); i-- > 0;) {
        const Range& r = ranges_[i];
        for (uint32_t p = r.first; p < uint32_t(r.first) + r.count && p < 65536; ++p)
            (*table_)[p] = &r;
    }
}

uint8_t IoBus::read(uint16_t port) {
    uint8_t value = 0xFF;
    if (const Range* r = (*table_)[port]; r && r->read) value = r->read(port);
    if (!observers_.empty())
        for (auto& [token, obs] : observers_) obs(Access{false, port, value});
    return value;
}

void IoBus::write(uint16_t port, uint8_t value) {
    for (auto& [token, obs] : observers_) obs(Access{true, port, value});
    if (const Range* r = (*table_)[port]; r && r->write) r->write(port, value);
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
