// The doubling of the long-word evaluation on the heaviest polynomial graph:
// its exact lengths decided one at a time, each with its own powers of x by
// squaring, its own stepping of the counts below the slot count and the dead
// state's last period of lengths, against the same lengths in batches that
// share the stepping and one chain of powers, each looking at the dead
// state's lengths past the one before (engine/long_word.h).
//
// No input of 99 digits takes the doubling past one length
// (docs/counting-engine.md, section 4), so the lengths are those it would take
// on slack-chain-collectors (1001 slots, 24,799 edges) from 1000 past the slot
// count to 2^31 - 1, with the twelve primes of the doubling: 21 lengths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/long_word.h"
#include "engine/modular_counts.h"
#include "engine/slot_graph.h"
#include "support/polynomial_families.h"

namespace lexcount::engine {
namespace {

constexpr int64_t LongestWord = 2147483647;

struct TDoubling {
  TDoubling() {
    BuildSlotGraph(SlackChain(true), *Graph);
    Dead = DeadSlot(*Graph);
    const int64_t n = Graph->SlotCount;
    Period = FirstCyclePeriod(*Graph, Dead, WindowWork / n);
    Count = DoublingLengths(n + 1000, -1, n, LongestWord, Lengths);
  }
  std::unique_ptr<TSlotGraph> Graph = std::make_unique<TSlotGraph>();
  std::unique_ptr<TModularCounts> Counts = std::make_unique<TModularCounts>();
  int32_t Dead = -1;
  int64_t Period = 0;
  TDoublingLengths Lengths{};
  int Count = 0;
};

TDoubling& Doubling() {
  static TDoubling doubling;
  return doubling;
}

void OneAtATime(benchmark::State& state) {
  TDoubling& d = Doubling();
  const int64_t n = d.Graph->SlotCount;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's idiom
    for (int k = 0; k < d.Count; ++k) {
      const int64_t length = d.Lengths[static_cast<std::size_t>(k)];
      d.Counts->Run(*d.Graph, length, d.Dead, std::min(length - n + 1, d.Period), MaxPrimes);
      benchmark::DoNotOptimize(d.Counts->Slot(0));
    }
  }
  state.counters["lengths"] = d.Count;
}

void Batched(benchmark::State& state) {
  TDoubling& d = Doubling();
  const int64_t n = d.Graph->SlotCount;
  std::array<TModularCounts::TLength, MaxLengthDoublings> lengths{};
  for (int k = 0; k < d.Count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const int64_t before = k > 0 ? d.Lengths[i - 1] : n + 1000;
    lengths[i] = {d.Lengths[i], std::min(d.Lengths[i] - before, d.Period)};
  }
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's idiom
    for (int done = 0; done < d.Count; done += LengthBatch) {
      const int batch = std::min(LengthBatch, d.Count - done);
      d.Counts->RunLengths(*d.Graph, &lengths[static_cast<std::size_t>(done)], batch, d.Dead,
                           MaxPrimes, done > 0);
      for (int j = 0; j < batch; ++j) {
        d.Counts->Select(j);
        benchmark::DoNotOptimize(d.Counts->Slot(0));
      }
    }
  }
  state.counters["lengths"] = d.Count;
}

BENCHMARK(OneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(Batched)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace
}  // namespace lexcount::engine

BENCHMARK_MAIN();
