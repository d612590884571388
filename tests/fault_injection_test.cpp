// Whole runs under failing reads and writes, and refused thread starts.
//
// Each run goes as main makes it, through RunMain, with standard error captured by the
// scripted fake of the system-call seam. For a few
// representative inputs, every read call and every write call of the run is failed in
// turn. The promise checked: an interrupted call (EINTR) and a short count are retried
// and change nothing; any other failed call is reported as EInOutError with the call's
// errno, exit status 1, and standard output then holds nothing, or on a character device
// only the whole pieces (top limb, then groups of nine digits) written before it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "automaton.h"
#include "input_writer.h"
#include "lexcount.h"
#include "rt/console.h"
#include "rt/errors.h"
#include "support/fake_sys.h"
#include "support/outcome.h"
#include "support/polynomial_families.h"
#include "types.h"

namespace lexcount::testing {
namespace {

struct TRunResult {
  int Status = 0;
  std::string Out;
  std::string Err;
  std::vector<std::string> OutPieces;
  int ReadCalls = 0;
  int OutWrites = 0;
  std::vector<std::size_t> ReadOffsets;  // where in the input each read began
};

// One run in process, with the fake already set up.
TRunResult RunAsMain(const TFakeSys& sys) {
  auto console = std::make_unique<rt::TConsole>();
  auto automaton = std::make_unique<TAutomaton>();
  const int status = RunMain(*console, *automaton);
  TRunResult result{status,
                    sys.Written(1),
                    sys.Written(2),
                    sys.WritePieces(1),
                    sys.ReadCalls(),
                    sys.WriteCalls(1),
                    {}};
  for (const TReadCall& read : sys.Reads()) result.ReadOffsets.push_back(read.Offset);
  return result;
}

// What a failed run must have written to standard error, the address field aside.
void ExpectReport(const std::string& err, const std::string& class_name,
                  const std::string& message) {
  EXPECT_EQ(ReportOutcome(err), class_name + ": " + message);
}

struct TCase {
  const char* Name;
  std::string Input;
  std::vector<std::size_t> ReadSizes;  // how the input arrives
  int Status;                          // of the clean run
  std::string Out;
};

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int k = 0; k < times; ++k) all += text;
  return all;
}

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"contains ab", "ab\n3 1 1 3\n2 1\n1 3\n3 3\n0 0\n1 0\n0 0\n3\n", {5}, 0, "4"},
      // 7^116: 99 digits, so a character device receives 11 pieces.
      {"99 digits",
       "abcdefg\n1 1 1 1\n" + Repeat("1 ", 7) + "\n" + Repeat("0 ", 7) + "\n116\n",
       {16},
       0,
       "107491133273364962952069061813066382187293269586047291924731611172814599515750702733702"
       "892834629601"},
      // The second read starts at the 27th target of a 27-letter alphabet: a failure of
      // that read is still pending when the letter's range check fails, and is reported.
      {"27 letters",
       "abcdefghijklmnopqrstuvwxyz!\n1 1 1 1\n" + Repeat("1 ", 26) + "1\n",
       {88, 7},
       1,
       ""},
  };
  return cases;
}

constexpr TFdKind OutputKinds[] = {TFdKind::Pipe, TFdKind::CharDevice};

const char* KindName(TFdKind kind) { return kind == TFdKind::Pipe ? "pipe" : "char device"; }

// A run of the case with standard output of that kind, after script has set up faults.
TRunResult FaultedRun(const TCase& c, TFdKind out_kind,
                      const std::function<void(TFakeSys&)>& script) {
  TFakeSys sys;
  sys.SetInput(c.Input);
  sys.SetReadSizes(c.ReadSizes);
  sys.SetKind(1, out_kind);
  script(sys);
  return RunAsMain(sys);
}

TRunResult CleanRun(const TCase& c, TFdKind out_kind) {
  return FaultedRun(c, out_kind, [](TFakeSys&) {});
}

TEST(FaultInjection, CleanRunsAreTheBaseline) {
  for (const TCase& c : Cases()) {
    for (TFdKind kind : OutputKinds) {
      SCOPED_TRACE(std::string(c.Name) + ", " + KindName(kind));
      const TRunResult clean = CleanRun(c, kind);
      EXPECT_EQ(clean.Status, c.Status);
      EXPECT_EQ(clean.Out, c.Out);
      EXPECT_GE(clean.ReadCalls, 2);
      if (c.Status == 0) {
        EXPECT_EQ(clean.Err, "");
      }
    }
  }
  // The 27-letter case fails on its own, before any output.
  ExpectReport(CleanRun(Cases()[2], TFdKind::Pipe).Err, "ERangeError", "Range check error");
}

