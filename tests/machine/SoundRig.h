#pragma once
// A bench for the sound hardware without a whole machine: a port bus, 1 MB of memory, both
// DMA controllers, a manual clock with an event queue, an IRQ line recorder and a sink
// that records every block played.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "machine/AudioSink.h"
#include "machine/Dma8237.h"
#include "machine/IoBus.h"
#include "machine/SoundBlaster.h"

namespace soundtest {

struct Played {
    machine::AudioFormat format;
    std::vector<uint8_t> bytes;
};

class RecordingSink : public machine::AudioSink {
public:
    explicit RecordingSink(std::vector<Played>& out) : out_(out) {}
    void play(const machine::AudioFormat& f, const uint8_t* data, size_t bytes, machine::AudioGain) override {
        if (out_.empty() || !(out_.back().format == f)) out_.push_back({f, {}});
        out_.back().bytes.insert(out_.back().bytes.end(), data, data + bytes);
    }

private:
    std::vector<Played>& out_;
};

class ManualClock {
public:
    uint64_t now = 0;
    uint64_t eventsRun = 0; // how often the machine would have woken
    uint64_t schedule(uint64_t due, std::function<void()> fn) {
        const uint64_t id = nextId_++;
        events_.emplace(std::make_pair(due, id), std::move(fn));
        return id;
    }
    void cancel(uint64_t id) {
        std::erase_if(events_, [id](const auto& e) { return e.first.second == id; });
    }
    void advanceNs(uint64_t ns) {
        const uint64_t target = now + ns;
        while (!events_.empty() && events_.begin()->first.first <= target) {
            auto it = events_.begin();
            now = std::max(now, it->first.first);
            auto fn = std::move(it->second);
            events_.erase(it);
            ++eventsRun;
            fn();
        }
        now = target;
    }
    void advanceMs(uint64_t ms) { advanceNs(ms * 1'000'000); }
    // What a real-clock dispatcher that fell behind does: runs the overdue events, each
    // seeing its own due time as the present.
    void runOverdue() {
        const uint64_t wall = now;
        while (!events_.empty() && events_.begin()->first.first <= wall) {
            auto it = events_.begin();
            now = it->first.first;
            auto fn = std::move(it->second);
            events_.erase(it);
            ++eventsRun;
            fn();
        }
        now = wall;
    }

private:
    std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> events_;
    uint64_t nextId_ = 1;
};

struct Rig {
    machine::IoBus bus;
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x110000, 0);
    machine::DmaControllers dma{bus, [this](uint32_t a) {
        const size_t at = a % memory.size();
        return machine::DmaControllers::MemoryRun{&memory[at], memory.size() - at};
    }};
    ManualClock clock;
    int irqRaised = 0;  // raiseIrq calls
    int irqLowered = 0; // lowerIrq calls
    int lastLine = -1;
    std::function<void()> onIrq; // runs inside raiseIrq, like a handler delivered at once
    std::vector<Played> played;
    std::unique_ptr<machine::SoundBlaster> card;

    explicit Rig(machine::SoundModel model, uint16_t base = 0x220) {
        machine::MachineConfig config;
        config.sound = model;
        config.sbPort = base;
        machine::CardLinks links;
        links.nowNs = [this] { return clock.now; };
        links.schedule = [this](uint64_t due, std::function<void()> fn) { return clock.schedule(due, std::move(fn)); };
        links.cancel = [this](uint64_t id) { clock.cancel(id); };
        links.raiseIrq = [this](int line) {
            ++irqRaised;
            lastLine = line;
            if (onIrq) onIrq();
        };
        links.lowerIrq = [this](int) { ++irqLowered; };
        card = std::make_unique<machine::SoundBlaster>(bus, dma, std::move(links), config,
                                                       std::make_unique<RecordingSink>(played));
    }

    uint8_t in(uint16_t port) { return bus.read(port); }
    void out(uint16_t port, uint8_t v) { bus.write(port, v); }
    void dsp(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) out(0x22C, b);
    }
    bool resetDsp(uint16_t base = 0x220) {
        out(base + 6, 1);
        out(base + 6, 0);
        return (in(base + 0x0E) & 0x80) && in(base + 0x0A) == 0xAA;
    }
    void mixerWrite(uint8_t reg, uint8_t v) {
        out(0x224, reg);
        out(0x225, v);
    }
    uint8_t mixerRead(uint8_t reg) {
        out(0x224, reg);
        return in(0x225);
    }

    // Programs a channel the way the program's driver does: mode, flip-flop, address,
    // count, page.
    void programDma(int channel, uint32_t linear, uint32_t bytes, bool autoInit) {
        const int c = channel & 3;
        const bool hi = channel >= 4;
        const uint8_t mode = static_cast<uint8_t>(0x48 | c | (autoInit ? 0x10 : 0));
        static const uint16_t pages[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
        out(hi ? 0xD4 : 0x0A, static_cast<uint8_t>(c | 4));
        out(hi ? 0xD6 : 0x0B, mode);
        out(hi ? 0xD8 : 0x0C, 0);
        const uint32_t address = hi ? linear / 2 : linear;
        const uint32_t count = hi ? bytes / 2 - 1 : bytes - 1;
        const uint16_t addrPort = static_cast<uint16_t>(hi ? 0xC0 + 4 * c : 2 * c);
        const uint16_t countPort = static_cast<uint16_t>(hi ? 0xC2 + 4 * c : 2 * c + 1);
        out(addrPort, static_cast<uint8_t>(address));
        out(addrPort, static_cast<uint8_t>(address >> 8));
        out(countPort, static_cast<uint8_t>(count));
        out(countPort, static_cast<uint8_t>(count >> 8));
        out(pages[channel], hi ? static_cast<uint8_t>(((linear >> 16) & 0xFE) | 1) : static_cast<uint8_t>(linear >> 16));
    }
    void unmaskDma(int channel) { out(channel >= 4 ? 0xD4 : 0x0A, static_cast<uint8_t>(channel & 3)); }
    uint16_t readCount(int channel) {
        const bool hi = channel >= 4;
        const int c = channel & 3;
        out(hi ? 0xD8 : 0x0C, 0);
        const uint16_t port = static_cast<uint16_t>(hi ? 0xC2 + 4 * c : 2 * c + 1);
        const uint8_t lo = in(port);
        return static_cast<uint16_t>(lo | (in(port) << 8));
    }
    uint16_t readAddress(int channel) {
        const bool hi = channel >= 4;
        const int c = channel & 3;
        out(hi ? 0xD8 : 0x0C, 0);
        const uint16_t port = static_cast<uint16_t>(hi ? 0xC0 + 4 * c : 2 * c);
        const uint8_t lo = in(port);
        return static_cast<uint16_t>(lo | (in(port) << 8));
    }
    // Everything the card has handed to its sink up to now: a read of its DMA channels'
    // position first makes it hand over what is due (between its own events it batches).
    std::vector<uint8_t> allPlayed() {
        if (card) {
            readCount(card->dma8());
            readCount(card->dma16());
        }
        std::vector<uint8_t> all;
        for (const Played& p : played) all.insert(all.end(), p.bytes.begin(), p.bytes.end());
        return all;
    }
};

} // namespace soundtest
