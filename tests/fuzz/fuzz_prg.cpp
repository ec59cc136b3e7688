// The ".PRG" loader on arbitrary file contents, through LoadProg as the program calls it:
// never crashes or leaks, always leaves a valid program, accepts nothing but a program
// collection of program lines, and a file it accepts stores back to exactly its bytes
// (only a limit the collection cannot have, above 16380, may come back changed). A
// refused file leaves an empty program and shows the read box.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/ProgramFiles.h"
#include "fuzz/FuzzTempDir.h"
#include "fuzz/ProgramWorld.h"
#include "machine/Machine.h"
#include "machine/MachineConfig.h"
#include "platform/Bios.h"
#include "program/RobotPrg.h"
#include "shared/FarbTxt.h"
#include "shared/Globals.h"
#include "ui/App.h"
#include "ui/Drivers.h"
#include "ui/Screen.h"
#include "ui/Validate.h"

namespace {

using fuzzsupport::FuzzApp;

// Simulated machine, headless screen and an application for the message boxes; the
// input is written to a file on drive C:, a temporary folder.
struct PrgFuzzWorld {
    FuzzTempDir temp{"fuzz-prg"}; // first in, last out: the machine lets go of it before
    std::filesystem::path dir = temp.path();
    std::unique_ptr<machine::Machine> m;
    std::unique_ptr<FuzzApp> app;

    PrgFuzzWorld() {
        machine::MachineConfig c = machine::MachineConfig::bare(machine::ClockKind::Simulated);
        c.workDir = dir.string();
        m = std::make_unique<machine::Machine>(c);
        fuzzsupport::StartProgramWorld();
        app = std::make_unique<FuzzApp>();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PrgFuzzWorld world;
    {
        std::ofstream out(world.dir / "FUZZ.PRG", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    delete RecCollection; // a loaded program may keep a delta of 0 and could not grow
    RecCollection = new TRecCollection(10, 5);
    NeueZeile(TRecord{}); // the program a failed load must replace by an empty one
    BiosPushKey(ui::kbEsc); // closes the read box if one comes
    const bool loaded = LoadProg("FUZZ.PRG");
    const bool boxShown = !BiosKeyAvailable(); // the box took the key
    while (BiosKeyAvailable()) BiosReadKey();
    if (RecCollection == nullptr || loaded == boxShown) std::abort();
    if (!loaded) {
        if (RecCollection->Count != 0) std::abort();
        return 0;
    }
    // A program collection of program lines, and nothing else.
    if (typeid(*RecCollection) != typeid(TRecCollection) || size < 2 || (data[0] | data[1] << 8) != otRecCollection)
        std::abort();
    for (int16_t i = 0; i < RecCollection->Count; ++i) {
        auto* item = static_cast<ui::TObject*>(RecCollection->At(i));
        if (item == nullptr || typeid(*item) != typeid(TRecObj)) std::abort();
    }
    const std::size_t used = 8 + 22 * static_cast<std::size_t>(RecCollection->Count);
    if (used != size) std::abort(); // nothing may follow the program
    ui::TMemoryStream out;
    out.Put(RecCollection);
    const auto& o = out.Data();
    if (out.Status != ui::stOk || o.size() != used) std::abort();
    const int16_t limit = static_cast<int16_t>(data[4] | data[5] << 8);
    const std::size_t skip = limit <= ui::MaxCollectionSize ? 0 : 4; // limit and delta
    if (std::memcmp(o.data(), data, 4) != 0 || std::memcmp(o.data() + 4 + skip, data + 4 + skip, used - 4 - skip) != 0)
        std::abort();
    return 0;
}
