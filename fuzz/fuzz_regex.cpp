// Fuzz target: lexcount-regex's compiler on an arbitrary alphabet and expression.
//
// Byte 0 gives the alphabet's length (byte 0 mod 28, so invalid lengths occur
// too); the alphabet's bytes follow, and the rest is the expression. The only
// failure allowed is an ERegexError; a success must be minimal and canonical
// (minimising and numbering again changes nothing), stay within the budget
// (the expression's, or that of its reversal), and write an input that
// lexcount's own reader reads back as the same tables.
// The budget is smaller than the program's so that each input stays fast.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "automaton.h"
#include "compile.h"
#include "dfa.h"
#include "reader.h"
#include "regex_syntax.h"
#include "rt/console.h"
#include "support/fake_sys.h"

namespace {

using lexcount::regex::TDfa;

constexpr int64_t Units = 2'000'000;
constexpr int32_t States = 20'000;
constexpr int64_t Members = 1'000'000;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_regex: %s\n", what);
  std::abort();
}

bool Same(const TDfa& a, const TDfa& b) {
  return a.Letters == b.Letters && a.Start == b.Start && a.Next == b.Next &&
         a.Accepting == b.Accepting;
}

// The written input, read back by ReadAutomaton, holds canonical's tables.
void CheckReadBack(const std::string& text, const TDfa& canonical) {
  lexcount::testing::TFakeSys sys;
  sys.SetInput(text);
  static std::optional<lexcount::rt::TConsole> console;
  static std::optional<lexcount::TAutomaton> automaton;
  console.emplace();
  automaton.emplace();
  lexcount::ReadAutomaton(*console, *automaton);
  const lexcount::TAutomaton& a = *automaton;
  if (a.LetterCount != canonical.Letters || a.StateCount != canonical.Size() - 1 ||
      a.StartState != canonical.Start || a.WordLength != 7)
    Fail("written counts read back differently");
  for (int32_t p = 1; p <= a.StateCount; ++p) {
    const auto row = static_cast<std::size_t>(p);
    if (a.IsFinal[p] != (canonical.Accepting[row] != 0)) Fail("accepting state read back wrong");
    for (int32_t x = 1; x <= a.LetterCount; ++x)
      if (a.Trans[p][x] != canonical.Next[row][static_cast<std::size_t>(x - 1)] || a.Pass[p][x])
        Fail("transition read back wrong");
  }
}

void Run(std::string_view alphabet_bytes, std::string_view text) {
  std::optional<lexcount::regex::TAlphabet> alphabet;
  try {
    alphabet.emplace(alphabet_bytes);
  } catch (const lexcount::regex::ERegexError&) {
    return;
  }
  lexcount::regex::TWorkBudget budget(Units, States, Members);
  lexcount::regex::TCompileNotes notes;
  TDfa canonical;
  try {
    canonical = lexcount::regex::CompileToCanonical(*alphabet, text, budget, &notes);
  } catch (const lexcount::regex::ERegexError&) {
    if (budget.Spent() > 2 * Units) Fail("work far past the budget");
    return;
  }
  // The reversed expression, tried where the expression passed a limit, has
  // a budget of its own.
  if (budget.Spent() > (notes.Reversal.empty() ? Units : 2 * Units))
    Fail("success past the budget");
  lexcount::regex::TWorkBudget again;
  if (!Same(lexcount::regex::Canonical(lexcount::regex::Minimize(canonical, again)), canonical))
    Fail("output not minimal or not canonical");
  CheckReadBack(lexcount::regex::WriteLexcountInput(*alphabet, canonical, 7), canonical);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t letters = std::min<std::size_t>(data[0] % 28, size - 1);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    Run(bytes.substr(0, letters), bytes.substr(letters));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_regex: unexpected exception: %s\n", e.what());
    std::abort();
  }
  return 0;
}
