// Cost of one robot tick (Routine) against the simulated card, run where it runs on the
// machine: inside the real-time clock's interrupt with the CPU lock held.
#include <benchmark/benchmark.h>

#include <memory>

#include "machine/Machine.h"
#include "machine/RobotCard.h"
#include "platform/Ports.h"
#include "robot/Robot.h"

namespace {

std::unique_ptr<machine::Machine> MakeArm() {
    auto m = std::make_unique<machine::Machine>(machine::MachineConfig::bare(machine::ClockKind::Simulated));
    Init_82C55A();
    Init_8253();
    AlterVektor70 = nullptr; // Routine alone, without the BIOS acknowledge it chains to
    return m;
}

benchmark::State* gState = nullptr;

// Installed on vector 0x70 in place of the tick: runs the whole benchmark loop inside
// one real clock interrupt, so every port access sees the handler context.
void BenchHandler() {
    for (auto _ : *gState) Routine();
    gState = nullptr;
}

void InHandler(machine::Machine& m, benchmark::State& state) {
    gState = &state;
    const InterruptHandler previous = GetVector(0x70);
    SetVector(0x70, BenchHandler);
    RTC_Ein();
    while (gState) m.waitNs(1'000'000);
    RTC_Aus();
    SetVector(0x70, previous);
}

void BM_RoutineIdle(benchmark::State& state) {
    auto m = MakeArm();
    InHandler(*m, state);
}
BENCHMARK(BM_RoutineIdle);

// Three counted moves in progress: the speed counts are reloaded every tick.
void BM_RoutineThreeMoves(benchmark::State& state) {
    auto m = MakeArm();
    auto* card = machine::findRobotCard(*m);
    for (int n = 1; n <= 3; ++n) card->placeMotor(n, 500.0);
    S1 = S2 = S3 = 1500;
    for (auto* e : {&M1_Rechts, &M2_Rechts, &M3_Rechts}) *e = true;
    StepRechts(1, 60000);
    StepRechts(2, 60000);
    StepRechts(3, 60000);
    InHandler(*m, state);
    Notaus();
}
BENCHMARK(BM_RoutineThreeMoves);

// A pulse on port C bit 0: the measurement reads until the pulse has passed.
void BM_RoutineWithPulseEX(benchmark::State& state) {
    auto m = MakeArm();
    machine::findRobotCard(*m)->attachPulseSource(0, 40, 60);
    InHandler(*m, state);
}
BENCHMARK(BM_RoutineWithPulseEX);

// For comparison: the 512 port C reads that the two pulse measurements make per tick when
// no pulse comes, alone (the machine's port dispatch, without the driver's logic).
void PortCReads() {
    for (auto _ : *gState)
        for (int i = 0; i < 512; ++i) benchmark::DoNotOptimize(PortIn(0x302));
    gState = nullptr;
}

void BM_PortCReads512(benchmark::State& state) {
    auto m = MakeArm();
    gState = &state;
    const InterruptHandler previous = GetVector(0x70);
    SetVector(0x70, PortCReads);
    RTC_Ein();
    while (gState) m->waitNs(1'000'000);
    RTC_Aus();
    SetVector(0x70, previous);
}
BENCHMARK(BM_PortCReads512);

} // namespace

BENCHMARK_MAIN();
