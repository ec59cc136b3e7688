// The port bus on its own: both handler forms, overlaps, unhandled ports, observers, waits
// on a port level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/IoBus.h"
#include "support/RecordingBus.h"

namespace {

// A device with plain-function handlers: reads give base + port offset, writes are kept.
struct PlainDevice {
    uint8_t base = 0;
    std::vector<std::pair<uint16_t, uint8_t>> written;
    int attach(machine::IoBus& bus, uint16_t first, uint16_t count) {
        return bus.registerPorts(
            first, count, this,
            [](void* self, uint16_t port) {
                auto* d = static_cast<PlainDevice*>(self);
                return static_cast<uint8_t>(d->base + (port & 0x0F));
            },
            [](void* self, uint16_t port, uint8_t value) { static_cast<PlainDevice*>(self)->written.emplace_back(port, value); });
    }
};

TEST(IoBus, LaterRegistrationsWinAcrossBothHandlerFormsAndUnhandledPortsReadFF) {
    machine::IoBus bus;
    std::vector<std::pair<uint16_t, uint8_t>> fnWritten;
    const int fnToken = bus.registerPorts(
        0x300, 8, [](uint16_t port) { return static_cast<uint8_t>(0x80 | (port & 0x0F)); },
        [&](uint16_t port, uint8_t value) { fnWritten.emplace_back(port, value); });
    PlainDevice plain{0x40, {}};
    const int plainToken = plain.attach(bus, 0x304, 8); // overlaps 0x304..0x307
    const int readOnly = bus.registerPorts(0x30C, 1, nullptr, [](void*, uint16_t) -> uint8_t { return 0x5A; }, nullptr);

    struct Case {
        uint16_t port;
        uint8_t read;
    };
    for (const Case c : {Case{0x2FF, 0xFF}, Case{0x300, 0x80}, Case{0x303, 0x83}, Case{0x304, 0x44},
                         Case{0x30B, 0x4B}, Case{0x30C, 0x5A}, Case{0x30D, 0xFF}}) {
        EXPECT_EQ(bus.read(c.port), c.read) << std::hex << c.port;
    }
    bus.write(0x303, 1);
    bus.write(0x305, 2);
    bus.write(0x30C, 3); // no write handler: ignored
    bus.write(0x2FF, 4); // unhandled: ignored
    EXPECT_EQ(fnWritten, (std::vector<std::pair<uint16_t, uint8_t>>{{0x303, 1}}));
    EXPECT_EQ(plain.written, (std::vector<std::pair<uint16_t, uint8_t>>{{0x305, 2}}));

    // Taking the newer range away uncovers the older one; taking that away leaves nothing.
    bus.unregisterPorts(plainToken);
    EXPECT_EQ(bus.read(0x305), 0x85);
    EXPECT_EQ(bus.read(0x30B), 0xFF);
    bus.unregisterPorts(fnToken);
    bus.unregisterPorts(readOnly);
    EXPECT_EQ(bus.read(0x300), 0xFF);
    EXPECT_EQ(bus.read(0x30C), 0xFF);
}

TEST(IoBus, TakingAnOlderOrMiddleRangeAwayLeavesTheNewerOnesWhereTheyWin) {
    // Three layers over 0x300..: a 0x300-0x30F, b 0x304-0x30B, c 0x306-0x307 (newest).
    machine::IoBus bus;
    PlainDevice a{0x10, {}}, b{0x20, {}}, c{0x30, {}};
    const int ta = a.attach(bus, 0x300, 16);
    const int tb = b.attach(bus, 0x304, 8);
    c.attach(bus, 0x306, 2);
    auto reads = [&bus] {
        std::vector<uint8_t> r;
        for (uint16_t p = 0x2FF; p <= 0x310; ++p) r.push_back(bus.read(p));
        return r;
    };
    auto expect = [](std::initializer_list<std::pair<int, uint8_t>> spans) { // (ports, base) from 0x2FF
        std::vector<uint8_t> r;
        uint16_t port = 0x2FF;
        for (const auto& [n, base] : spans)
            for (int i = 0; i < n; ++i, ++port) r.push_back(base == 0xFF ? 0xFF : static_cast<uint8_t>(base + (port & 0x0F)));
        return r;
    };
    bus.unregisterPorts(tb); // the middle one: a shows again around c
    EXPECT_EQ(reads(), expect({{1, 0xFF}, {6, 0x10}, {2, 0x30}, {8, 0x10}, {1, 0xFF}}));
    bus.unregisterPorts(ta); // the oldest: only c is left
    EXPECT_EQ(reads(), expect({{7, 0xFF}, {2, 0x30}, {9, 0xFF}}));
    bus.unregisterPorts(12345); // an unknown token changes nothing
    EXPECT_EQ(reads(), expect({{7, 0xFF}, {2, 0x30}, {9, 0xFF}}));
}

TEST(IoBus, ObserversSeeEveryAccessOfEitherFormWithTheValueRead) {
    machine::IoBus bus;
    PlainDevice plain{0x10, {}};
    plain.attach(bus, 0x300, 4);
    bus.registerPorts(0x220, 1, [](uint16_t) -> uint8_t { return 0x77; }, nullptr);
    EXPECT_EQ(bus.read(0x301), 0x11); // before the observer: not in its record below
    {
        RecordingBus rec(bus);
        EXPECT_EQ(bus.read(0x302), 0x12);
        bus.write(0x303, 9);
        EXPECT_EQ(bus.read(0x220), 0x77);
        EXPECT_EQ(bus.read(0x2F8), 0xFF);
        const auto got = rec.accesses();
        ASSERT_EQ(got.size(), 4u);
        const machine::IoBus::Access want[] = {{false, 0x302, 0x12}, {true, 0x303, 9}, {false, 0x220, 0x77},
                                               {false, 0x2F8, 0xFF}};
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].write, want[i].write) << i;
            EXPECT_EQ(got[i].port, want[i].port) << i;
            EXPECT_EQ(got[i].value, want[i].value) << i;
        }
    }
    // The observer gone, reads take the direct path again and still answer.
    EXPECT_EQ(bus.read(0x302), 0x12);
}