// Failed reads: reported by errno, except EPIPE, which ends the input there.
TEST(FaultInjection, EveryReadInTurn) {
  const int errors[] = {EIO, EBADF, EISDIR, EAGAIN, ENOMEM, EPIPE};
  for (const TCase& c : Cases()) {
    for (TFdKind kind : OutputKinds) {
      const TRunResult clean = CleanRun(c, kind);
      for (int call = 1; call <= clean.ReadCalls; ++call) {
        for (const TCallFault& harmless :
             {TCallFault::Interrupt(), TCallFault::Short(1), TCallFault::Short(3)}) {
          SCOPED_TRACE(std::string(c.Name) + ", " + KindName(kind) + ", read " +
                       std::to_string(call) + " interrupted or short");
          const TRunResult run =
              FaultedRun(c, kind, [&](TFakeSys& sys) { sys.ScriptRead(call, harmless); });
          EXPECT_EQ(run.Status, clean.Status);
          EXPECT_EQ(run.Out, clean.Out);
          EXPECT_EQ(run.Err, clean.Err);
        }
        for (int error : errors) {
          SCOPED_TRACE(std::string(c.Name) + ", " + KindName(kind) + ", read " +
                       std::to_string(call) + " fails with errno " + std::to_string(error));
          const TRunResult run = FaultedRun(
              c, kind, [&](TFakeSys& sys) { sys.ScriptRead(call, TCallFault::Fail(error)); });
          if (error == EPIPE) {
            // The same as an input that ends where that read began.
            TCase cut = c;
            cut.Input.resize(run.ReadOffsets[static_cast<std::size_t>(call - 1)]);
            const TRunResult ended = CleanRun(cut, kind);
            EXPECT_EQ(run.Status, ended.Status);
            EXPECT_EQ(run.Out, ended.Out);
            EXPECT_EQ(run.Err, ended.Err);
            continue;
          }
          EXPECT_EQ(run.Status, 1);
          EXPECT_EQ(run.Out, "");
          ExpectReport(run.Err, "EInOutError", rt::EInOutError(error, 0).Message());
          EXPECT_EQ(run.ReadCalls, call) << "input read on after a failed read";
        }
      }
    }
  }
}

// Failed writes on standard output: reported by errno; only whole pieces got through.
TEST(FaultInjection, EveryWriteInTurn) {
  const int errors[] = {EIO, ENOSPC, EPIPE, EBADF, EAGAIN, EFBIG};
  for (const TCase& c : Cases()) {
    for (TFdKind kind : OutputKinds) {
      const TRunResult clean = CleanRun(c, kind);
      // One write for a pipe; on a device the top limb's digits, then each group of nine.
      const std::size_t pieces = kind == TFdKind::Pipe ? 1 : (clean.Out.size() + 8) / 9;
      EXPECT_EQ(clean.OutWrites, clean.Out.empty() ? 0 : static_cast<int>(pieces));
      for (int call = 1; call <= clean.OutWrites; ++call) {
        for (const TCallFault& harmless : {TCallFault::Interrupt(), TCallFault::Short(1)}) {
          SCOPED_TRACE(std::string(c.Name) + ", " + KindName(kind) + ", write " +
                       std::to_string(call) + " interrupted or short");
          const TRunResult run =
              FaultedRun(c, kind, [&](TFakeSys& sys) { sys.ScriptWrite(1, call, harmless); });
          EXPECT_EQ(run.Status, 0);
          EXPECT_EQ(run.Out, clean.Out);
          EXPECT_EQ(run.Err, "");
        }
        std::size_t before = 0;  // bytes of the pieces written before this call
        for (int k = 0; k + 1 < call; ++k)
          before += clean.OutPieces[static_cast<std::size_t>(k)].size();
        for (int error : errors) {
          SCOPED_TRACE(std::string(c.Name) + ", " + KindName(kind) + ", write " +
                       std::to_string(call) + " fails with errno " + std::to_string(error));
          const TRunResult run = FaultedRun(
              c, kind, [&](TFakeSys& sys) { sys.ScriptWrite(1, call, TCallFault::Fail(error)); });
          EXPECT_EQ(run.Status, 1);
          EXPECT_EQ(run.Out, clean.Out.substr(0, before));
          ExpectReport(run.Err, "EInOutError", rt::EInOutError(error, 0).Message());
          EXPECT_EQ(run.OutWrites, call) << "output written on after a failed write";
        }
      }
    }
  }
}

