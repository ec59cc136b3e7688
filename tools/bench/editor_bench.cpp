// The program editor on a program of 16,380 lines: scrolling the table by one line (the
// 64 cells reloaded, the line numbers moved inside the dialog's buffer and one number
// drawn) and checking every line of the program.
//
// cells/scroll counts the screen cells that changed, which is what the terminal driver
// sends for the scroll. On a program of equal lines only the numbers change; on one
// whose lines all differ the cells change as well.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/ScreenHost.h"
#include "machine/Machine.h"
#include "program/RobotPrg.h"
#include "shared/Records.h"
#include "ui/App.h"
#include "ui/Screen.h"

namespace {

class Editor {
public:
    explicit Editor(bool distinctLines) {
        machine_ = std::make_unique<machine::Machine>(machine::MachineConfig::bare(machine::ClockKind::Simulated));
        host::StartScreenDriver(host::DriverKind::Headless);
        app_ = std::make_unique<ui::TApplication>();
        app_->Init();
        RecCollection = new TRecCollection(ui::MaxCollectionSize, 5);
        for (int i = 0; i < ui::MaxCollectionSize; ++i) {
            TRecord r{};
            r.M[0] = distinctLines ? std::to_string(i % 3600) : std::string("1200");
            r.M[1] = "500";
            r.M[2] = "500";
            r.M[3] = "50";
            NeueZeile(r);
        }
        dlg_ = new TPrgDialog(ui::TRect(1, 1, 78, 21), "BENCH.PRG", RecCollection);
        ui::DeskTop->Insert(dlg_);
        ui::FlushScreen();
    }
    ~Editor() {
        delete dlg_;
        app_.reset();
        ui::StopScreenDriver();
        delete RecCollection;
        RecCollection = nullptr;
        machine_.reset();
    }
    TPrgDialog& dialog() { return *dlg_; }

private:
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<ui::TApplication> app_;
    TPrgDialog* dlg_ = nullptr;
};

void scrollOneLine(benchmark::State& state, bool distinctLines) {
    Editor e(distinctLines);
    TTabelle& t = *e.dialog().Tabelle;
    const int last = ui::MaxCollectionSize - 16;
    std::vector<uint16_t> before(ui::ScreenCells(), ui::ScreenCells() + ui::ScreenWidth * ui::ScreenHeight);
    int step = 1;
    long changed = 0;
    for (auto _ : state) {
        if (t.Delta.Y + step < 0 || t.Delta.Y + step > last) step = -step;
        t.ScrollTo(0, t.Delta.Y + step);
        state.PauseTiming();
        const uint16_t* now = ui::ScreenCells();
        for (std::size_t i = 0; i < before.size(); ++i)
            if (before[i] != now[i]) {
                ++changed;
                before[i] = now[i];
            }
        state.ResumeTiming();
    }
    state.counters["cells/scroll"] = benchmark::Counter(static_cast<double>(changed) / state.iterations());
}

void BM_ScrollOneLineEqualLines(benchmark::State& state) { scrollOneLine(state, false); }
BENCHMARK(BM_ScrollOneLineEqualLines)->Unit(benchmark::kMicrosecond);

void BM_ScrollOneLineDistinctLines(benchmark::State& state) { scrollOneLine(state, true); }
BENCHMARK(BM_ScrollOneLineDistinctLines)->Unit(benchmark::kMicrosecond);

// VerifyPrg over every line of a program that passes (no message box).
void BM_VerifyPrg(benchmark::State& state) {
    Editor e(true);
    for (auto _ : state) benchmark::DoNotOptimize(e.dialog().VerifyPrg());
}
BENCHMARK(BM_VerifyPrg)->Unit(benchmark::kMillisecond);

} // namespace
