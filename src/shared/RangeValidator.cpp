/*
 * Checks unsigned number entries against limits, both during typing and as a whole, and reports a
 * refused entry through MeldeBox.
 */
#include "shared/RangeValidator.h"

#include "text/Cp437.h"
#include "shared/MessageBoxes.h"

TMyRangeValidator::TMyRangeValidator(int32_t aMin, int32_t aMax) : ui::TRangeValidator(aMin, aMax) {
    ValidChars.Exclude('+');
    ValidChars.Exclude('-');
}

void TMyRangeValidator::Error() {
    int32_t L = Max;
    MeldeBox(ui::TRect(0, 0, 32, 9), "Fehler"_cp, "\x03" "Der maximale Wert\x0d\x03" "beträgt %d."_cp, {L});
}

bool TMyRangeValidator::IsValidInput(std::string& s, bool) {
    return s.empty() || ui::TFilterValidator::IsValidInput(s, true);
}

bool TMyRangeValidator::IsValid(const std::string& s) {
    int32_t v = 0;
    int code = 0;
    ui::Val(s, v, code);
    std::string t;
    if (code == 0)
        t = std::to_string(v);
    else
        v = 0;
    // Unreadable text such as "1x" leaves t empty and v at 0, so it passes with Min = 0 and fails
    // with Min = 1.
    if (ui::TRangeValidator::IsValid(t) || t.empty()) return Min <= v && v <= Max;
    return false;
}
