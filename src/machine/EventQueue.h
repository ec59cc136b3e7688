#pragma once
// The machine's pending events, earliest first; events due at the same time keep the
// order they were scheduled in. A handful are pending at any time (the timer chips, the
// sound card, a BIOS wait), so a sorted vector beats a tree: no allocation once its
// capacity is reached (the callables are small enough for std::function's own storage),
// and the earliest is at the front. Not locked: the owner guards it.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace machine {

class EventQueue {
public:
    using Id = uint64_t;

    EventQueue() { entries_.reserve(32); }

    bool empty() const { return entries_.empty(); }
    // Due time of the earliest event; only when not empty.
    uint64_t firstDue() const { return entries_.front().due; }

    // Returns the new event's id (never 0) and whether it is now the earliest.
    std::pair<Id, bool> add(uint64_t due, std::function<void()> fn) {
        const Id id = nextId_++;
        // After every event due at or before it: equal times run in scheduling order.
        const auto at = std::upper_bound(entries_.begin(), entries_.end(), due,
                                         [](uint64_t d, const Entry& e) { return d < e.due; });
        const bool earliest = at == entries_.begin();
        entries_.insert(at, Entry{due, id, std::move(fn)});
        return {id, earliest};
    }

    // Takes the earliest event if it is due at or before limit.
    bool popDue(uint64_t limit, uint64_t& due, std::function<void()>& fn) {
        if (entries_.empty() || entries_.front().due > limit) return false;
        due = entries_.front().due;
        fn = std::move(entries_.front().fn);
        entries_.erase(entries_.begin());
        return true;
    }

    // Unknown or already run: nothing happens.
    void remove(Id id) {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
        if (it != entries_.end()) entries_.erase(it);
    }

private:
    struct Entry {
        uint64_t due;
        Id id;
        std::function<void()> fn;
    };
    std::vector<Entry> entries_;
    Id nextId_ = 1;
};

} // namespace machine
