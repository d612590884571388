// The index and overflow checks: each raises its failure class with its message
// exactly at the first value past the bound, and lets the bound itself through.
#include "rt/checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "support/outcome.h"

namespace lexcount::rt {
namespace {

using lexcount::testing::FailureOf;

// Runs small closures at or past the limits of 32-bit arithmetic, narrowing and indexing, and
// compares the failure each one raises. The single test passes every Run to FailureOf and expects
// the text in Failure. The index rows write to one shared Row, but none reads it back, so their
// order does not matter.
struct TCheckCase {
  const char* Name;
  std::function<void()> Run;
  const char* Failure;
};

// Expected from FailureOf when a closure raises nothing.
constexpr const char* NoFailure = "no failure";
constexpr const char* RangeError = "ERangeError: Range check error";
constexpr const char* Overflow = "EIntOverflow: Integer overflow";

TCheckedArray<int32_t, 1, 26> Row;

// The multiplication rows straddle the limit 2147483647: 46340 squared is 2147395600 and fits,
// 46341 squared is 2147488281 and does not. Subtracting INT32_MIN from 0 gives 2147483648, one too
// many.
const std::vector<TCheckCase> CheckCases = {
    {"add at the top", [] { CheckedAdd(INT32_MAX - 1, 1); }, NoFailure},
    {"add past the top", [] { CheckedAdd(INT32_MAX, 1); }, Overflow},
    {"add past the bottom", [] { CheckedAdd(INT32_MIN, -1); }, Overflow},
    {"subtract to the bottom", [] { CheckedSub(INT32_MIN + 1, 1); }, NoFailure},
    {"subtract past the bottom", [] { CheckedSub(INT32_MIN, 1); }, Overflow},
    {"subtract past the top", [] { CheckedSub(0, INT32_MIN); }, Overflow},
    {"multiply to the top", [] { CheckedMul(46340, 46340); }, NoFailure},
    {"multiply past the top", [] { CheckedMul(46341, 46341); }, Overflow},
    {"multiply past the bottom", [] { CheckedMul(INT32_MIN, -1); }, Overflow},
    {"narrow the top", [] { CheckedNarrow(INT32_MAX); }, NoFailure},
    {"narrow past the top", [] { CheckedNarrow(int64_t{INT32_MAX} + 1); }, RangeError},
    {"narrow past the bottom", [] { CheckedNarrow(int64_t{INT32_MIN} - 1); }, RangeError},
    {"first index", [] { Row[1] = 1; }, NoFailure},
    {"last index", [] { Row[26] = 1; }, NoFailure},
    {"index below", [] { Row[0] = 1; }, RangeError},
    {"index above", [] { Row[27] = 1; }, RangeError},
    {"index far above", [] { Row[int64_t{1} << 40] = 1; }, RangeError},
};

TEST(ChecksTest, RaiseTheirFailureJustPastTheBound) {
  for (const TCheckCase& c : CheckCases) {
    // Prints the row's name on a mismatch and goes on with the remaining rows.
    EXPECT_EQ(FailureOf(c.Run), c.Failure) << c.Name;
  }
}

}  // namespace
}  // namespace lexcount::rt
