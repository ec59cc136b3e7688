// velmora-prg's CSV reader on arbitrary text, with both cell checks: never crashes, gives
// a reason for every refusal, and what it takes is a program that stores, loads, exports
// and imports again to the same bytes. What the editor's check takes, the raw one takes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "PrgCsv.h"
#include "ToolFiles.h"
#include "ui/Objects.h"

namespace {

// The file bytes of an accepted CSV; aborts on anything a reader must never give.
std::string Accepted(const prgtool::CsvProgram& p) {
    if (p.lines.size() > static_cast<std::size_t>(ui::MaxCollectionSize)) std::abort();
    if (p.limit < 0 || p.limit > ui::MaxCollectionSize || p.limit < static_cast<int>(p.lines.size())) std::abort();
    if (p.limit != p.givenLimit && p.limit != static_cast<int>(p.lines.size())) std::abort();
    for (const TRecord& r : p.lines)
        for (const auto& m : r.M) {
            if (m.Len > 4) std::abort();
            for (std::size_t k = m.Len; k < 4; ++k)
                if (m.Ch[k] != 0) std::abort(); // bytes past a text are zero
        }
    const std::string bytes = prgtool::BytesOfProgram(*prgtool::MakeProgram(p));
    if (bytes.size() != 8 + 22 * p.lines.size()) std::abort();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool editorTook = false;
    for (const auto check : {prgtool::CellCheck::Editor, prgtool::CellCheck::Raw}) {
        const prgtool::CsvProgram p = prgtool::CsvToProgram(text, check);
        if (!p.problems.empty()) {
            for (const auto& q : p.problems)
                if (q.text.empty()) std::abort();
            if (editorTook) std::abort(); // the raw check refused what the editor's took
            continue;
        }
        editorTook = editorTook || check == prgtool::CellCheck::Editor;
        const std::string bytes = Accepted(p);
        auto prg = prgtool::ProgramFromBytes(bytes);
        if (!prg) std::abort();
        const prgtool::CsvProgram again = prgtool::CsvToProgram(prgtool::ProgramToCsv(*prg), check);
        if (!again.problems.empty() || again.limitRaised() || Accepted(again) != bytes) std::abort();
    }
    return 0;
}
