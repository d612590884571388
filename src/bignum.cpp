/*
 * Sends a count to console output, highest limb first, checking for errors after each group.
 */
#include "bignum.h"

#include <string_view>

#include "rt/console.h"

namespace lexcount {

void WriteBig(rt::TConsole& console, const TBigNum& value) {
  ForEachDecimalGroup(value, [&console](std::string_view group) {
    console.Output.Write(group);
    console.Output.EndWrite();
    // Throws on a pending I/O error, so no lower group follows a failed one.
    console.Io.Check();
  });
}

}  // namespace lexcount