// A write that takes nothing and reports no error would repeat for ever; it counts as
// an I/O error (EIO, whose message is "File access denied").
TEST(FaultInjection, WriteThatTakesNothing) {
  const TRunResult run = FaultedRun(Cases()[0], TFdKind::Pipe, [](TFakeSys& sys) {
    sys.ScriptWrite(1, 1, TCallFault::Short(0));
  });
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "");
  ExpectReport(run.Err, "EInOutError", "File access denied");
}

// The report's own writes may fail; the run still ends with status 1 and nothing else.
TEST(FaultInjection, FailedReportWrite) {
  for (const TCallFault& fault : {TCallFault::Fail(EIO), TCallFault::Short(10)}) {
    const TRunResult run =
        FaultedRun(Cases()[2], TFdKind::Pipe, [&](TFakeSys& sys) { sys.ScriptWrite(2, 1, fault); });
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
  }
}

// Descriptors that cannot be used at all: closed ones, and a directory as input.
TEST(FaultInjection, UnusableDescriptors) {
  struct TOpenCase {
    int Fd;
    TFdKind Kind;
    const char* Message;
  };
  const TOpenCase cases[] = {
      {0, TFdKind::Closed, "I/O error 104"},
      {1, TFdKind::Closed, "I/O error 105"},
      {0, TFdKind::Directory, "I/O error 21"},
  };
  for (const TOpenCase& c : cases) {
    SCOPED_TRACE(c.Message);
    const TRunResult run =
        FaultedRun(Cases()[0], TFdKind::Pipe, [&](TFakeSys& sys) { sys.SetKind(c.Fd, c.Kind); });
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    ExpectReport(run.Err, "EInOutError", c.Message);
  }
}

// A 500-cycle whose letters 3..26 fan out into a second 500-cycle with a
// chord, accepting at its end: slow growth, some 12,000 edges pulled per
// length, so that stepping starts a team once the first lengths are done.
TAutomaton FanOutIntoCycle() {
  TAutomaton a{};
  a.StateCount = MaxStates;
  a.LetterCount = MaxLetters;
  a.StartState = 1;
  constexpr int32_t Cycle = MaxStates / 2;
  for (int32_t i = 1; i <= Cycle; ++i) {
    a.Trans[i][1] = i % Cycle + 1;
    for (int32_t j = 3; j <= MaxLetters; ++j) a.Trans[i][j] = Cycle + 1 + (i * 24 + j) % Cycle;
  }
  a.Trans[Cycle][2] = 2;
  for (int32_t i = Cycle + 1; i <= MaxStates; ++i)
    a.Trans[i][1] = i < MaxStates ? i + 1 : Cycle + 1;
  a.Trans[MaxStates][2] = Cycle + 2;
  a.IsFinal[MaxStates] = true;
  a.FinalCount = 1;
  return a;
}

// Whole runs whose thread starts the system refuses, as a limit on threads or
// processes does: the first, the second, the last one asked for or every one.
// The count is the one written with every thread, and the run ends normally.
// The inputs, on a process allowed 8 CPUs: a chain of 14 cycles evaluated at
// the longest word (its primes on threads), and a fan-out stepped (a team).
TEST(FaultInjection, RefusedThreadStarts) {
  std::vector<int32_t> cycles;
  for (int32_t c = 64; c <= 77; ++c) cycles.push_back(c);
  struct TThreadCase {
    const char* Name;
    TAutomaton Automaton;
  };
  const auto inputs = std::make_unique<TThreadCase[]>(2);
  inputs[0] = {"evaluated", SimpleChain(cycles)};
  inputs[0].Automaton.WordLength = 2147483647;
  inputs[1] = {"stepped", FanOutIntoCycle()};
  inputs[1].Automaton.WordLength = 2000;
  for (int input = 0; input < 2; ++input) {
    const TThreadCase& c = inputs[input];
    const std::string text = InputText(c.Automaton);
    auto run = [&](int refused) {
      TFakeSys sys(text);
      sys.SetUsableCpus(8);
      if (refused > 0) sys.ScriptThreadStart(refused, EAGAIN);
      if (refused < 0) sys.FailThreadStarts(EAGAIN);
      TRunResult result = RunAsMain(sys);
      return std::make_pair(result, sys.ThreadStartCalls());
    };
    const auto [threaded, starts] = run(0);
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(threaded.Status, 0);
    EXPECT_EQ(threaded.Err, "");
    EXPECT_GT(starts, 2);
    for (int refused : {1, 2, starts, -1}) {
      SCOPED_TRACE(::testing::Message() << "start " << refused << " refused (-1: every one)");
      const TRunResult faulted = run(refused).first;
      EXPECT_EQ(faulted.Status, 0);
      EXPECT_EQ(faulted.Out, threaded.Out);
      EXPECT_EQ(faulted.Err, "");
    }
  }
}

}  // namespace
}  // namespace lexcount::testing
