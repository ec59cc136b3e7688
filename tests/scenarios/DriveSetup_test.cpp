// The arm's drive set-up as each caller leaves it: every write to the robot card's ports
// between two `screen` lines of a run (start-up, the homing run, the editor's start and its
// home run, a manual-control dialog), byte for byte, and the move flags and enables after.
//
// The runs are on the simulated arm and the simulated clock, so each sequence is the same
// on every run. A long sequence is pinned by its length, its first writes and a 64-bit
// FNV-1a digest over all of them (port low byte, value).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "robot/Robot.h"
#include "scenarios/AppScenario.h"
#include "support/RecordingBus.h"

namespace {

struct Writes {
    std::size_t count = 0;
    std::string head; // the first 24 writes, "PPP=VV" each, space separated
    uint64_t digest = 0;
    std::string flags; // M1_Step..M4_Step, then the eight enables, as 0/1
};

Writes Summarise(const std::vector<std::pair<uint16_t, uint8_t>>& all) {
    Writes w;
    w.digest = 1469598103934665603ull;
    for (auto [port, value] : all) {
        if (port < 0x300 || port > 0x30B) continue;
        for (uint8_t b : {static_cast<uint8_t>(port), value}) {
            w.digest ^= b;
            w.digest *= 1099511628211ull;
        }
        if (w.count < 24) {
            char text[16];
            std::snprintf(text, sizeof text, "%s%03X=%02X", w.count ? " " : "", port, value);
            w.head += text;
        }
        ++w.count;
    }
    for (auto* f : {&M1_Step, &M2_Step, &M3_Step, &M4_Step, &M1_Links, &M1_Rechts, &M2_Links,
                    &M2_Rechts, &M3_Links, &M3_Rechts, &M4_Links, &M4_Rechts})
        w.flags += f->load() ? '1' : '0';
    return w;
}

class DriveSetup : public scenariotest::AppScenario {
protected:
    // The writes from the start of the program (from: -1) or the from-th `screen` line to
    // the next one; the arm is placed at counts s first, with the coupling holding the
    // upper arm, so a homing run has to drive it again.
    Writes Record(const std::string& script, int from) {
        const uint16_t s[4] = {1200, 1700, 1100, 1050};
        for (int n = 0; n < 4; ++n)
            Card().placeMotor(n + 1, s[n] - 1000.0);
        std::unique_ptr<RecordingBus> bus;
        if (from < 0) bus = std::make_unique<RecordingBus>(m());
        Writes w;
        Run(script, [&](int k) {
            if (k == 0) {
                S1 = s[0];
                S2 = s[1];
                S3 = s[2];
                S4 = s[3];
            }
            if (k == from) {
                bus = std::make_unique<RecordingBus>(m());
            } else if (k == from + 1 && bus) {
                w = Summarise(bus->writes());
                bus.reset();
            }
        });
        return w;
    }
};

struct Case {
    const char* name;
    std::string script;
    int from;
    Writes expected;
};

TEST_F(DriveSetup, EveryCallerWritesTheSamePortsAndLeavesTheSameFlags) {
    const std::string editor = "key Alt-T\nkey Enter\nuntil \"Programmstart\" 2\n";
    const std::vector<Case> cases = {
        {"start-up",
         "wait 0.1\nscreen\nkey F10\n",
         -1,
         {53,
          "303=8B 300=00 307=36 307=76 307=B2 30B=32 30B=72 30B=B2 304=14 304=00 305=E8 305=03 "
          "306=01 306=00 308=01 308=00 309=01 309=00 30A=01 30A=00 306=01 306=00 308=01 308=00",
          0x34107d3a7ca5cf44ull, "000011111111"}},
        {"homing run",
         "wait 0.1\nscreen\nkey F9\nwait 40\nscreen\nkey F10\n",
         0,
         {61195,
          "30A=DD 30A=00 300=00 300=01 300=05 300=15 300=55 306=C9 306=00 308=C9 308=00 309=C9 "
          "309=00 300=45 306=C9 306=00 308=C9 308=00 309=C9 309=00 300=45 306=C9 306=00 308=C9",
          0x75489e4ad2eb642full, "000001010101"}},
        {"homing run stopped by a key",
         "wait 0.1\nscreen\nkey F9\nwait 1.5\nkey x\nwait 0.2\nscreen\nkey F10\n",
         0,
         {11093,
          "30A=DD 30A=00 300=00 300=01 300=05 300=15 300=55 306=C9 306=00 308=C9 308=00 309=C9 "
          "309=00 300=45 306=C9 306=00 308=C9 308=00 309=C9 309=00 300=45 306=C9 306=00 308=C9",
          0x27182e23f1c583b4ull, "000011100111"}},
        {"editor start",
         ("wait 0.1\nscreen\n" + editor + "screen\nkey Alt-B\nwait 0.2\nkey F10\n"),
         0,
         {19,
          "300=00 300=00 300=00 300=00 300=00 306=01 306=00 308=01 308=00 309=01 309=00 30A=DD "
          "30A=00 300=00 300=00 300=00 300=00 300=00 300=00",
          0x3487434990b957ebull, "000011100111"}},
        {"editor home run",
         ("wait 0.1\n" + editor +
          "screen\nkey Alt-H\nwait 40\nscreen\nkey Alt-B\nwait 0.2\nkey F10\n"),
         0,
         {65437,
          "30A=DD 30A=00 300=00 300=01 300=05 300=15 300=55 306=97 306=00 308=97 308=00 309=97 "
          "309=00 300=45 306=97 306=00 308=98 308=00 309=97 309=00 300=45 306=97 306=00 308=98",
          0x0b97ee79ae2a91f4ull, "000001010101"}},
        {"editor home run stopped by a key",
         ("wait 0.1\n" + editor +
          "screen\nkey Alt-H\nwait 1.5\nkey x\nuntil \"abgebrochen\" 2\nscreen\nkey Enter\n"
          "wait 0.2\nkey Alt-B\nwait 0.2\nkey F10\n"),
         0,
         {11049,
          "30A=DD 30A=00 300=00 300=01 300=05 300=15 300=55 306=97 306=00 308=97 308=00 309=97 "
          "309=00 300=45 306=97 306=00 308=98 308=00 309=97 309=00 300=45 306=97 306=00 308=98",
          0xbdfdd59c106ec6d9ull, "000011100111"}},
        {"keyboard control",
         "wait 0.1\nscreen\nkey F6\nuntil \"Tastatur-Steuerung\" 2\nkey Esc\nwait 0.2\nscreen\nkey "
         "F10\n",
         0,
         {72,
          "306=01 306=00 308=01 308=00 309=01 309=00 30A=DD 30A=00 300=00 300=00 300=00 300=00 "
          "300=00 300=00 300=00 300=00 300=00 300=00 300=00 300=00 300=00 300=00 300=00 300=00",
          0xa86a1d9cb34cabf3ull, "000011100111"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const Writes w = Record(c.script, c.from);
        char seen[80];
        std::snprintf(seen, sizeof seen, "%zu writes, digest 0x%016llx", w.count,
                      static_cast<unsigned long long>(w.digest));
        EXPECT_EQ(w.count, c.expected.count) << seen;
        EXPECT_EQ(w.head, c.expected.head);
        EXPECT_EQ(w.digest, c.expected.digest) << seen;
        EXPECT_EQ(w.flags, c.expected.flags);
    }
}

} // namespace
