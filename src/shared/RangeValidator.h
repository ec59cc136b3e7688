#pragma once
// A range validator for unsigned digits: an empty or unreadable entry counts as 0, and
// the error box names the upper limit.
#include <cstdint>
#include <string>

#include "ui/Validate.h"

class TMyRangeValidator : public ui::TRangeValidator {
public:
    // The framework's range validator without '+' and '-' (only the ten digits).
    TMyRangeValidator(int32_t aMin, int32_t aMax);

    // "Der maximale Wert beträgt <Max>." (also when the entry was below Min or empty).
    void Error() override;
    // Digits only, or the empty text; never auto-fills.
    bool IsValidInput(std::string& s, bool suppressFill) override;
    // The entry's value (0 when empty or unreadable) lies in Min..Max.
    bool IsValid(const std::string& s) override;
};
