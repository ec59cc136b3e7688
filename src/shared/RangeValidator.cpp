/*
 * Limits typing to digits and checks the finished entry as a number, reporting failures through
 * MeldeBox.
 */
#include "shared/RangeValidator.h"

#include "text/Cp437.h"
#include "shared/MessageBoxes.h"

TMyRangeValidator::TMyRangeValidator(int32_t aMin, int32_t aMax) : tv::TRangeValidator(aMin, aMax) {
    ValidChars.Exclude('+');
    ValidChars.Exclude('-');
}

void TMyRangeValidator::Error() {
    int32_t L = Max;
    MeldeBox(tv::TRect(0, 0, 32, 9), "Fehler"_cp, "\x03" "Der maximale Wert\x0d\x03" "beträgt %d."_cp, {L});
}

bool TMyRangeValidator::IsValidInput(std::string& s, bool) {
    return s.empty() || tv::TFilterValidator::IsValidInput(s, true);
}

// The text is rebuilt from the parsed number, so "007" is checked as "7". Empty input gives 0,
// which passes with Min = 0 but fails with Min = 1.
bool TMyRangeValidator::IsValid(const std::string& s) {
    int32_t v = 0;
    int code = 0;
    tv::Val(s, v, code);
    std::string t;
    if (code == 0)
        t = std::to_string(v);
    else
        v = 0;
    if (tv::TRangeValidator::IsValid(t) || t.empty()) return Min <= v && v <= Max;
    return false;
}
