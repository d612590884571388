// The counts modulo primes: their threads under refused starts.
//
// The primes of one evaluation are independent and handed out to this thread
// and its workers one at a time, so whichever thread start the system refuses
// (the first, a later one, every one) the residues, and so every digit, are
// those of one thread alone, and the run goes on. The workers' stacks are
// checked against what they use on the largest graph. The threads also run
// under ThreadSanitizer (preset tsan).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/modular_counts.h"
#include "engine/slot_graph.h"
#include "support/fake_sys.h"
#include "support/polynomial_families.h"

namespace lexcount::engine {
namespace {

using testing::TFakeSys;

constexpr int64_t Longest = 2147483647;

// Every slot's digits at the length, its history below SlotCount, and the total.
std::vector<TDigits> AllDigits(const TModularCounts& counts, const TSlotGraph& g) {
  std::vector<TDigits> all;
  all.reserve(2 * static_cast<std::size_t>(g.SlotCount) + 1);
  for (int32_t s = 0; s < g.SlotCount; ++s) all.push_back(counts.Slot(s));
  for (int64_t k = 0; k < g.SlotCount; ++k) all.push_back(counts.History(k));
  all.push_back(counts.Total());
  return all;
}

// A chain of cycles of 13 and 64..77 states, 1000 states in all, eight primes.
struct TChainRun {
  TChainRun() {
    std::vector<int32_t> lengths = {13};
    for (int32_t c = 64; c <= 77; ++c) lengths.push_back(c);
    BuildSlotGraph(SimpleChain(lengths), *Graph);
  }
  std::vector<TDigits> Run() const {
    Counts->Run(*Graph, Longest, DeadSlot(*Graph), 1, MaxPrimes);
    return AllDigits(*Counts, *Graph);
  }
  std::unique_ptr<TSlotGraph> Graph = std::make_unique<TSlotGraph>();
  std::unique_ptr<TModularCounts> Counts = std::make_unique<TModularCounts>();
};

TEST(ModularCountsThreadsTest, RefusedStartsLeaveTheSameDigits) {
  TChainRun chain;
  std::vector<TDigits> alone;
  {
    TFakeSys sys;
    sys.SetUsableCpus(1);
    alone = chain.Run();
    EXPECT_EQ(sys.ThreadStartCalls(), 0);
  }
  struct TCase {
    const char* Name;
    int Refused;  // the start refused (1-based), 0: none, -1: every one
    int Asked;    // the starts asked for: none after a refusal
  };
  const TCase cases[] = {
      {"none refused", 0, MaxPrimes - 1}, {"the first refused", 1, 1},
      {"the second refused", 2, 2},       {"the last refused", MaxPrimes - 1, MaxPrimes - 1},
      {"every one refused", -1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeSys sys;
    sys.SetUsableCpus(MaxPrimes);
    if (c.Refused > 0) sys.ScriptThreadStart(c.Refused, EAGAIN);
    if (c.Refused < 0) sys.FailThreadStarts(EAGAIN);
    EXPECT_EQ(chain.Run(), alone);
    EXPECT_EQ(sys.ThreadStartCalls(), c.Asked);
    if (c.Refused == 0) {
      std::printf("prime workers: at most %zu of %zu stack bytes used\n", sys.MostStackUsed(),
                  PrimeWorkerStack);
      EXPECT_GT(sys.MostStackUsed(), 0u);
      // Room for another compiler's frames, or a sanitizer's.
      EXPECT_LE(sys.MostStackUsed(), PrimeWorkerStack / 2);
    }
  }
}

}  // namespace
}  // namespace lexcount::engine
