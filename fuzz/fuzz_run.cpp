// Fuzz target: one whole run of the program, in process, on arbitrary bytes.
//
// The bytes are standard input, served through the system-call seam; standard output
// and standard error are captured. The run (RunLexcount, then the failure report as main
// makes it) must agree with the reference: the same input read and resolved separately,
// then counted by the literal algorithm of tests/reference (and, on the side, both
// counts with one and two limbs, which overflow early). Either both give the same
// count, written as its exact digits, or both fail with the same class and message (a
// still-pending I/O error naming the failure, as in the report). Standard output is then
// empty, and standard error holds exactly one well-formed report. An odd-sized input runs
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
#include "types.h"

namespace {

using lexcount::TAutomaton;
using lexcount::TBigNum;
using lexcount::rt::EException;
using lexcount::rt::EInOutError;
using lexcount::rt::TConsole;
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

// The failure that the report names: a still-pending I/O error wins.
std::string ReportedFailure(const EException& e, const TConsole& console) {
  if (console.Io.Pending() != 0) {
    return std::string("EInOutError: ") + EInOutError(console.Io.Pending(), 0).Message();
  }
  return std::string(e.ClassName()) + ": " + e.Message();
}

// The decimal digits, formed here without WriteBig: top limb plain, the rest zero-padded.
std::string Decimal(const TBigNum& value) {
  std::size_t top = value.size() - 1;
  while (top > 0 && value[top] == 0) --top;
  std::string text = std::to_string(value[top]);
  for (std::size_t j = top; j-- > 0;) {
    const std::string limb = std::to_string(value[j]);
    text += std::string(9 - limb.size(), '0') + limb;
  }
  return text;
}

// A count's limbs, or its failure.
template <typename TCount>
std::string LimbsOrFailure(const TCount& count) {
  try {
    std::string text;
    for (const int32_t limb : count()) text += std::to_string(limb) + ' ';
    return text;
  } catch (const EException& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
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
  TFakeSys sys;
  sys.SetInput(std::string(input));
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
    out.Failure = ReportedFailure(e, console);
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

bool IsUpperHex(std::string_view s) {
  return s.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

void CheckReport(std::string_view report, const std::string& failure, std::string_view input) {
  const std::size_t colon = failure.find(": ");
  const std::string name = failure.substr(0, colon);
  std::string message = failure.substr(colon + 2);
  if (!message.empty() && message.back() != '.') message += '.';
  const std::string head = "Exception " + name + " in module lexcount at ";
  const std::string tail = ".\r\n" + message + "\r\n\r\n";
  if (report.size() != head.size() + 8 + tail.size() || !report.starts_with(head) ||
      !report.ends_with(tail) || !IsUpperHex(report.substr(head.size(), 8)))
    Fail("malformed failure report", input);
}

void CheckPieces(const TFakeSys& sys, const std::string& digits, std::string_view input) {
  const auto& pieces = sys.WritePieces(1);
  if (pieces.empty()) Fail("no write to the device", input);
  std::size_t expected_top = (digits.size() - 1) % 9 + 1;
  if (pieces.front() != expected_top || pieces.size() != (digits.size() - expected_top) / 9 + 1)
    Fail("device output not in limb pieces", input);
  for (std::size_t k = 1; k < pieces.size(); ++k)
    if (pieces[k] != 9) Fail("device output not in limb pieces", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const std::optional<TOutcome> expected = Reference(input);

    const bool device = size % 2 == 1;
    TFakeSys sys;
    sys.SetInput(std::string(input));
    sys.SetKind(1, device ? TFdKind::CharDevice : TFdKind::Pipe);
    auto& console = Fresh<TConsole>();
    auto& automaton = Fresh<TAutomaton>();
    TOutcome actual;
    try {
      lexcount::RunLexcount(console, automaton);
      actual.Digits = sys.Written(1);
    } catch (const EException& e) {
      actual.Failure = ReportedFailure(e, console);
      lexcount::rt::ReportFailure(e, console);
      if (!sys.Written(1).empty()) Fail("output written before a failure", input);
      CheckReport(sys.Written(2), actual.Failure, input);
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
