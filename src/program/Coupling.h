#pragma once
// The coupling of lower arm (U, column Unterarm) and upper arm (O, column Oberarm): for
// one arm's position only a band of the other's is allowed. Both factor pairs describe
// the same straight boundary seen from either arm; the bounds are inclusive.
//
//   lowest U  = round(1.818 * O) - 1709      highest U = O + 370
//   lowest O  = U - 370                      highest O = round(0.55 * U) + 940
//
// round() takes the nearest integer, halfway values upward (0.55 * 30 = 16.5 gives 17).
// The products are computed exactly in integers (1818 / 1000 and 55 / 100), so a
// halfway value never drifts below .5 through binary floating point.
#include <algorithm>
#include <cstdint>

#include "program/CellRule.h"

namespace coupling {

// Upper ends of the two columns' own ranges.
inline constexpr int32_t MaxU = kColumnMax[1];
inline constexpr int32_t MaxO = kColumnMax[2];

// floor(num / den + 1/2) for den > 0, also for negative num.
constexpr int32_t RoundHalfUp(int64_t num, int64_t den) {
    int64_t n = 2 * num + den, d = 2 * den;
    int64_t q = n / d;
    if (n % d != 0 && n < 0) --q;
    return static_cast<int32_t>(q);
}

constexpr int32_t LowU(int32_t O) { return RoundHalfUp(int64_t{1818} * O, 1000) - 1709; }
constexpr int32_t HighU(int32_t O) { return O + 370; }
constexpr int32_t LowO(int32_t U) { return U - 370; }
constexpr int32_t HighO(int32_t U) { return RoundHalfUp(int64_t{55} * U, 100) + 940; }

constexpr bool UAllowed(int32_t U, int32_t O) { return LowU(O) <= U && U <= HighU(O); }
constexpr bool OAllowed(int32_t U, int32_t O) { return LowO(U) <= O && O <= HighO(U); }

// The bands as the messages name them: limited to the columns' ranges.
struct Band {
    int32_t low = 0;
    int32_t high = 0;
};
constexpr Band UBand(int32_t O) { return {std::max(LowU(O), 0), std::min(HighU(O), MaxU)}; }
constexpr Band OBand(int32_t U) { return {std::max(LowO(U), 0), std::min(HighO(U), MaxO)}; }

} // namespace coupling
