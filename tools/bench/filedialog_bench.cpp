// File dialog cost on a directory of 5,000 files and 20 sub-directories: reading the
// directory into the list through the DOS layer, drawing the opened dialog, and the whole
// opening (build, read, insert and draw) as the user waits for it.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/ScreenHost.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "ui/App.h"
#include "ui/FileDialog.h"
#include "ui/Screen.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 5000;
constexpr int kDirs = 20;

class BenchApp : public ui::TApplication {
public:
    BenchApp() { Init(); }
};

// A temporary drive C: with the files, a simulated machine on it, the headless screen
// and an application. One for the whole run: building the files is not what is measured.
class World {
public:
    World() {
        std::string tmpl = (fs::temp_directory_path() / "velmora-fdbench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) return;
        dir_ = tmpl;
        char name[32];
        for (int i = 0; i < kFiles; ++i) {
            std::snprintf(name, sizeof name, "F%07d.PRG", i);
            std::ofstream(dir_ / name) << i;
        }
        for (int i = 0; i < kDirs; ++i) {
            std::snprintf(name, sizeof name, "DIR%02d", i);
            fs::create_directory(dir_ / name);
        }
        auto config = machine::MachineConfig::bare(machine::ClockKind::Simulated);
        config.workDir = dir_.string();
        machine_ = std::make_unique<machine::Machine>(config);
        host::StartScreenDriver(host::DriverKind::Headless);
        app_ = std::make_unique<BenchApp>();
    }
    ~World() {
        app_.reset();
        ui::StopScreenDriver();
        machine_.reset();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    static World& get() {
        static World w;
        return w;
    }

private:
    fs::path dir_;
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<BenchApp> app_;
};

ui::TFileDialog* newDialog(uint16_t extra = 0) {
    return new ui::TFileDialog("*.PRG", "Programm laden", "~D~ateiname", ui::fdOpenButton | extra);
}

void BM_ReadDirectory(benchmark::State& state) {
    World::get();
    std::unique_ptr<ui::TFileDialog> d(newDialog(ui::fdNoLoadDir));
    for (auto _ : state) {
        d->FileList->ReadDirectory("C:\\*.PRG");
        benchmark::DoNotOptimize(d->FileList->Range);
    }
    state.counters["entries"] = d->FileList->Range;
}
BENCHMARK(BM_ReadDirectory)->Unit(benchmark::kMillisecond);

void BM_DrawOpenDialog(benchmark::State& state) {
    World::get();
    ui::TFileDialog* d = newDialog();
    ui::DeskTop->Insert(d);
    for (auto _ : state) d->DrawView();
    ui::DeskTop->Delete(d);
    delete d;
}
BENCHMARK(BM_DrawOpenDialog)->Unit(benchmark::kMillisecond);

// What the user waits for: from the command to the drawn dialog with its list.
void BM_OpenDialog(benchmark::State& state) {
    World::get();
    for (auto _ : state) {
        ui::TFileDialog* d = newDialog();
        ui::DeskTop->Insert(d);
        benchmark::DoNotOptimize(ui::ScreenCells()[0]);
        state.PauseTiming();
        ui::DeskTop->Delete(d);
        delete d;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenDialog)->Unit(benchmark::kMillisecond);

} // namespace
