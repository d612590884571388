// Fuzz target: the text input and ReadAutomaton on arbitrary bytes, in arbitrary chunks.
//
// The first three bytes steer the run; the rest is standard input, served through the
// system-call seam in reads of sizes drawn from those bytes, with some reads interrupted
// (EINTR), or with byte 0, bit 4 set, as a regular file mapped in windows of those sizes
// (its last byte read as a pipe's). Byte 0, bit 3 picks the mode:
//   - operations: a sequence of line reads, line skips, number reads and reads of rows of
//     numbers, drawn from the steering bytes, each compared with the plain model in
//     text_model.h;
//   - ReadAutomaton: the whole read, chunked or mapped, must give the same tables and the
//     same failure (class, message, pending I/O error) as when the input arrives in one
//     read.
// Any difference aborts; so does any exception that is not one of the program's failures.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automaton.h"
#include "reader.h"
#include "rt/console.h"
#include "rt/errors.h"
#include "support/fake_sys.h"
#include "support/outcome.h"
#include "text_model.h"

namespace {

using lexcount::TAutomaton;
using lexcount::fuzz::TModelInput;
using lexcount::rt::EException;
using lexcount::rt::EInOutError;
using lexcount::rt::TConsole;
using lexcount::testing::TCallFault;
using lexcount::testing::TFakeSys;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_reader: %s\n", what);
  std::abort();
}

struct TSteering {
  std::vector<std::size_t> ReadSizes;  // empty: every read takes all it asks for
  bool Interrupts = false;
  bool Operations = false;
  bool Mapped = false;
  std::size_t Window = SIZE_MAX;  // when Mapped
  uint32_t Seed = 0;
};

TSteering Steer(const uint8_t* data) {
  TSteering s;
  constexpr std::size_t Caps[] = {1, 7, 128, 0};
  const std::size_t cap = Caps[data[0] & 3];
  s.Interrupts = (data[0] & 4) != 0;
  s.Operations = (data[0] & 8) != 0;
  s.Mapped = (data[0] & 16) != 0;
  if (s.Mapped && cap != 0) s.Window = cap;
  s.Seed = (uint32_t{data[0]} << 16) | (uint32_t{data[1]} << 8) | data[2];
  if (cap != 0) {
    uint32_t x = s.Seed | 1;
    for (int k = 0; k < 8; ++k) {
      x = x * 1103515245u + 12345u;
      s.ReadSizes.push_back(1 + (x >> 8) % cap);
    }
  }
  return s;
}

void Install(TFakeSys& sys, std::string_view input, const TSteering& s) {
  sys.SetInput(std::string(input));
  sys.SetReadSizes(s.ReadSizes);
  if (s.Mapped) sys.SetKind(0, lexcount::testing::TFdKind::RegularFile);
  if (s.Interrupts) {
    for (int call : {1, 2 + static_cast<int>(s.Seed % 5), 9 + static_cast<int>(s.Seed % 13)})
      sys.ScriptRead(call, TCallFault::Interrupt());
  }
}

// Slot N of its type in static storage.
template <typename T, int N = 0>
std::optional<T>& Slot() {
  static std::optional<T> slot;
  return slot;
}

// Fresh zeroed state in static storage, slot N of its type: a heap block of this size
// would be mapped and unmapped on every input, which costs more than the run itself.
template <typename T, int N = 0, typename... TArgs>
T& Fresh(TArgs&&... args) {
  std::optional<T>& slot = Slot<T, N>();
  slot.reset();
  return slot.emplace(std::forward<TArgs>(args)...);
}

// The console of one run, in static storage as Fresh's, with standard input as the
// steering says (mapped: the file is, however short). It is undone when the run ends,
// before the fake system that holds its mapped window.
class TRunConsole {
 public:
  explicit TRunConsole(const TSteering& s)
      : Console_(Fresh<TConsole>(s.Mapped ? lexcount::rt::TTextInput::TMapSizes{0, s.Window}
                                          : lexcount::rt::TTextInput::MapSizes)) {}
  ~TRunConsole() { Slot<TConsole>().reset(); }
  TRunConsole(const TRunConsole&) = delete;
  TRunConsole& operator=(const TRunConsole&) = delete;
  TConsole& operator*() { return Console_; }

 private:
  TConsole& Console_;
};

