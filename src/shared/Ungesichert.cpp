#include "shared/Ungesichert.h"

#include <string_view>

#include "shared/Records.h"
#include "ui/Objects.h"

namespace {

bool gUngesichert = false;
std::string gGesichert; // the lines of the last load or save, as Zeilenbild gives them

std::string_view Wert(std::string_view cell) {
    const auto first = cell.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return cell.substr(first, cell.find_last_not_of(' ') - first + 1);
}

// The values of every line, cell by cell; lines with the same values give the same text.
// Empty lines at the end hold nothing (the editor adds and drops them on its own), so they
// leave no trace.
std::string Zeilenbild() {
    static constexpr std::string_view kLeer = "\x1F\x1F\x1F\x1F\x1E";
    std::string bild;
    if (RecCollection == nullptr) return bild;
    for (int16_t i = 0; i < RecCollection->Count; ++i) {
        for (const auto& m : RecCollection->Line(i)->TransferRecord.M) {
            bild += Wert(m.View());
            bild += '\x1F';
        }
        bild += '\x1E';
    }
    while (bild.ends_with(kLeer)) bild.resize(bild.size() - kLeer.size());
    return bild;
}

} // namespace

void ProgrammGesichert() {
    gUngesichert = false;
    gGesichert = Zeilenbild();
}

void ZeilenGeaendert() { gUngesichert = true; }

void EditorGeschlossen() {
    if (Zeilenbild() != gGesichert) gUngesichert = true;
}

bool ZeilenUngesichert() { return gUngesichert; }

std::string UngesichertesProgramm() {
    // A program of empty lines only holds nothing worth keeping.
    if (!gUngesichert || Zeilenbild().empty()) return {};
    ui::TMemoryStream s;
    s.Put(RecCollection);
    if (s.Status != ui::stOk) return {};
    const auto& d = s.Data();
    return std::string(d.begin(), d.end());
}
