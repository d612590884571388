#include "bignum.h"

#include <cstdio>
#include <string_view>

#include "rt/console.h"

namespace lexcount {

void WriteBig(rt::TConsole& console, const TBigNum& value) {
  int32_t top = BigHigh;
  while (top > 0 && value[static_cast<std::size_t>(top)] == 0) --top;
  char digits[16];
  int length = std::snprintf(digits, sizeof digits, "%d", value[static_cast<std::size_t>(top)]);
  console.Output.Write(std::string_view(digits, static_cast<std::size_t>(length)));
  console.Output.EndWrite();
  console.Io.Check();
  for (int32_t j = top - 1; j >= 0; --j) {
    length =
        std::snprintf(digits, sizeof digits, "%.*d", BigDigits, value[static_cast<std::size_t>(j)]);
    console.Output.Write(std::string_view(digits, static_cast<std::size_t>(length)));
    console.Output.EndWrite();
    console.Io.Check();
  }
}

}  // namespace lexcount
