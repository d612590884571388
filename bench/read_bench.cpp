// ReadAutomaton on the input files of the largest workloads, in process.
//
// Whole runs of the program (run_benchmarks.sh) time the reading of these
// files only together with the process's start, the count and the exit, a
// few milliseconds in all; this times the reading alone. The input is the
// workload's file as lexcount_workload writes it, in a temporary file made
// standard input; each iteration reads it from its start into fresh streams,
// as a run does, and the first read is checked against the automaton built.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "automaton.h"
#include "reader.h"
#include "rt/console.h"
#include "workloads.h"

namespace lexcount::bench {
namespace {

// A workload's automaton as built, and its input file.
struct TInputFile {
  std::unique_ptr<TAutomaton> Built;
  std::FILE* File;
};

// Reads of one workload's file, which is made standard input first.
void TimeRead(benchmark::State& state, const TInputFile* input) {
  if (dup2(fileno(input->File), rt::TConsole::InputFd) < 0) state.SkipWithError("dup2 failed");
  const TAutomaton& built = *input->Built;
  auto read = std::make_unique<TAutomaton>();
  for (auto _ : state) {
    if (lseek(rt::TConsole::InputFd, 0, SEEK_SET) != 0) state.SkipWithError("lseek failed");
    // Default-initialized, as the program's streams are: the input buffer is
    // written by the reads alone.
    const auto console = std::make_unique_for_overwrite<rt::TConsole>();
    ReadAutomaton(*console, *read);
    benchmark::DoNotOptimize(read->WordLength);
  }
  bool same = read->StateCount == built.StateCount && read->LetterCount == built.LetterCount &&
              read->WordLength == built.WordLength;
  for (int32_t i = 1; same && i <= built.StateCount; ++i)
    for (int32_t j = 1; j <= built.LetterCount; ++j)
      same = same && read->Trans[i][j] == built.Trans[i][j] && read->Pass[i][j] == built.Pass[i][j];
  if (!same) state.SkipWithError("the file does not read as the automaton built");
}

}  // namespace
}  // namespace lexcount::bench

int main(int argc, char** argv) {
  using namespace lexcount;
  using namespace lexcount::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::vector<TInputFile> inputs;
  inputs.reserve(Workloads().size());  // the benchmarks hold pointers to them
  for (const TWorkload& w : Workloads()) {
    if (w.Name.rfind("largest-file", 0) != 0) continue;
    TInputFile input{std::make_unique<TAutomaton>(), std::tmpfile()};
    w.Build(*input.Built);
    const std::string text = InputFile(w, *input.Built);
    if (input.File == nullptr ||
        std::fwrite(text.data(), 1, text.size(), input.File) != text.size() ||
        std::fflush(input.File) != 0) {
      std::perror("lexcount_read_bench: temporary input file");
      return 1;
    }
    inputs.push_back(std::move(input));
    benchmark::RegisterBenchmark(("read/" + w.Name).c_str(), TimeRead, &inputs.back())
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const TInputFile& input : inputs) std::fclose(input.File);
  return 0;
}
