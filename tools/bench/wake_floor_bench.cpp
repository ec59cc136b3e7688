// What waking up costs on this host, whatever the program does when awake: one thread that
// only sleeps to absolute deadlines at the idle program's interrupt rates (the 256 Hz robot
// tick, plus the 18.2 Hz BIOS timer or the sound driver's 120 Hz timer), and its run time
// from /proc/thread-self/schedstat. The machine's dispatcher cannot idle for less than this;
// compare it with the dispatcher's figure from tools/bench/velmora_measure.sh.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <fstream>

namespace {

uint64_t threadRunNs() {
    std::ifstream in("/proc/thread-self/schedstat");
    uint64_t ns = 0;
    in >> ns;
    return ns;
}

void addNs(timespec& t, uint64_t ns) {
    const uint64_t total = static_cast<uint64_t>(t.tv_nsec) + ns;
    t.tv_sec += static_cast<time_t>(total / 1000000000u);
    t.tv_nsec = static_cast<long>(total % 1000000000u);
}

void sleeperFloor(benchmark::State& state) {
    const double otherHz = static_cast<double>(state.range(0)) / 10.0;
    constexpr uint64_t kTickNs = 3906250; // 256 Hz
    const auto otherNs = static_cast<uint64_t>(1e9 / otherHz);
    constexpr int kSeconds = 5;
    for (auto _ : state) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t nextTick = kTickNs, nextOther = otherNs, wakes = 0;
        const uint64_t endNs = kSeconds * 1000000000ull;
        const uint64_t before = threadRunNs();
        while (true) {
            const uint64_t due = nextTick < nextOther ? nextTick : nextOther;
            if (due > endNs) break;
            timespec at = now;
            addNs(at, due);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
            }
            ++wakes;
            if (due == nextTick) nextTick += kTickNs;
            if (due == nextOther) nextOther += otherNs;
        }
        const uint64_t ran = threadRunNs() - before;
        state.counters["cpu_pct"] = 100.0 * static_cast<double>(ran) / static_cast<double>(endNs);
        state.counters["wakes_per_s"] = static_cast<double>(wakes) / kSeconds;
        state.counters["us_per_wake"] = static_cast<double>(ran) / 1000.0 / static_cast<double>(wakes);
    }
}

} // namespace

// Argument: the second rate in tenths of a hertz (182: BIOS timer, 1200: sound driver).
BENCHMARK(sleeperFloor)->Name("BM_WakeFloor256HzPlus")->Arg(182)->Arg(1200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
