// Jitter of the real-clock machine's 256 Hz RTC interrupt over 10 s: how late each
// INT 70h runs after its due time (99th percentile and maximum) and how many ticks were
// lost (a tick is lost when the previous one was not acknowledged in time), on a quiet
// machine and with every core kept busy by a load the benchmark starts and stops itself.
// The ArmMoving variants run the program's robot tick on the simulated card instead, with
// the arm going back and forth and its state file kept (in $TMPDIR, or /tmp), so the
// periodic saves of the arm's pose fall into the measured ticks.
//   velmora_bench --benchmark_filter=RtcJitter
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "machine/Machine.h"
#include "platform/Bios.h"
#include "platform/Ports.h"
#include "robot/Robot.h"

namespace {

struct Sample {
    uint64_t dueNs;
    uint64_t ranNs;
};

struct JitterLog {
    machine::Machine* machine = nullptr;
    std::vector<Sample> samples;
    InterruptHandler old = nullptr;
} gJitter;

void JitterHandler() {
    machine::Machine& m = *gJitter.machine;
    if (gJitter.samples.size() < gJitter.samples.capacity())
        gJitter.samples.push_back({m.nowNs(), m.hostNs()});
    gJitter.old();
}

// One spinning thread per core, at normal priority, until destroyed.
class FullLoad {
public:
    FullLoad() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile uint64_t x = 0;
                while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
            });
    }
    ~FullLoad() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The arm driven as a robot program drives it: base, lower and upper arm out by a few
// hundred steps and back home, over and over, until `ms` have passed.
void moveArmFor(uint64_t ms) {
    Init_82C55A();
    Init_8253();
    Set_V1(0);
    Set_V2(0);
    Set_V3(0);
    Set_V4(0);
    const uint64_t start = MachineMillis();
    bool out = true;
    while (MachineMillis() - start < ms) {
        if (!M1_Step && !M2_Step && !M3_Step) {
            if (out) {
                StepRechts(1, 600);
                StepRechts(2, 300);
                StepRechts(3, 300);
            } else {
                Position(0, 0, 0, 0);
            }
            out = !out;
        }
        Delay(20);
    }
    Notaus();
}

void runJitter(benchmark::State& state, bool loaded, bool armMoving) {
    constexpr uint64_t kPeriodNs = 3906250;
    constexpr int kSeconds = 10;
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path stateDir = std::filesystem::path(tmp && tmp[0] ? tmp : "/tmp") /
                                           ("velmora-jitter-" + std::to_string(::getpid()));
    for (auto _ : state) {
        std::unique_ptr<FullLoad> load;
        if (loaded) load = std::make_unique<FullLoad>();
        machine::MachineConfig c = machine::MachineConfig::bare(machine::ClockKind::Real);
        if (armMoving) {
            c.armStatePersistent = true;
            c.armStateFile = (stateDir / "arm-state").string();
        } else {
            c.robot = machine::RobotBackend::None;
        }
        machine::Machine m(c);
        gJitter.machine = &m;
        gJitter.samples.clear();
        gJitter.samples.reserve(256 * (kSeconds + 1));

        if (armMoving) Init_Routine(); // the robot tick on INT 70h, the RTC at 256 Hz
        InterruptsOff();
        gJitter.old = GetVector(0x70);
        SetVector(0x70, JitterHandler);
        InterruptsOn();
        if (!armMoving) {
            PortOut(0xA1, PortIn(0xA1) & 0xFE);
            PortOut(0x70, 0x0A);
            PortOut(0x71, (PortIn(0x71) & 0xF0) | 8);
            PortOut(0x70, 0x0B);
            PortOut(0x71, PortIn(0x71) | 0x40);
        }

        if (armMoving) moveArmFor(kSeconds * 1000);
        else Delay(kSeconds * 1000);

        InterruptsOff();
        SetVector(0x70, gJitter.old);
        std::vector<Sample> samples = gJitter.samples;
        InterruptsOn();
        if (armMoving) {
            DeInit_Routine();
        } else {
            PortOut(0x70, 0x0B);
            PortOut(0x71, PortIn(0x71) & 0xBF);
        }
        load.reset();

        std::vector<double> lateUs;
        uint64_t lost = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            lateUs.push_back(static_cast<double>(samples[i].ranNs - samples[i].dueNs) / 1000.0);
            if (i > 0) lost += (samples[i].dueNs - samples[i - 1].dueNs) / kPeriodNs - 1;
        }
        std::sort(lateUs.begin(), lateUs.end());
        const auto pct = [&](double p) {
            return lateUs.empty() ? 0.0 : lateUs[std::min(lateUs.size() - 1, static_cast<std::size_t>(p * lateUs.size()))];
        };
        state.counters["ticks"] = static_cast<double>(samples.size());
        state.counters["lost"] = static_cast<double>(lost);
        state.counters["p50_late_us"] = pct(0.50);
        state.counters["p99_late_us"] = pct(0.99);
        state.counters["max_late_us"] = lateUs.empty() ? 0.0 : lateUs.back();
    }
    std::error_code ec;
    std::filesystem::remove_all(stateDir, ec);
}
void BM_RtcJitter256Hz(benchmark::State& state) { runJitter(state, false, false); }
void BM_RtcJitter256HzFullLoad(benchmark::State& state) { runJitter(state, true, false); }
void BM_RtcJitter256HzArmMoving(benchmark::State& state) { runJitter(state, false, true); }
void BM_RtcJitter256HzArmMovingFullLoad(benchmark::State& state) { runJitter(state, true, true); }
BENCHMARK(BM_RtcJitter256HzFullLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RtcJitter256Hz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RtcJitter256HzArmMovingFullLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RtcJitter256HzArmMoving)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