// The pending I/O error, cleared; 0 if none.
int32_t TakePending(TConsole& console) {
  try {
    console.Io.Check();
  } catch (const EInOutError& e) {
    return e.ErrorCode();
  }
  return 0;
}

void RunOperations(std::string_view input, const TSteering& s) {
  TFakeSys sys;
  Install(sys, input, s);
  TRunConsole run(s);
  TConsole& console = *run;
  TModelInput model(input);
  uint32_t x = s.Seed;
  for (int op = 0; op < 64; ++op) {
    x = x * 1664525u + 1013904223u;
    switch ((x >> 24) % 4) {
      case 0:
        if (console.Input.ReadLine(INT32_MAX) != model.ReadLine()) Fail("line read differs");
        break;
      case 1:
        console.Input.SkipLine();
        model.SkipLine();
        break;
      case 2: {
        const int32_t value = console.Input.ReadNumber();
        const int32_t pending = TakePending(console);
        const std::optional<int32_t> expected = model.ReadNumber();
        if (expected ? (pending != 0 || value != *expected) : pending != 106)
          Fail("number read differs");
        break;
      }
      default: {
        // A row of 1 to 27 numbers, which stops after a token that does not convert.
        std::array<int32_t, 27> values{};
        const std::size_t size = 1 + (x >> 8) % values.size();
        const std::size_t count = console.Input.ReadNumbers(std::span(values).first(size));
        const int32_t pending = TakePending(console);
        for (std::size_t k = 0; k < count; ++k) {
          const std::optional<int32_t> expected = model.ReadNumber();
          const bool last = k + 1 == count;
          if (expected ? values[k] != *expected || (last && pending != 0) : !last || pending != 106)
            Fail("row read differs");
        }
        if (count != size && pending == 0) Fail("row read stops early");
      }
    }
    if (TakePending(console) != 0) Fail("I/O error left pending");
  }
}

struct TReadOutcome {
  const TAutomaton* Automaton = nullptr;
  std::string Failure;  // class and message; empty after a complete read
  int32_t Pending = 0;
};

TReadOutcome ReadWhole(std::string_view input, const TSteering& s, TAutomaton& automaton) {
  TFakeSys sys;
  Install(sys, input, s);
  TRunConsole run(s);
  TConsole& console = *run;
  TReadOutcome out{&automaton, {}, 0};
  try {
    lexcount::ReadAutomaton(console, automaton);
  } catch (const EException& e) {
    out.Failure = lexcount::testing::Outcome(e);
  }
  out.Pending = console.Io.Pending();
  return out;
}

template <typename TTable>
bool SameRows(const TTable& a, const TTable& b) {
  for (std::size_t i = 0; i < a.Raw().size(); ++i)
    if (a.Raw()[i].Raw() != b.Raw()[i].Raw()) return false;
  return true;
}

bool SameTables(const TAutomaton& a, const TAutomaton& b) {
  return a.LetterCount == b.LetterCount && a.StateCount == b.StateCount &&
         a.StartState == b.StartState && a.FinalCount == b.FinalCount &&
         a.WordLength == b.WordLength && a.IsFinal.Raw() == b.IsFinal.Raw() &&
         SameRows(a.Trans, b.Trans) && SameRows(a.Pass, b.Pass);
}

void RunReadAutomaton(std::string_view input, const TSteering& s) {
  const TReadOutcome chunked = ReadWhole(input, s, Fresh<TAutomaton, 0>());
  const TReadOutcome whole = ReadWhole(input, TSteering{}, Fresh<TAutomaton, 1>());
  if (chunked.Failure != whole.Failure) Fail("failure differs with chunking");
  if (chunked.Pending != whole.Pending) Fail("pending I/O error differs with chunking");
  if (!SameTables(*chunked.Automaton, *whole.Automaton)) Fail("tables differ with chunking");
  // Only the ERangeError on a 27th letter can leave an error pending past a check.
  if (whole.Pending != 0 && whole.Failure != "ERangeError: Range check error")
    Fail("I/O error pending after a check");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const TSteering steering = Steer(data);
  const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
  try {
    if (steering.Operations)
      RunOperations(input, steering);
    else
      RunReadAutomaton(input, steering);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_reader: unexpected exception: %s\n", e.what());
    std::abort();
  }
  return 0;
}
