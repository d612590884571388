// The counting engine against the literal algorithm, side by side, on the
// benchmark workloads (workloads.h).
//
// Both count the same resolved automaton; each benchmark checks that the run
// ends as expected (a count, or the overflow assertion). The literal algorithm
// needs hours on some workloads: there it is timed on its first N lengths and
// the time scaled to all the lengths it would step. That is a lower bound: the
// first lengths hold small counts, and additions of large counts carry more
// often and cost more. With LEXCOUNT_BENCH_FULL_LITERAL=1 in the environment it
// runs in full on every workload of at most 100,000 lengths (the near-cycle
// ones, about a minute each). After Google Benchmark's own output comes a table
// of medians and the ratio. Pass-through resolution is timed the same way,
// against the literal loop, on the workloads that set pass flags (resolve/...);
// run_benchmarks.sh times whole runs of the program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "count_words.h"
#include "pass_through.h"
#include "reference/literal_count.h"
#include "reference/literal_pass_through.h"
#include "rt/errors.h"
#include "workloads.h"

namespace lexcount::bench {
namespace {

constexpr int64_t FullLiteralLimit = 100000;

struct TPrepared {
  const TWorkload* Workload;
  std::unique_ptr<TAutomaton> Read;       // as read, before resolution
  std::unique_ptr<TAutomaton> Resolved;   // at the workload's word length
  std::unique_ptr<TAutomaton> Shortened;  // at the word length the literal run is timed on
  int64_t LiteralLengths = 0;
  int64_t TimedLengths = 0;
};

// True when the count ended in the overflow assertion.
template <typename Count>
bool Overflows(Count count, const TAutomaton& a) {
  try {
    benchmark::DoNotOptimize(count(a));
    return false;
  } catch (const rt::EAssertionFailed&) {
    return true;
  }
}

void TimeEngine(benchmark::State& state, const TPrepared* p) {
  bool failed = false;
  for (auto _ : state)  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's idiom
    failed = Overflows([](const TAutomaton& a) { return CountWords(a); }, *p->Resolved);
  if (failed != p->Workload->ExpectFailure) state.SkipWithError("unexpected outcome");
}

void TimeLiteral(benchmark::State& state, const TPrepared* p) {
  bool failed = false;
  for (auto _ : state)  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's idiom
    failed = Overflows([](const TAutomaton& a) { return LiteralCountWords<TBigNum().size()>(a); },
                       *p->Shortened);
  // A shortened run stops before the overflow.
  const bool expected = p->Workload->ExpectFailure && p->TimedLengths == p->LiteralLengths;
  if (failed != expected) state.SkipWithError("unexpected outcome");
}

template <void (*Resolve)(TAutomaton&)>
void TimeResolve(benchmark::State& state, const TPrepared* p) {
  auto a = std::make_unique<TAutomaton>();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's idiom
    *a = *p->Read;
    Resolve(*a);
    benchmark::DoNotOptimize(a->Trans.Raw().data());
  }
}

bool HasPassFlags(const TAutomaton& a) {
  for (const auto& row : a.Pass.Raw())
    for (bool flag : row.Raw())
      if (flag) return true;
  return false;
}

// Keeps the median (or the single time, without repetitions) of every
// benchmark, in milliseconds, for the summary table.
class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
          (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
        Medians[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Medians;
};

void PrintTable(const std::vector<TPrepared>& prepared,
                const std::map<std::string, double>& medians) {
  std::printf(
      "\nMedians (the literal algorithm on one thread, the engine on the threads it chooses).\n"
      "Literal times marked * are measured on the first N lengths and\n"
      "scaled to all the lengths the literal algorithm steps (to the word length, or to the\n"
      "first overflow, where it stops): lower bounds, since its additions slow down as the\n"
      "counts grow.\n\n");
  std::printf("%-22s %11s %26s %12s %10s\n", "workload", "lengths", "literal", "engine", "ratio");
  for (const TPrepared& p : prepared) {
    const auto engine = medians.find("engine/" + p.Workload->Name);
    const auto literal = medians.find("literal/" + p.Workload->Name);
    if (engine == medians.end() || literal == medians.end()) continue;
    const double scale =
        static_cast<double>(p.LiteralLengths) / static_cast<double>(p.TimedLengths);
    const double literal_ms = literal->second * scale;
    char literal_text[64];
    if (scale > 1) {
      std::snprintf(literal_text, sizeof literal_text, "*%.4g s (N=%lld)", literal_ms / 1000,
                    static_cast<long long>(p.TimedLengths));
    } else {
      std::snprintf(literal_text, sizeof literal_text, "%.4g s", literal_ms / 1000);
    }
    std::printf("%-22s %11lld %26s %10.4g s %10.3g\n", p.Workload->Name.c_str(),
                static_cast<long long>(p.LiteralLengths), literal_text, engine->second / 1000,
                literal_ms / engine->second);
  }
}

}  // namespace
}  // namespace lexcount::bench

int main(int argc, char** argv) {
  using namespace lexcount;
  using namespace lexcount::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* full_env = std::getenv("LEXCOUNT_BENCH_FULL_LITERAL");
  const bool full_literal = full_env != nullptr && std::string(full_env) == "1";

  std::vector<TPrepared> prepared;
  prepared.reserve(Workloads().size());
  for (const TWorkload& w : Workloads()) {
    TPrepared p{&w,
                std::make_unique<TAutomaton>(),
                std::make_unique<TAutomaton>(),
                std::make_unique<TAutomaton>(),
                0,
                0};
    w.Build(*p.Read);
    *p.Resolved = *p.Read;
    ResolvePassThrough(*p.Resolved);
    p.LiteralLengths = w.LiteralLengths();
    const bool shorten = w.ReferenceLengths > 0 && w.ReferenceLengths < p.LiteralLengths &&
                         !(full_literal && p.LiteralLengths <= FullLiteralLimit);
    p.TimedLengths = shorten ? w.ReferenceLengths : p.LiteralLengths;
    *p.Shortened = *p.Resolved;
    if (shorten) p.Shortened->WordLength = static_cast<int32_t>(p.TimedLengths);
    prepared.push_back(std::move(p));
  }
  for (const TPrepared& p : prepared) {
    benchmark::RegisterBenchmark(("engine/" + p.Workload->Name).c_str(), TimeEngine, &p)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("literal/" + p.Workload->Name).c_str(), TimeLiteral, &p)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(p.TimedLengths > FullLiteralLimit / 10 ? 1 : 3)
        ->ReportAggregatesOnly(true);
    if (!HasPassFlags(*p.Read)) continue;
    benchmark::RegisterBenchmark(("resolve/engine/" + p.Workload->Name).c_str(),
                                 TimeResolve<ResolvePassThrough>, &p)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("resolve/literal/" + p.Workload->Name).c_str(),
                                 TimeResolve<LiteralResolvePassThrough>, &p)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintTable(prepared, reporter.Medians);
  return 0;
}
