// The framework's stream Get() on arbitrary bytes, with every type the program registers
// (views, groups, dialogs, controls, validators, collections and the program's own):
// never crashes, leaks or touches freed memory; an object it returns comes with the
// stream in order, stores without a failure, and what it stores loads again and stores
// to the same bytes. A loaded program dialog stores its page into the program in memory
// when it is destroyed, so that program is there and keeps its number of lines.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/ProgramWorld.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "program/RobotPrg.h"
#include "shared/FarbTxt.h"
#include "shared/Globals.h"
#include "ui/App.h"
#include "ui/Objects.h"
#include "ui/Validate.h"

namespace {

using fuzzsupport::FuzzApp;

constexpr int16_t kProgramLines = 20;

// Simulated machine (no files), headless screen, an application and the registrations
// the program makes at start.
struct StreamFuzzWorld {
    std::unique_ptr<machine::Machine> m;
    std::unique_ptr<FuzzApp> app;

    StreamFuzzWorld() {
        m = std::make_unique<machine::Machine>(machine::MachineConfig::bare(machine::ClockKind::Simulated));
        fuzzsupport::StartProgramWorld();
        app = std::make_unique<FuzzApp>();
        RecCollection = new TRecCollection(kProgramLines, 5);
        for (int16_t i = 0; i < kProgramLines; ++i) NeueZeile(TRecord{});
    }
};

std::vector<uint8_t> Stored(const ui::TStreamable* o) {
    ui::TMemoryStream out;
    out.Put(o);
    if (out.Status != ui::stOk) std::abort();
    return out.Data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static StreamFuzzWorld world;
    ui::TMemoryStream in(std::vector<uint8_t>(data, data + size));
    std::unique_ptr<ui::TStreamable> got(in.Get());
    if (got != nullptr) {
        if (in.Status != ui::stOk) std::abort();
        const std::vector<uint8_t> once = Stored(got.get());
        ui::TMemoryStream again(once);
        std::unique_ptr<ui::TStreamable> back(again.Get());
        if (back == nullptr || again.Status != ui::stOk || again.GetPos() != again.GetSize()) std::abort();
        if (Stored(back.get()) != once) std::abort();
    }
    if (RecCollection == nullptr || RecCollection->Count != kProgramLines) std::abort();
    return 0;
}
