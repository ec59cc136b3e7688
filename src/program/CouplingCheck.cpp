/*
 * Checks a program's arm positions line by line against the coupling bands and words the first
 * violation of a line as a message.
 */
#include "program/CouplingCheck.h"

#include "program/CellText.h"
#include "text/Cp437.h"
#include "ui/Format.h"

namespace {
constexpr auto kUnterarmFormat =
    "\x03" "Für Oberarm = %d sind für den \x0d\x03" "Unterarm nur Werte zwischen\x0d\x03 %d  und  %d  möglich."_cp;
constexpr auto kOberarmFormat =
    "\x03" "Für Unterarm = %d sind für den \x0d\x03" "Oberarm nur Werte zwischen\x0d\x03 %d  und  %d  möglich."_cp;
} // namespace

// Lines must come in program order: an empty cell takes the value remembered from earlier lines,
// and line_ counts every call.
std::optional<CouplingFinding> CouplingWalk::Next(const TRecord& line) {
    const int16_t i = line_++;
    int32_t U = lastU_, O = lastO_;
    bool ownO = false;
    if (!line.M[1].Empty()) lastU_ = U = CellNumberOr0(line.M[1].View());
    if (!line.M[2].Empty()) {
        lastO_ = O = CellNumberOr0(line.M[2].View());
        ownO = true;
    }
    // A line with its own O is faulted on O first: U = 100, O = 1000 exceeds HighO = 55 + 940 =
    // 995, so the finding names column 2 and the band 0 to 995.
    if (ownO && !coupling::OAllowed(U, O)) return CouplingFinding{i, 2, U, coupling::OBand(U)};
    if (!coupling::UAllowed(U, O)) return CouplingFinding{i, 1, O, coupling::UBand(O)};
    return std::nullopt;
}

std::string_view CouplingFormat(int column) { return column == 2 ? kOberarmFormat.view() : kUnterarmFormat.view(); }

std::string CouplingText(const CouplingFinding& f) {
    return ui::FormatStr(CouplingFormat(f.column), {f.given, f.band.low, f.band.high});
}

// The full line number: a program may have more than 9999 lines.
std::string CouplingTitle(const CouplingFinding& f) { return "Fehler in Zeile " + std::to_string(f.line + 1); }
