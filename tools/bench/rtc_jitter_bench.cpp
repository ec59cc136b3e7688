// Jitter of the real-clock machine's 256 Hz RTC interrupt over 10 s: how late each
// INT 70h runs after its due time (99th percentile and maximum) and how many ticks were
// lost (a tick is lost when the previous one was not acknowledged in time), on a quiet
// machine and with every core kept busy by a load the benchmark starts and stops itself.
// The ArmMoving variants run the program's robot tick on the simulated card instead, with
// the arm going back and forth and its state file kept (in $TMPDIR, or /tmp), so the
// periodic saves of the arm's pose fall into the measured ticks.
//
// Beside the machine a bare thread at the dispatcher's priority sleeps to the same 256 Hz
// deadlines, half a period apart, and does nothing else: floor_max_us is what this host
// delivers to such a thread in the same run (tools/bench/rtc_jitter_runs.sh compares), and
// steal_ms the time the hypervisor took from the virtual CPUs meanwhile.
//
// VELMORA_JITTER_DETAIL=<us> prints every tick later than that on standard error, split
// into the dispatcher's wake-up (due to found due), its wait for the CPU lock, and the
// rest of the event before the handler, with the dispatcher's page faults and involuntary
// switches since the previous tick and the floor thread's worst lateness around it.
//   velmora_bench --benchmark_filter=RtcJitter
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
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

constexpr uint64_t kPeriodNs = 3906250;

struct Sample {
    uint64_t dueNs;
    uint64_t ranNs;
    machine::Machine::DispatchStamps stamps;
    long minorFaults, majorFaults, involuntary; // since the previous tick (detail only)
};

struct JitterLog {
    machine::Machine* machine = nullptr;
    std::vector<Sample> samples;
    InterruptHandler old = nullptr;
    bool detail = false;
    rusage last{};
    pid_t dispatcherTid = 0;
} gJitter;

void JitterHandler() {
    machine::Machine& m = *gJitter.machine;
    if (gJitter.samples.size() < gJitter.samples.capacity()) {
        Sample s{m.nowNs(), m.hostNs(), m.dispatchStamps(), 0, 0, 0};
        if (gJitter.detail) {
            rusage now{};
            ::getrusage(RUSAGE_THREAD, &now);
            s.minorFaults = now.ru_minflt - gJitter.last.ru_minflt;
            s.majorFaults = now.ru_majflt - gJitter.last.ru_majflt;
            s.involuntary = now.ru_nivcsw - gJitter.last.ru_nivcsw;
            gJitter.last = now;
            if (gJitter.dispatcherTid == 0) gJitter.dispatcherTid = ::gettid();
        }
        gJitter.samples.push_back(s);
    }
    gJitter.old();
}

uint64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// The host's own floor: a thread at the dispatcher's priority (where granted) that sleeps
// to 256 Hz deadlines and notes how late it woke, until destroyed.
class FloorThread {
public:
    struct Wake {
        uint64_t dueNs; // host ns since `startNs`
        uint64_t lateNs;
    };
    explicit FloorThread(uint64_t startNs, std::size_t capacity) : startNs_(startNs) {
        wakes_.reserve(capacity);
        thread_ = std::thread([this] { run(); });
        raise(thread_.native_handle()); // at once, as the machine raises its dispatcher
    }
    ~FloorThread() { stop(); }
    const std::vector<Wake>& wakes() const { return wakes_; } // after stop()
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    static void raise(pthread_t thread) {
        sched_param p{};
        p.sched_priority = 10;
        (void)pthread_setschedparam(thread, SCHED_FIFO, &p);
    }
    void run() {
        raise(pthread_self());
        // Half a period beside the machine's ticks, from the first such deadline after this
        // thread got going (the main thread that starts it may itself have waited for a core).
        const uint64_t since = monotonicNs() - startNs_;
        uint64_t due = startNs_ + since / kPeriodNs * kPeriodNs + kPeriodNs / 2;
        while (!stop_.load(std::memory_order_relaxed)) {
            due += kPeriodNs;
            timespec at{static_cast<time_t>(due / 1000000000ull), static_cast<long>(due % 1000000000ull)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
            }
            const uint64_t woke = monotonicNs();
            if (wakes_.size() < wakes_.capacity()) wakes_.push_back({due - startNs_, woke - due});
        }
    }

