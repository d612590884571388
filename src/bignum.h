// Decimal output of TBigNum values, and the assertion that a count fits.
//
// A count that needs more limbs than its number has fails the assertion of the
// big-number addition. Its message names the program and the line it has always
// reported, so that reports stay stable across builds; the counting engine raises
// it wherever it finds such a count (the literal addition itself, AddBig, lives
// with the literal algorithm in tests/reference/).
#ifndef LEXCOUNT_BIGNUM_H_
#define LEXCOUNT_BIGNUM_H_

#include <cstdint>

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

// Writes the decimal digits of value: the top non-zero limb plainly, then every
// lower limb as exactly BigDigits digits, each as its own write statement (a
// character device receives them piece by piece). No line break follows.
void WriteBig(rt::TConsole& console, const TBigNum& value);

}  // namespace lexcount

#endif  // LEXCOUNT_BIGNUM_H_
