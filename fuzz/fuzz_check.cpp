// Fuzz target: lexcount-check against lexcount itself, in process, on arbitrary bytes.
//
// The bytes are standard input for both, served through the system-call seam. The
// check must say that lexcount fails exactly when a whole run of lexcount fails with
// anything but a count past 99 digits (which the check leaves to lexcount), and its
// error line must carry the class and message of lexcount's failure report. It must
// never end in an exception of its own. It starts from fuzz_run's seeds and dictionary
// (fuzz/corpus/fuzz_check and fuzz/fuzz_check.dict link to them).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "automaton.h"
#include "explain.h"
#include "lexcount.h"
#include "rt/console.h"
#include "support/fake_sys.h"
#include "support/outcome.h"

namespace {

using lexcount::TAutomaton;
using lexcount::rt::TConsole;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_check: %s\n", what);
  std::abort();
}

// Fresh zeroed state in static storage, slot N of its type.
template <typename T, int N = 0>
T& Fresh() {
  static std::optional<T> slot;
  slot.reset();
  return slot.emplace();
}

// The failure of a whole run as its report names it, or empty after a count.
std::string RunFailure(std::string_view input) {
  lexcount::testing::TFakeSys sys{std::string(input)};
  if (lexcount::RunMain(Fresh<TConsole>(), Fresh<TAutomaton>()) == 0) return {};
  return lexcount::testing::ReportOutcome(sys.Written(2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const std::string failure = RunFailure(input);
    lexcount::testing::TFakeSys sys;
    sys.SetInput(std::string(input));
    std::string account;
    const lexcount::check::TVerdict verdict = lexcount::check::ExplainInput(
        Fresh<TConsole, 1>(), Fresh<TAutomaton, 1>(), Fresh<TAutomaton, 2>(), account);
    const bool fails = !failure.empty() && failure.rfind("EAssertionFailed", 0) != 0;
    if ((verdict == lexcount::check::TVerdict::Fails) != fails)
      Fail(fails ? "lexcount fails, the check says it runs" : "the check says lexcount fails");
    if (fails && account.find("error: lexcount fails ") == std::string::npos) Fail("no error line");
    if (fails && account.find(": " + failure) == std::string::npos) Fail("another failure named");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_check: unexpected exception: %s\n", e.what());
    std::abort();
  }
  return 0;
}
