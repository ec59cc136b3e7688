// Cost of the sound hardware per second of machine time: the card consuming its DMA ring
// (44100 Hz 16-bit stereo into a null sink), the SDL sink's conversion to the device
// format, and an EMS page map with data written through the frame.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "machine/AddressSpace.h"
#include "machine/AudioQueue.h"
#include "machine/Dma8237.h"
#include "machine/IoBus.h"
#include "machine/Machine.h"
#include "machine/SoundBlaster.h"

namespace {

// Drives the card without a whole machine: a local clock and an ordered event map stand behind its
// links, and the loop jumps from one due event to the next instead of waiting. The links hold
// references to these locals, so they are declared before the card and outlive it.
void BM_CardPlaysOneSecond(benchmark::State& state) {
    machine::IoBus bus;
    std::vector<uint8_t> memory(0x110000, 0x11);
    // Addresses wrap at the end of the memory, and the run returned reaches only to that end, so a
    // transfer cannot go past the vector.
    machine::DmaControllers dma(bus, [&](uint32_t a) {
        const size_t at = a % memory.size();
        return machine::DmaControllers::MemoryRun{&memory[at], memory.size() - at};
    });
    uint64_t now = 0, nextId = 1;
    // The key is due time, then id, so events due at the same moment run in the order they were
    // scheduled.
    std::map<std::pair<uint64_t, uint64_t>, std::function<void()>> events;
    machine::CardLinks links;
    links.nowNs = [&] { return now; };
    links.schedule = [&](uint64_t due, std::function<void()> fn) {
        events.emplace(std::make_pair(due, nextId), std::move(fn));
        return nextId++;
    };
    links.cancel = [&](uint64_t id) { std::erase_if(events, [id](const auto& e) { return e.first.second == id; }); };
    links.raiseIrq = [](int) {};
    links.lowerIrq = [](int) {};
    machine::MachineConfig config;
    machine::SoundBlaster card(bus, dma, links, config, machine::makeNullSink());
    // Channel 5, auto-init ring of 8816 bytes at 0x3B3B0, then 0x41 44100, 0xB6 stereo.
    for (auto [port, v] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
             {0xD4, 5}, {0xD6, 0x59}, {0xD8, 0}, {0xC4, 0xD8}, {0xC4, 0xD9}, {0xC6, 0x37}, {0xC6, 0x11}, {0x8B, 0x03}})
        bus.write(port, v);
    for (uint8_t b : {0x41, 0xAC, 0x44, 0xB6, 0x30, 0xFF, 0xFF}) bus.write(0x22C, b);
    // Unmasks channel 5, so the card can now fetch from the ring.
    bus.write(0xD4, 1);
    for (auto _ : state) {
        const uint64_t end = now + 1'000'000'000;
        while (!events.empty() && events.begin()->first.first <= end) {
            auto it = events.begin();
            // The clock is set to the due time first, so the callback sees its own moment as now.
            // The entry is moved out and erased before the call, because the callback may schedule
            // or cancel events in the same map.
            now = it->first.first;
            auto fn = std::move(it->second);
            events.erase(it);
            fn();
        }
        now = end;
    }
    state.SetLabel("per second of 44100 Hz 16-bit stereo");
}
BENCHMARK(BM_CardPlaysOneSecond)->Unit(benchmark::kMicrosecond);

void BM_SdlSinkConversionOneSecond(benchmark::State& state) {
    machine::AudioConverter conv(48000);
    machine::AudioQueue queue(machine::AudioQueue::Config{});
    std::vector<uint8_t> block(88 * 4, 0x40); // one 2 ms step of the card
    std::vector<int16_t> out, pulled(512 * 2);
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            conv.convert({44100, 2, 16, true}, block.data(), block.size(), {0.8f, 0.8f}, 1.001, out);
            queue.push(out.data(), out.size() / 2);
            // Five blocks are 440 frames, or about 479 at 48000 Hz. A pull of 512 after every
            // fifth block therefore asks for slightly more than was pushed, and the queue does not
            // build up.
            if (i % 5 == 4) queue.pull(pulled.data(), 512);
        }
    }
    state.SetLabel("per second of 44100 Hz 16-bit stereo");
}
BENCHMARK(BM_SdlSinkConversionOneSecond)->Unit(benchmark::kMicrosecond);

void BM_EmsMap(benchmark::State& state) {
    machine::MachineConfig c;
    c.robot = machine::RobotBackend::None;
    c.sound = machine::SoundModel::None;
    c.audio = machine::AudioOut::None;
    c.joystick = machine::JoystickKind::None;
    machine::Machine m(c);
    machine::CpuRegs r;
    // Function 43h allocates the 8 pages asked for in BX and returns their handle in DX.
    r.setAh(0x43);
    r.bx = 8;
    m.callService(0x67, r);
    const uint16_t handle = r.dx;
    uint16_t page = 0;
    for (auto _ : state) {
        machine::CpuRegs map;
        map.setAh(0x44);
        map.setAl(0);
        map.bx = page;
        map.dx = handle;
        m.callService(0x67, map);
        m.memory().writeB(0xE0000, static_cast<uint8_t>(page));
        // Cycles through logical pages 0 to 7, the 8 allocated above, so each pass maps a
        // different page from the last.
        page = static_cast<uint16_t>((page + 1) & 7);
    }
}
BENCHMARK(BM_EmsMap);

} // namespace
