// The coupling checks of the program dialog: the focused line before the focus leaves
// it, and the whole program before a run.
#include <string>

#include "text/Cp437.h"
#include "program/Coupling.h"
#include "program/CouplingCheck.h"
#include "program/PrgDialog.h"
#include "shared/MessageBoxes.h"

namespace {

const ui::TRect kMessageBounds(0, 0, 37, 10);

void unterarmMessage(std::string_view title, int32_t O) {
    const coupling::Band b = coupling::UBand(O);
    MeldeBox(kMessageBounds, title, CouplingFormat(1), {O, b.low, b.high});
}

void oberarmMessage(std::string_view title, int32_t U) {
    const coupling::Band b = coupling::OBand(U);
    MeldeBox(kMessageBounds, title, CouplingFormat(2), {U, b.low, b.high});
}

constexpr auto kFehler = "Fehler"_cp;

} // namespace

void TPrgDialog::focusedArms(int32_t& U, int32_t& O) {
    // LineValue reads the records, so the page must be stored first.
    DataUpdate();
    const int16_t L = FocusedLine();
    U = LineValue(L, 1);
    O = LineValue(L, 2);
}

bool TPrgDialog::VerifyM2() {
    int32_t U = 0, O = 0;
    focusedArms(U, O);
    if (coupling::UAllowed(U, O)) return true;
    unterarmMessage(kFehler.view(), O);
    return false;
}

bool TPrgDialog::VerifyM3() {
    int32_t U = 0, O = 0;
    focusedArms(U, O);
    if (coupling::OAllowed(U, O)) return true;
    oberarmMessage(kFehler.view(), U);
    return false;
}

bool TPrgDialog::LineVerify() {
    GetData(&TabelleRec);
    // Besides the range check this rewrites the cell's text; the coupling check below fetches the
    // cells again and sees the new form.
    if (Current != nullptr && !Current->Valid(ui::cmQuit)) return false;
    switch (CurrentRecord % 4) {
    case 0:
        if (VerifyM2()) return true;
        if (FocusNext(false, 1)) CurrentRecord += 1; // to the Unterarm cell the message is about
        return false;
    case 1: return VerifyM2();
    case 2: return VerifyM3();
    default:
        if (VerifyM3()) return true;
        if (FocusNext(true, 1)) CurrentRecord -= 1; // to the Oberarm cell
        return false;
    }
}

bool TPrgDialog::VerifyPrg() {
    bool ok = LineVerify();
    DataUpdate();
    PRecCollection coll = Tabelle->RecordColl;
    CouplingWalk walk;
    for (int16_t i = 0; i < coll->Count && ok; ++i) {
        const std::optional<CouplingFinding> f = walk.Next(coll->Line(i)->TransferRecord);
        if (!f) continue;
        MeldeBox(kMessageBounds, CouplingTitle(*f), CouplingText(*f));
        ok = false;
        focusLine(i, f->column);
    }
    return ok;
}

void TPrgDialog::focusLine(int16_t i, int k) {
    const int16_t F = FocusedLine();
    if (i == F) return;
    const int C = CurrentRecord % 4;
    const int D = Tabelle->Delta.Y;
    const bool below = i > D + 15, above = i < D;
    const int S = below ? i - D - 15 : above ? D - i : 0;
    const int targetRow = below ? 15 : above ? 0 : i - D;
    const int n = 4 * (targetRow - CurrentRecord / 4) + k - C;
    bool moved = true;
    if (n > 0) moved = FocusNext(false, static_cast<uint8_t>(n));
    else if (n < 0) moved = FocusNext(true, static_cast<uint8_t>(-n));
    if (!moved) return;
    CurrentRecord = static_cast<int16_t>(CurrentRecord + n);
    for (int s = 0; s < S; ++s) scrollBy(below ? 1 : -1);
}
