// The benchmark workloads: generated automata at the table bounds that stress
// one way of counting each.
//
// Each workload builds the automaton as the reader would leave it (before
// pass-through resolution) with its word length, deterministically: the same
// workload is the same input on every run. The benchmark times the engine and
// the literal algorithm on it; lexcount_workload writes it as an input file for
// timing the real executable.
#ifndef LEXCOUNT_BENCH_WORKLOADS_H_
#define LEXCOUNT_BENCH_WORKLOADS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "automaton.h"

namespace lexcount::bench {

struct TWorkload {
  std::string Name;
  std::string Description;
  // Fills an all-zero automaton, WordLength included.
  std::function<void(TAutomaton&)> Build;
  // Lengths the literal algorithm steps through on this input: the word
  // length, or the first length at which a count overflows when that comes
  // first (there it stops).
  std::function<int64_t()> LiteralLengths;
  // Lengths the literal algorithm is timed on when stepping all of them would
  // take too long (0: it runs the whole workload). Its time is then scaled up
  // per length, which is exact for it: every length costs the same.
  int32_t ReferenceLengths = 0;
  bool ExpectFailure = false;  // the run ends in the overflow assertion
  int32_t SpelledWidth = 0;    // input numbers padded with leading zeros to this many bytes
  bool Hexadecimal = false;    // input numbers in hexadecimal, with every prefix in turn
};

const std::vector<TWorkload>& Workloads();

// The input file of a workload, from the automaton its Build made: its numbers
// spelled as the workload says.
std::string InputFile(const TWorkload& workload, const TAutomaton& built);

}  // namespace lexcount::bench

#endif  // LEXCOUNT_BENCH_WORKLOADS_H_
