/*
 * Renders programs as UTF-8 text and compares them line by line. Cell texts, headings and messages
 * come as CP437 and are converted just before they join the output. DiffPrograms cuts off the
 * common start and end, lets editMiddle describe the rest as a list of steps, and replays these
 * steps to print the changed rows. The functions read the collections and leave them unchanged.
 */
#include "PrgText.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "program/TableText.h"
#include "text/Cp437.h"

namespace prgtool {

namespace {

const TRecord& lineOf(const TRecCollection& p, int i) {
    return static_cast<const TRecObj*>(p.Items[i])->TransferRecord;
}

bool sameLine(const TRecord& a, const TRecord& b) {
    for (int c = 0; c < 4; ++c)
        if (a.M[c].View() != b.M[c].View()) return false;
    return true;
}

std::string heading() {
    return cp437::ToUtf8(kTableHeading.view()) + "\n" + cp437::ToUtf8(kTableRule.view()) + "\n";
}

std::string row(int number, const TRecord& r) { return cp437::ToUtf8(TableRowText(number, r)) + "\n"; }

std::string limits(const TRecCollection& p) {
    return "Limit " + std::to_string(p.Limit) + ", Delta " + std::to_string(p.Delta);
}

// One step of the edit: a line of a only, of b only, or of both.
enum class Step : uint8_t { OnlyA, OnlyB, Both, Break };

// The middle part's edit by the longest common subsequence, when its table stays small.
constexpr std::size_t kMaxTable = 16u << 20;

// Appends the steps that lead from a[a0..a1) to b[b0..b1). The steps carry no line numbers, so the
// caller must replay them in order from a0 and b0.
void editMiddle(const TRecCollection& a, int a0, int a1, const TRecCollection& b, int b0, int b1,
                std::vector<Step>& steps) {
    const std::size_t n = static_cast<std::size_t>(a1 - a0), m = static_cast<std::size_t>(b1 - b0);
    if (n == 0 || m == 0 || (n + 1) * (m + 1) > kMaxTable) {
        // Line by line: the pairs first, then what one side has more.
        const std::size_t k = std::min(n, m);
        // The Break after each pair makes the caller print it at once. Three lines against one
        // give OnlyA, OnlyB, Break, OnlyA, OnlyA.
        for (std::size_t i = 0; i < k; ++i) {
            steps.push_back(Step::OnlyA);
            steps.push_back(Step::OnlyB);
            steps.push_back(Step::Break);
        }
        steps.insert(steps.end(), n - k, Step::OnlyA);
        steps.insert(steps.end(), m - k, Step::OnlyB);
        return;
    }
    // len[i][j]: common lines of a[a0+i..a1) and b[b0+j..b1).
    std::vector<uint16_t> len((n + 1) * (m + 1), 0);
    // Row n and column m stay 0 as the border for an empty rest. uint16_t is wide enough: with at
    // most kMaxTable entries the shorter side has at most 4095 lines.
    auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    // Runs from the end backwards, because an entry needs its neighbours at i + 1 and j + 1.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            len[at(i, j)] = sameLine(lineOf(a, a0 + static_cast<int>(i)), lineOf(b, b0 + static_cast<int>(j)))
                                ? static_cast<uint16_t>(len[at(i + 1, j + 1)] + 1)
                                : std::max(len[at(i + 1, j)], len[at(i, j + 1)]);
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && sameLine(lineOf(a, a0 + static_cast<int>(i)), lineOf(b, b0 + static_cast<int>(j)))) {
            steps.push_back(Step::Both);
            ++i, ++j;
        } else if (j == m || (i < n && len[at(i + 1, j)] >= len[at(i, j + 1)])) {
            // Drops the line of a when that keeps at least as many common lines, so a tie goes to
            // a. For X, Y against Y, Z the steps are OnlyA, Both, OnlyB.
            steps.push_back(Step::OnlyA);
            ++i;
        } else {
            steps.push_back(Step::OnlyB);
            ++j;
        }
    }
}

std::string FindingText(const CouplingFinding& f) {
    std::string text;
    // Layout characters are removed while the text is still CP437, before the conversion.
    for (char ch : CouplingText(f))
        if (ch != '\x03' && ch != '\x0d') text += ch;
    return cp437::ToUtf8(CouplingTitle(f)) + ": " + cp437::ToUtf8(text);
}

} // namespace

std::string ShowProgram(const TRecCollection& prg) {
    std::string out = std::to_string(prg.Count) + (prg.Count == 1 ? " Zeile, " : " Zeilen, ") + limits(prg) + "\n";
    out += heading();
    for (int i = 0; i < prg.Count; ++i) out += row(i + 1, lineOf(prg, i));
    return out;
}

std::vector<std::string> CheckProgram(const TRecCollection& prg) {
    std::vector<std::string> lines;
    // One walk takes the lines in program order and goes on after a finding, so the result can
    // hold several.
    CouplingWalk walk;
    for (int i = 0; i < prg.Count; ++i)
        if (auto f = walk.Next(lineOf(prg, i))) lines.push_back(FindingText(*f));
    return lines;
}

bool SamePrograms(const TRecCollection& a, const TRecCollection& b) {
    if (a.Count != b.Count || a.Limit != b.Limit || a.Delta != b.Delta) return false;
    for (int i = 0; i < a.Count; ++i)
        if (!sameLine(lineOf(a, i), lineOf(b, i))) return false;
    return true;
}

std::string DiffPrograms(const TRecCollection& a, const TRecCollection& b, const std::string& nameA,
                         const std::string& nameB) {
    if (SamePrograms(a, b)) return {};
    std::string out = "--- " + nameA + "\n+++ " + nameB + "\n";
    if (a.Limit != b.Limit || a.Delta != b.Delta) out += "- " + limits(a) + "\n+ " + limits(b) + "\n";
    int front = 0;
    while (front < a.Count && front < b.Count && sameLine(lineOf(a, front), lineOf(b, front))) ++front;
    // The bound at front keeps a line from being matched twice. For X, X against X, front is 1 and
    // b has nothing left, so one line of a remains as removed.
    int backA = a.Count, backB = b.Count;
    while (backA > front && backB > front && sameLine(lineOf(a, backA - 1), lineOf(b, backB - 1))) --backA, --backB;
    std::vector<Step> steps;
    editMiddle(a, front, backA, b, front, backB, steps);
    // Without steps the lines are equal, and the difference lies in limit or delta, already
    // printed above.
    if (steps.empty()) return out;
    out += "  " + cp437::ToUtf8(kTableHeading.view()) + "\n  " + cp437::ToUtf8(kTableRule.view()) + "\n";
    int i = front, j = front;
    std::string minus, plus; // the rows of one changed stretch: a's first, then b's
    auto flush = [&] {
        out += minus + plus;
        minus.clear();
        plus.clear();
    };
    for (Step s : steps) {
        switch (s) {
        case Step::Both:
            // Common lines are not printed; they end the changed stretch and advance both line
            // numbers.
            flush();
            ++i, ++j;
            break;
        case Step::Break: flush(); break;
        case Step::OnlyA: minus += "- " + row(i + 1, lineOf(a, i)), ++i; break;
        case Step::OnlyB: plus += "+ " + row(j + 1, lineOf(b, j)), ++j; break;
        }
    }
    // Prints the stretch still held after the last step.
    flush();
    return out;
}

} // namespace prgtool
