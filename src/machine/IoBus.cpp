#include "machine/IoBus.h"

#include <algorithm>

namespace machine {

int IoBus::registerPorts(uint16_t first, uint16_t count, ReadFn read, WriteFn write) {
    const int token = nextToken_++;
    // Later registrations win over earlier ones on overlapping ports.
    ranges_.insert(ranges_.begin(), Range{token, first, count, std::move(read), std::move(write)});
    return token;
}

void IoBus::unregisterPorts(int token) {
    std::erase_if(ranges_, [token](const Range& r) { return r.token == token; });
}

uint8_t IoBus::read(uint16_t port) {
    uint8_t value = 0xFF;
    for (auto& r : ranges_) {
        if (port >= r.first && port - r.first < r.count) {
            if (r.read) value = r.read(port);
            break;
        }
    }
    for (auto& [token, obs] : observers_) obs(Access{false, port, value});
    return value;
}

void IoBus::write(uint16_t port, uint8_t value) {
    for (auto& [token, obs] : observers_) obs(Access{true, port, value});
    for (auto& r : ranges_) {
        if (port >= r.first && port - r.first < r.count) {
            if (r.write) r.write(port, value);
            break;
        }
    }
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