    uint64_t startNs_;
    std::vector<Wake> wakes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The floor thread's worst lateness for deadlines in [fromNs, toNs].
double floorWorstUs(const std::vector<FloorThread::Wake>& wakes, uint64_t fromNs, uint64_t toNs) {
    uint64_t worst = 0;
    for (const FloorThread::Wake& w : wakes)
        if (w.dueNs >= fromNs && w.dueNs <= toNs) worst = std::max(worst, w.lateNs);
    return static_cast<double>(worst) / 1000.0;
}

// Time the hypervisor ran something else on this machine's virtual CPUs, all of them
// together, in ms (/proc/stat's steal column, in 10 ms units; 0 on bare metal).
double stealMs() {
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return 0.0;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle, &iowait,
                              &irq, &softirq, &steal);
    std::fclose(f);
    return n == 8 ? static_cast<double>(steal) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)) : 0.0;
}

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * static_cast<double>(sorted.size())))];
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
// hundred steps and back home, over and over, until `ms` have passed, waiting for each
// move as a program run does (polling the move flags and the keyboard).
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
        if (out) {
            StepRechts(1, 600);
            StepRechts(2, 300);
            StepRechts(3, 300);
        } else {
            Position(0, 0, 0, 0);
        }
        out = !out;
        while ((M1_Step || M2_Step || M3_Step) && !KeyPressed() && MachineMillis() - start < ms) {
        }
    }
    Notaus();
}

void runJitter(benchmark::State& state, bool loaded, bool armMoving) {
    constexpr int kSeconds = 10;
    const char* detail = std::getenv("VELMORA_JITTER_DETAIL");
    const double detailUs = detail && detail[0] ? std::atof(detail) : -1.0;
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
        gJitter.dispatcherTid = 0; // a new machine, a new dispatcher
        gJitter.samples.reserve(256 * (kSeconds + 1));
        gJitter.detail = detailUs >= 0.0;
        gJitter.last = rusage{}; // the dispatcher is a new thread: its counts start at 0
        const uint64_t startNs = monotonicNs() - m.hostNs();
        FloorThread floor(startNs, 256 * (kSeconds + 2));
        const double stealBefore = stealMs();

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
        floor.stop();
        const double steal = stealMs() - stealBefore;
        load.reset();

        std::vector<double> lateUs;
        uint64_t lost = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Sample& s = samples[i];
            const double late = static_cast<double>(s.ranNs - s.dueNs) / 1000.0;
            lateUs.push_back(late);
            if (i > 0) lost += (s.dueNs - samples[i - 1].dueNs) / kPeriodNs - 1;
            if (detailUs >= 0.0 && late > detailUs) {
                const auto us = [](uint64_t from, uint64_t to) {
                    return to > from ? static_cast<double>(to - from) / 1000.0 : 0.0;
                };
                const bool stamped = s.stamps.lockedNs != 0;
                std::fprintf(stderr,
                             "late tick at %.3f s (monotonic %.6f, thread %d): %.1f us (wake-up %.1f, CPU lock %.1f, rest %.1f%s); "
                             "faults %ld+%ld, preempted %ld; floor worst nearby %.1f us\n",
                             static_cast<double>(s.dueNs) / 1e9, static_cast<double>(startNs + s.dueNs) / 1e9,
                             static_cast<int>(gJitter.dispatcherTid), late, stamped ? us(s.dueNs, s.stamps.foundDueNs) : 0.0,
                             stamped ? us(s.stamps.foundDueNs, s.stamps.lockedNs) : 0.0,
                             stamped ? us(s.stamps.lockedNs, s.ranNs) : late, stamped ? "" : ", run by the program",
                             s.minorFaults, s.majorFaults, s.involuntary,
                             floorWorstUs(floor.wakes(), s.dueNs - kPeriodNs, s.ranNs + kPeriodNs));
            }
        }
        if (detailUs >= 0.0)
            for (const FloorThread::Wake& w : floor.wakes())
                if (static_cast<double>(w.lateNs) / 1000.0 > detailUs)
                    std::fprintf(stderr, "late floor wake at %.3f s (monotonic %.6f): %.1f us\n",
                                 static_cast<double>(w.dueNs) / 1e9, static_cast<double>(startNs + w.dueNs) / 1e9,
                                 static_cast<double>(w.lateNs) / 1000.0);
        std::sort(lateUs.begin(), lateUs.end());
        std::vector<double> floorUs;
        for (const FloorThread::Wake& w : floor.wakes()) floorUs.push_back(static_cast<double>(w.lateNs) / 1000.0);
        std::sort(floorUs.begin(), floorUs.end());
        state.counters["ticks"] = static_cast<double>(samples.size());
        state.counters["lost"] = static_cast<double>(lost);
        state.counters["p50_late_us"] = percentile(lateUs, 0.50);
        state.counters["p99_late_us"] = percentile(lateUs, 0.99);
        state.counters["max_late_us"] = lateUs.empty() ? 0.0 : lateUs.back();
        state.counters["floor_p99_us"] = percentile(floorUs, 0.99);
        state.counters["floor_max_us"] = floorUs.empty() ? 0.0 : floorUs.back();
        state.counters["steal_ms"] = steal;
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
