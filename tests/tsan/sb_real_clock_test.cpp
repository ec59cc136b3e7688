// The sound card on the real clock: playback events and the card's IRQ handler on the
// dispatcher thread while the main program reads the DMA position. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "machine/AddressSpace.h"
#include "machine/AudioSink.h"
#include "machine/Machine.h"
#include "platform/Ports.h"

namespace {

std::atomic<int> gCardIrqs{0};

void cardHandler() {
    PortIn(0x22E); // acknowledge the 8-bit interrupt
    gCardIrqs.fetch_add(1, std::memory_order_relaxed);
    PortOut(0x20, 0x20);
}

TEST(SbRealClock, PlaysTheRingAndInterruptsInWallTime) {
    const auto wav = std::filesystem::temp_directory_path() / ("velmora-sb-real-" + std::to_string(::getpid()) + ".wav");
    machine::MachineConfig c;
    c.clock = machine::ClockKind::Real;
    c.robot = machine::RobotBackend::None;
    c.sound = machine::SoundModel::Sb16;
    c.audio = machine::AudioOut::WavFile;
    c.audioWavFile = wav.string();
    c.joystick = machine::JoystickKind::None;
    c.emsKb = 0;
    auto m = std::make_unique<machine::Machine>(c);

    const uint32_t ring = 0x30000, ringBytes = 2205; // 8-bit mono 22050 Hz, 0.1 s
    std::vector<uint8_t> ringCopy(ringBytes);
    for (uint32_t i = 0; i < ringBytes; ++i) {
        ringCopy[i] = static_cast<uint8_t>(i * 31 + 7);
        m->memory().writeB(ring + i, ringCopy[i]);
    }
    gCardIrqs = 0;
    InterruptsOff();
    SetVector(0x0D, cardHandler);
    InterruptsOn();
    PortOut(0x21, PortIn(0x21) & ~0x20);
    PortOut(0x226, 1);
    PortOut(0x226, 0);
    ASSERT_EQ(PortIn(0x22A), 0xAA);
    PortOut(0x0A, 1 | 4);
    PortOut(0x0B, 0x48 | 0x10 | 1);
    PortOut(0x0C, 0);
    PortOut(0x02, 0x00);
    PortOut(0x02, 0x00);
    PortOut(0x03, static_cast<uint8_t>(ringBytes - 1));
    PortOut(0x03, static_cast<uint8_t>((ringBytes - 1) >> 8));
    PortOut(0x83, 0x03);
    for (uint8_t b : {0x41, 0x56, 0x22, 0xC6, 0x00, 0x71, 0x02}) PortOut(0x22C, b); // blocks of 626 bytes
    PortOut(0x0A, 1);

    const auto start = std::chrono::steady_clock::now();
    uint16_t moved = 0, last = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
        InterruptsOff();
        PortOut(0x0C, 0);
        const uint8_t lo = PortIn(0x02);
        const uint16_t address = static_cast<uint16_t>(lo | (PortIn(0x02) << 8));
        InterruptsOn();
        if (address != last) ++moved;
        last = address;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int irqs = gCardIrqs.load();
    m.reset();

    EXPECT_GT(moved, 20); // the position advances while the main program watches
    // 300 ms at 22050 Hz in blocks of 626 bytes: about 10 interrupts.
    EXPECT_GE(irqs, 7);
    EXPECT_LE(irqs, 14);
    std::ifstream in(wav, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(wav);
    ASSERT_GT(file.size(), 44u + 4000);
    for (size_t i = 44; i < file.size(); ++i)
        ASSERT_EQ(static_cast<uint8_t>(file[i]), ringCopy[(i - 44) % ringBytes]) << i;
}

} // namespace
