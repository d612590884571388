// Decimal output of TBigNum values, and the assertion that a count fits.
//
// A count that needs more limbs than its number has fails the assertion of the
// big-number addition. Its message names the program and the line it has always
// reported, so that reports stay stable across builds; the counting engine raises
// it wherever it finds such a count (the literal addition itself, AddBig, lives
// with the literal algorithm in tests/reference/).
#ifndef LEXCOUNT_BIGNUM_H_
#define LEXCOUNT_BIGNUM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "rt/errors.h"
#include "types.h"

namespace lexcount {

namespace rt {
struct TConsole;
}

inline constexpr const char* AddBigAssertText = "Assertion failure";
inline constexpr const char* AddBigAssertModule = "lexcount";
inline constexpr int AddBigAssertLine = 49;

[[noreturn]] inline void RaiseBigOverflow() {
  rt::RaiseAssertionFailed(AddBigAssertText, AddBigAssertModule, AddBigAssertLine);
}

// The decimal text of value, group by group: sink receives the top non-zero
// limb (limb 0 for zero) in plain digits, then every lower limb as exactly
// BigDigits digits with leading zeros, each as a std::string_view.
template <std::size_t Limbs, typename TSink>
void ForEachDecimalGroup(const TBigNumOf<Limbs>& value, TSink&& sink) {
  std::size_t top = Limbs - 1;
  while (top > 0 && value[top] == 0) --top;
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, "%d", value[top]);
  sink(std::string_view(digits, static_cast<std::size_t>(length)));
  for (std::size_t j = top; j-- > 0;) {
    length = std::snprintf(digits, sizeof digits, "%.*d", BigDigits, value[j]);
    sink(std::string_view(digits, static_cast<std::size_t>(length)));
  }
}

// Writes the decimal digits of value, each group of ForEachDecimalGroup as its
// own write statement (a character device receives them piece by piece). No
// line break follows.
void WriteBig(rt::TConsole& console, const TBigNum& value);

}  // namespace lexcount

#endif  // LEXCOUNT_BIGNUM_H_
