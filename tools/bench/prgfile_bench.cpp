// Loading and saving the largest program (16,380 lines, 360,368 bytes) through the DOS
// layer into a temporary directory: LoadProg and SavePrg as the menu commands call them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/ProgramFiles.h"
#include "machine/Machine.h"
#include "program/RobotPrg.h"
#include "shared/Globals.h"

namespace {

// Fills the global RecCollection with ui::MaxCollectionSize varied lines on a simulated machine
// whose work directory is a fresh temporary one, then saves them as BIG.PRG. The save benchmark
// overwrites that file from the collection; the load benchmark reads it back. Since the collection
// is global, only one BigProgram may exist at a time.
struct BigProgram {
    std::filesystem::path dir;
    std::unique_ptr<machine::Machine> m;

    BigProgram() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-prg-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        machine::MachineConfig c = machine::MachineConfig::bare(machine::ClockKind::Simulated);
        c.workDir = dir.string();
        m = std::make_unique<machine::Machine>(c);
        RegisterRobotPrg();
        RecCollection = new TRecCollection(10, 5);
        TRecord r;
        for (int i = 0; i < ui::MaxCollectionSize; ++i) {
            r.M[0].Assign(std::to_string(i % 3600));
            r.M[1].Assign(i % 2 ? "" : "1100");
            r.M[2].Assign(std::to_string(i % 940));
            r.M[3].Assign(i % 7 ? "50" : "");
            NeueZeile(r);
        }
        if (!SavePrg("BIG.PRG", false)) std::abort();
    }
    ~BigProgram() {
        delete RecCollection;
        RecCollection = nullptr;
        // The machine goes before the directory it works in.
        m.reset();
        std::filesystem::remove_all(dir);
    }
};

void BM_SavePrg16380Lines(benchmark::State& state) {
    BigProgram p;
    for (auto _ : state)
        if (!SavePrg("BIG.PRG", false)) state.SkipWithError("save failed");
    // 8 bytes plus 22 per line: 8 + 22 * 16380 = 360368 per save.
    state.SetBytesProcessed(state.iterations() * (8 + 22 * ui::MaxCollectionSize));
}
BENCHMARK(BM_SavePrg16380Lines)->Unit(benchmark::kMillisecond);

void BM_LoadProg16380Lines(benchmark::State& state) {
    BigProgram p;
    for (auto _ : state) {
        // The count check also catches a load that reports success with the wrong number of lines.
        if (!LoadProg("BIG.PRG") || RecCollection->Count != ui::MaxCollectionSize) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(state.iterations() * (8 + 22 * ui::MaxCollectionSize));
}
BENCHMARK(BM_LoadProg16380Lines)->Unit(benchmark::kMillisecond);

} // namespace