// A claimed range stays while its handle lives, moves with it, and goes when the handle
// does: the older claim it covered answers again, and nothing is released twice.
TEST(IoBus, PortsHandleReleasesItsClaimOnceWhereverItMoved) {
    machine::IoBus bus;
    machine::IoBus::Ports below = bus.claim(0x300, 4, [](uint16_t) -> uint8_t { return 0x11; }, nullptr);
    machine::IoBus::Ports moved;
    {
        machine::IoBus::Ports over = bus.claim(0x302, 1, [](uint16_t) -> uint8_t { return 0x22; }, nullptr);
        EXPECT_EQ(bus.read(0x302), 0x22);
        moved = std::move(over);
        EXPECT_FALSE(over);
    } // the moved-from handle goes here and must not take the claim with it
    ASSERT_TRUE(moved);
    EXPECT_EQ(bus.read(0x302), 0x22);
    moved = bus.claim(0x301, 1, [](uint16_t) -> uint8_t { return 0x33; }, nullptr); // replaces: old claim released
    EXPECT_EQ(bus.read(0x302), 0x11);
    EXPECT_EQ(bus.read(0x301), 0x33);
    moved.reset();
    EXPECT_EQ(bus.read(0x301), 0x11);
    below.reset();
    below.reset();
    EXPECT_EQ(bus.read(0x300), 0xFF);
}

// A port that reads a scripted sequence of values (the last one repeats) and counts its
// reads; held steady, it tells the bus it reads its current value for now.
struct SequencePort {
    std::vector<uint8_t> values;
    bool steady = false;
    size_t reads = 0;
    machine::IoBus::Ports attach(machine::IoBus& bus, uint16_t port) {
        return bus.claim(
            port, 1, this,
            [](void* self, uint16_t) {
                auto* d = static_cast<SequencePort*>(self);
                const uint8_t v = d->values[std::min(d->reads, d->values.size() - 1)];
                ++d->reads;
                return v;
            },
            nullptr,
            [](void* self, uint16_t, uint8_t& value) {
                auto* d = static_cast<SequencePort*>(self);
                if (!d->steady) return false;
                value = d->values[std::min(d->reads, d->values.size() - 1)];
                return true;
            });
    }
};

// readWhile counts and reads as the loop `while (n < limit && level(read())) ++n` does.
TEST(IoBus, ReadWhileCountsTheReadsThatShowTheLevelAndStopsAtTheLimit) {
    struct Case {
        std::vector<uint8_t> values;
        uint8_t mask;
        bool high;
        uint16_t limit;
        uint16_t count;
        size_t reads;
    } cases[] = {
        {{0x01, 0x01, 0x00}, 0x01, true, 255, 2, 3},   // two high, then the low read ends it
        {{0x00}, 0x01, true, 255, 0, 1},               // low at once
        {{0x00}, 0x01, false, 255, 255, 255},          // low throughout: the limit, no read more
        {{0x02, 0x02, 0x03}, 0x01, false, 255, 2, 3},  // other bits do not count
        {{0x02, 0x01}, 0x03, true, 255, 255, 255},     // any bit under the mask is high
        {{0x01}, 0x01, true, 0, 0, 0},                 // no reads allowed
    };
    for (const Case& c : cases) {
        machine::IoBus bus;
        SequencePort dev{c.values};
        const auto ports = dev.attach(bus, 0x302);
        EXPECT_EQ(bus.readWhile(0x302, c.mask, c.high, c.limit), c.count) << int(c.values[0]) << int(c.mask);
        EXPECT_EQ(dev.reads, c.reads) << int(c.values[0]) << int(c.mask);
    }
    machine::IoBus bus;
    EXPECT_EQ(bus.readWhile(0x2F8, 0x80, true, 10), 10); // unhandled: 0xFF
}

// A steady port answers a wait without being read, with the count the reads would give;
// an observer still sees every read.
TEST(IoBus, ReadWhileOnASteadyPortReadsNothingUnlessObserved) {
    for (const uint8_t value : {uint8_t{0x00}, uint8_t{0x01}}) {
        machine::IoBus bus;
        SequencePort dev{{value}, true};
        const auto ports = dev.attach(bus, 0x302);
        EXPECT_EQ(bus.readWhile(0x302, 0x01, true, 255), value ? 255 : 0);
        EXPECT_EQ(bus.readWhile(0x302, 0x01, false, 255), value ? 0 : 255);
        EXPECT_EQ(dev.reads, 0u);
        RecordingBus rec(bus);
        EXPECT_EQ(bus.readWhile(0x302, 0x01, false, 255), value ? 0 : 255);
        EXPECT_EQ(dev.reads, value ? 1u : 255u);
        EXPECT_EQ(rec.accesses().size(), dev.reads);
    }
}

} // namespace
