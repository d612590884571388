// Fuzz target: one whole run of the program, in process, on arbitrary bytes.
//
// The bytes are standard input, served through the system-call seam; standard output
// and standard error are captured. The run (RunMain, as main makes it) must agree with
// the reference: the same input read and resolved separately, then counted by the
// literal algorithm of tests/reference (and, on the side, both counts with one and two
// limbs, which overflow early). Either both give the same count, written as its exact
// digits, or both fail with the same class and message, as the failure report names it
// (ReportFailure formed both reports). Standard output is then empty, and standard error
// holds exactly one well-formed report. An odd-sized input runs
// with standard output on a character device, which must receive the digits in their
// pieces: the top limb, then groups of nine.
//
// Where the literal count would be slow (word length times table size too big), the run
// is only held to the form of its result: 1 to 99 digits without a leading zero, or the
// report of a failure that counting can raise; libFuzzer's timeout then catches an
// engine that is slow where it must be fast.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "automaton.h"
#include "count_words.h"
#include "lexcount.h"
#include "pass_through.h"
#include "reader.h"
#include "reference/literal_count.h"
#include "rt/console.h"
#include "rt/errors.h"
#include "rt/failure_report.h"
#include "support/fake_sys.h"
#include "support/outcome.h"
#include "types.h"

namespace {

using lexcount::TAutomaton;
using lexcount::TBigNum;
using lexcount::rt::EException;
using lexcount::rt::TConsole;
using lexcount::testing::Decimal;
using lexcount::testing::Outcome;
using lexcount::testing::ReportOutcome;
using lexcount::testing::TFakeSys;
using lexcount::testing::TFdKind;

// Big-number additions the reference may spend on one input (about 40 ms).
constexpr int64_t ReferenceBudget = 1000000;

[[noreturn]] void Fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "fuzz_run: %s (input of %zu bytes)\n", what, input.size());
  std::abort();
}

struct TOutcome {
  std::string Digits;   // after a complete run
  std::string Failure;  // class and message of the failure as reported
};

// Fresh zeroed state in static storage: a heap block of this size would be mapped and
// unmapped on every input, which costs more than the run itself.
template <typename T>
T& Fresh() {
  static std::optional<T> slot;
  slot.reset();
  return slot.emplace();
}

// A count's limbs, or its failure.
template <typename TCount>
std::string LimbsOrFailure(const TCount& count) {
  try {
    std::string text;
    for (const int32_t limb : count()) text += std::to_string(limb) + ' ';
    return text;
  } catch (const EException& e) {
    return Outcome(e);
  }
}

// With one or two limbs the counts overflow at small word lengths, so the engine's
// overflow, which the full width reaches only at long ones, is compared too, once
// as the program counts and once with the evaluation of long words forced wherever
// it applies.
template <std::size_t Limbs>
void CompareNarrow(const TAutomaton& a, std::string_view input) {
  const std::string engine = LimbsOrFailure([&] { return lexcount::CountWordsWith<Limbs>(a); });
  const std::string literal = LimbsOrFailure([&] { return lexcount::LiteralCountWords<Limbs>(a); });
  if (engine != literal) Fail("narrow count differs from the reference", input);
  const std::string evaluated =
      LimbsOrFailure([&] { return lexcount::CountWordsWith<Limbs>(a, {0}); });
  if (evaluated != literal) Fail("evaluated narrow count differs from the reference", input);
}

// The reference outcome, or nothing when the input is too costly to count literally.
std::optional<TOutcome> Reference(std::string_view input) {
  TFakeSys sys{std::string(input)};
  auto& console = Fresh<TConsole>();
  auto& a = Fresh<TAutomaton>();
  TOutcome out;
  try {
    lexcount::ReadAutomaton(console, a);
    const int64_t states = a.StateCount > 0 ? a.StateCount : 0;
    const int64_t letters = a.LetterCount > 0 ? a.LetterCount : 0;
    const int64_t lengths = a.WordLength > 0 ? a.WordLength : 0;
    // A length costs one addition per state and letter, and a copy of all the counts.
    if (lengths * (states * letters + lexcount::MaxStates) > ReferenceBudget) return std::nullopt;
    lexcount::ResolvePassThrough(a);
    CompareNarrow<1>(a, input);
    CompareNarrow<2>(a, input);
    out.Digits = Decimal(lexcount::LiteralCountWords<TBigNum().size()>(a));
  } catch (const EException& e) {
    // Reported as the run reports it: a still-pending I/O error names the failure.
    lexcount::rt::ReportFailure(e, console);
    out.Failure = ReportOutcome(sys.Written(2));
  }
  return out;
}

// The form of an outcome when there is no reference to compare with.
void CheckForm(const TOutcome& actual, std::string_view input) {
  if (actual.Failure.empty()) {
    const std::string& d = actual.Digits;
    if (d.empty() || d.size() > 99 || d.find_first_not_of("0123456789") != std::string::npos ||
        (d.size() > 1 && d.front() == '0'))
      Fail("malformed count", input);
  } else if (actual.Failure != "ERangeError: Range check error" &&
             actual.Failure != "EAssertionFailed: Assertion failure (lexcount, line 49)") {
    Fail("unexpected failure of a count", input);
  }
}

void CheckPieces(const TFakeSys& sys, const std::string& digits, std::string_view input) {
  const auto& pieces = sys.WritePieces(1);
  if (pieces.empty()) Fail("no write to the device", input);
  std::size_t expected_top = (digits.size() - 1) % 9 + 1;
  if (pieces.front().size() != expected_top ||
      pieces.size() != (digits.size() - expected_top) / 9 + 1)
    Fail("device output not in limb pieces", input);
  for (std::size_t k = 1; k < pieces.size(); ++k)
    if (pieces[k].size() != 9) Fail("device output not in limb pieces", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const std::optional<TOutcome> expected = Reference(input);

    const bool device = size % 2 == 1;
    TFakeSys sys{std::string(input)};
    sys.SetKind(1, device ? TFdKind::CharDevice : TFdKind::Pipe);
    TOutcome actual;
    if (lexcount::RunMain(Fresh<TConsole>(), Fresh<TAutomaton>()) == 0) {
      actual.Digits = sys.Written(1);
    } else {
      if (!sys.Written(1).empty()) Fail("output written before a failure", input);
      actual.Failure = ReportOutcome(sys.Written(2));
      if (actual.Failure.starts_with("malformed")) Fail("malformed failure report", input);
    }
    if (!expected) {
      CheckForm(actual, input);
    } else {
      if (actual.Failure != expected->Failure) Fail("failure differs from the reference", input);
      if (actual.Digits != expected->Digits) Fail("count differs from the reference", input);
    }
    if (actual.Failure.empty()) {
      if (!sys.Written(2).empty()) Fail("standard error written on success", input);
      if (device) CheckPieces(sys, actual.Digits, input);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_run: unexpected exception: %s\n", e.what());
    std::abort();
  }
  return 0;
}
