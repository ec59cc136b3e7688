/*
 * Tests cell text against its column's validator, first as typed input and then for range, and
 * separately recognises teach-in's negative numbers.
 */
#include "program/CellRule.h"

#include <algorithm>
#include <memory>
#include <string>

#include "program/CellText.h"
#include "program/TabInputLine.h"

CellFault CheckCellText(std::string_view text, int column) {
    if (text.size() > 4) return CellFault::TooLong;
    const std::unique_ptr<ui::TValidator> v(TTabInputLine::ColumnValidator(kCellLeftEdge[column]));
    std::string probe = CellTestForm(text);
    if (!v->IsValidInput(probe, true)) return CellFault::NotDigits;
    if (!v->IsValid(std::string(text))) return CellFault::OutOfRange;
    return CellFault::None;
}

bool TeachInNegative(std::string_view text) {
    if (text.size() > 4) return false;
    // For blanks only, min turns npos into the full length, leaving an empty text that the next
    // test rejects; "  -5" becomes "-5" and passes.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (text.size() < 2 || text[0] != '-') return false;
    return text.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}
