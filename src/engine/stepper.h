// The stepping kernel: exact counts of every slot, one word length at a time.
//
// Counts are binary numbers of 32-bit digits. Each count of the next length is
// pulled from its incoming weighted edges into 64-bit sums without carries
// (every digit sum stays below 2^47) and normalised once; only the digits in
// use are touched, with a kernel compiled for each width. After each length
// every count is compared with the capacity BigBase^Limbs: the first count
// that reaches it is the point where the decimal addition would have failed
// its assertion, and Step reports it. Values are converted to TBigNumOf<Limbs>
// only at the end.
//
// Only junctions do work per length (docs/counting-engine.md, section 7). A
// slot whose one incoming edge has weight 1 (a delay) holds what the slot
// before it held one length earlier, so it is no table entry of its own: it
// reads the ring buffer of the junction its chain of delays starts from, that
// many lengths back. The tail, the slots within TailHeight edges of a dead end
// and not on the way to any cycle (the dead state, states that only die), is
// read by no other slot: it is not stepped while a bound on its inflow
// excludes the capacity, and is rebuilt exactly from the rings when that bound
// no longer holds or a count of it is asked for. Sums go with the tail:
// looping slots, slots that pass their inflow on, and cycles, read only by
// the tail and by one another, hold weighted sums of transforms of the
// junctions' counts (prefix sums over the lengths, sums every c lengths, and
// products of them), which the junctions keep in further rings.
//
// One length's junction pulls are independent: on graphs where they are many
// they are spread over a team of threads (engine/step_team.h), each junction
// computed exactly as on one thread, so no result depends on the team's size.
#ifndef LEXCOUNT_ENGINE_STEPPER_H_
#define LEXCOUNT_ENGINE_STEPPER_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <tuple>
#include <utility>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "engine/slot_graph.h"
#include "engine/step_team.h"
#include "engine/table.h"
#include "engine/vector_sums.h"
#include "engine/wide_count.h"
#include "rt/sys.h"
#include "types.h"

namespace lexcount::engine {

template <std::size_t Limbs>
class TStepper {
 public:
  using TCount = TWideCount<Limbs>;
  using TValue = typename TCount::TValue;
  static constexpr std::size_t Digits = TCount::Digits;
  static constexpr std::size_t StoredDigits = TCount::StoredDigits;
  // How far from a dead end a slot may lie and still be left unstepped while
  // far from the capacity (the tail, see Value and Step); sums are rebuilt
  // with it.
  static constexpr int32_t TailHeight = 4;
  // Limits of the sums (see ClassifySums): the most Q's and S's in a
  // transform, the longest chain of sums, the most transforms in all.
  static constexpr std::size_t MaxSumOrder = 15;
  static constexpr std::size_t MaxPeriods = 8;
  static constexpr std::size_t MaxSumDepth = 16;
  static constexpr std::size_t MaxTransforms = 64;
  // Rings of prefix sums (or of sums taken every c lengths) a junction may
  // keep, and by default the most bytes all of those in use may take.
  static constexpr std::size_t PrefixRings = 16;
  static constexpr std::size_t PrefixBytes = std::size_t{4} << 20;
  // Ring entries that sums may add to the junctions' rings, all together
  // (see ClassifySums): a cycle of c sums adds up to c to the ring of each
  // junction it reads.
  static constexpr std::size_t SumRingBudget = std::size_t{8} * MaxSlots;
  // Most threads that step one length; more cost more at every barrier than
  // they save on the largest graphs.
  static constexpr std::size_t MaxThreads = TStepTeam::MaxSize;
  // Incoming edges of junctions per thread below which a thread does not
  // pay for its share of the barrier.
  static constexpr int32_t EdgesPerThread = 1024;
  // Edges stepped (summed over lengths) before a planned team is started.
  static constexpr int64_t ThreadStartWork = int64_t{1} << 22;

  // The tables are sized for graphs of up to `slots` slots and `edges` edges.
  explicit TStepper(const TSlotGraph& graph, int32_t slots = MaxSlots, int32_t edges = MaxEdges)
      : SlotCapacity_(static_cast<std::size_t>(slots)),
        SourcesPerPart_((2 * SlotCapacity_ + 1 + 7) / 8 * 8),
        Sources_(MaxThreads * SourcesPerPart_),
        Ring_(RingCapacity(SlotCapacity_)),
        Prefix_(PrefixCapacity(Ring_.Size())),
        Tail_(2 * SlotCapacity_),
        Graph_(graph),
        EdgeOffset_(static_cast<std::size_t>(edges)),
        EdgeBank_(static_cast<std::size_t>(edges)),
        TailOffset_(static_cast<std::size_t>(edges)),
        TailBank_(static_cast<std::size_t>(edges)),
        InSource_(static_cast<std::size_t>(edges)),
        Read_(MaxThreads * SlotCapacity_),
        TailRead_(MaxThreads * SlotCapacity_),
        InWeight_(static_cast<std::size_t>(edges)) {}

  // Whether lengths are pulled with the processor's 256-bit vectors (where it
  // has them, the default) or one digit at a time; both give the same counts.
  void SetVectorKernel(bool on) { Vector_ = on && HasVectorKernel(); }
  // Asked of the processor once, at the first use, by three cpuid (which a
  // virtual machine traps): the compiler's own test linked a constructor
  // that asked about every feature at every start, stepping or not.
  static bool HasVectorKernel() {
#if defined(__x86_64__)
    static const bool has = [] {
      unsigned eax = 0;
      unsigned ebx = 0;
      unsigned ecx = 0;
      unsigned edx = 0;
      if (__get_cpuid_max(0, nullptr) < 7) return false;
      __cpuid(1, eax, ebx, ecx, edx);
      // The system must save the 256-bit registers (XCR0 bits 1 and 2).
      if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
      unsigned xcr0 = 0;
      unsigned xcr0_high = 0;
      __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
      if ((xcr0 & 6) != 6) return false;
      __cpuid_count(7, 0, eax, ebx, ecx, edx);
      return (ebx & bit_AVX2) != 0;
    }();
    return has;
#else
    return false;
#endif
  }

  // Lays out the graph, its edges weighing `weights` (EdgeCount of them, by
  // edge) or their own weights when null, and goes to length 0: count 1 in
  // the start slot, 0 elsewhere.
  void Reset(const uint8_t* weights = nullptr) {
    // Incoming edges per slot: each count is then summed in registers and
    // written once.
    BuildInEdges(Graph_, weights, InBegin_.data(), InSource_.Data(), InWeight_.Data(),
                 InWeighted_.data());
    // Fewer prefix rings per junction where those in use would take more
    // than PrefixBytes_ (each is cleared below, so all its entries are
    // touched): 16, 8, 4, 2, then ring 0 alone (no orders).
    for (RingsAllowed_ = PrefixRings;; RingsAllowed_ /= 2) {
      Classify();
      if (RingsAllowed_ == 1 || PrefixUsed_ * RingUsed_ * sizeof(TValue) <= PrefixBytes_) break;
    }
    PlanTeam();
    for (std::size_t k = 0; k < RingUsed_; ++k) Ring_[k].fill(0);
    for (std::size_t q = 0; q < PrefixUsed_; ++q)
      for (std::size_t k = 0; k < RingUsed_; ++k) PrefixRing(q)[k].fill(0);
    // The start slot, at length 0 (entry 0 and its mirror, if any); its
    // prefix sums are the same.
    Ring_[RingIndex(0, 0)][0] = 1;
    Ring_[RingIndex(0, MirrorAt_[0])][0] = 1;
    for (std::size_t q = 0; q < PrefixUsed_; ++q) PrefixRing(q)[RingIndex(0, 0)][0] = 1;
    Active_ = 1;
    Bits_ = 1;
    PrefixBits_.fill(1);
    for (auto& part : PartPrefixBits_) part.Bits.fill(1);
    Length_ = 0;
  }

  // Advances to the next length. Returns false when some count reached the
  // capacity at that length.
  bool Step() {
    // A live tail is stepped by the team too, and may be worth more threads.
    const std::size_t planned = TailLive_ ? LivePlanned_ : Planned_;
    if (Team_.Size() < planned &&
        (SteppedWork_ += Work_ + (TailLive_ ? TailWork_ : 0)) >= ThreadStartWork)
      ResizeTeam(planned);
    // One thread alone advances each junction's ring as it pulls it; in a
    // team, parts read the rings of others' junctions (to step the tail),
    // so all advance after the round.
    AdvanceInPull_ = Team_.Size() == 1;
    const bool fits = (this->*(Vector_ ? VectorKernels : Kernels)[Active_])();
    if (!AdvanceInPull_) {
      for (std::size_t k = 0; k < HeadCount_; ++k) {
        const auto h = static_cast<std::size_t>(Heads_[k]);
        RingPos_[h] = NextRingPos(h);
      }
    }
    // On a crowded machine (more busy threads than CPUs) every length waits
    // for a member that waits for a CPU, and a smaller team would too: the
    // calling thread goes on alone for the rest of this run, unless the
    // team's size was asked for.
    if (Team_.Crowded() && ThreadsWanted_ == 0) {
      Planned_ = LivePlanned_ = 1;
      ResizeTeam(1);
    }
    ++Length_;
    return fits;
  }

  int64_t Length() const { return Length_; }

  // The most bytes the prefix rings in use may take, from the next Reset (at
  // most PrefixBytes, which their table is sized for).
  void SetPrefixBytes(std::size_t bytes) { PrefixBytes_ = std::min(bytes, PrefixBytes); }

  // Threads that step one length: 0 (the default) lets Reset choose by the
  // work per length, any other number forces that many from the next Reset.
  void SetThreads(std::size_t threads) { ThreadsWanted_ = threads; }
  std::size_t Threads() const { return Team_.Size(); }
  // Slots kept as sums of prefix sums since the last Reset.
  std::size_t Sums() const { return SumCount_; }

  TValue Value(int32_t slot) const {
    const auto s = static_cast<std::size_t>(slot);
    if (!InTail(s)) return Entry(s, 0);
    if (!TailLive_) RebuildTail(0);
    return TailBuffer(TailCur_)[s];
  }

  // Sum of the counted slots; false if it reaches the capacity.
  bool Total(TValue& total) const {
    std::array<uint64_t, Digits> sum{};
    for (int32_t s = 0; s < Graph_.SlotCount; ++s)
      if (Graph_.Counted[static_cast<std::size_t>(s)]) AddTimes(sum, 1, Value(s));
    // At most MaxStates counts below the capacity: within the working width.
    total = Normalised(sum);
    return TCount::BelowCapacity(total);
  }

 private:
  // Sums are stepped with the tail; the bounds and the rebuild tell them
  // apart.
  enum class TKind : uint8_t { Junction, Delay, Tail, Sum };

  // A product of Q's and S_c's (c sorted), and the transform and operator
  // it is built from (Op: 0 for a Q, else c).
  struct TTransform {
    std::array<int16_t, MaxPeriods> C{};
    int16_t Op = 0;
    uint8_t Parent = 0;
    uint8_t Q = 0;
    uint8_t Periods = 0;
  };
  bool InTail(std::size_t slot) const {
    return Kind_[slot] == TKind::Tail || Kind_[slot] == TKind::Sum;
  }

  // Splits the slots into junctions, delays, sums and the tail, and lays out
  // one ring buffer per junction: its values at the last D + 2 lengths (D + 1
  // + TailHeight if the tail reads it, and as many more as RingExtra for
  // sums), D being the longest chain of delays hanging from it.
  void Classify() {
    const TSlotGraph& g = Graph_;
    const auto n = static_cast<std::size_t>(g.SlotCount);
    for (std::size_t s = 0; s < n; ++s) {
      const auto begin = static_cast<std::size_t>(InBegin_[s]);
      const bool one_copy = InBegin_[s + 1] == InBegin_[s] + 1 && InWeight_[begin] == 1 &&
                            static_cast<std::size_t>(InSource_[begin]) != s;
      // The start slot holds the one count of length 0: always a junction.
      Kind_[s] = s != 0 && one_copy ? TKind::Delay : TKind::Junction;
      Head_[s] = static_cast<int16_t>(s);
      Delay_[s] = 0;
    }
    ClassifyTail();
    // Every delay chain starts at a junction: a cycle of delays alone could
    // not be reached from the start slot. Each chain is walked back once;
    // the delays met on the way get their junction and distance from it.
    std::array<int16_t, MaxSlots> chain{};
    std::array<bool, MaxSlots> done{};
    for (std::size_t s = 0; s < n; ++s) done[s] = Kind_[s] != TKind::Delay;
    for (std::size_t s = 0; s < n; ++s) {
      std::size_t size = 0;
      std::size_t c = s;
      while (!done[c] && size < n) {
        chain[size++] = static_cast<int16_t>(c);
        c = static_cast<std::size_t>(InSource_[static_cast<std::size_t>(InBegin_[c])]);
      }
      for (std::size_t k = size; k-- > 0;) {
        const auto t = static_cast<std::size_t>(chain[k]);
        Head_[t] = Head_[c];
        Delay_[t] = Delay_[c] + 1;
        done[t] = true;
        c = t;
      }
    }
    SumCount_ = 0;
    ClassifySums();
    std::array<int32_t, MaxSlots> longest{};
    for (std::size_t s = 0; s < n; ++s) {
      const auto h = static_cast<std::size_t>(Head_[s]);
      longest[h] = std::max(longest[h], Delay_[s]);
    }
    // A junction keeps D + 2 lengths; one the tail reads (through its
    // delays) keeps TailHeight - 1 more for rebuilding the tail.
    std::array<bool, MaxSlots> tail_reads{};
    for (std::size_t k = 0; k < TailCount_; ++k) {
      const auto t = static_cast<std::size_t>(Tails_[k]);
      for (auto e = static_cast<std::size_t>(InBegin_[t]);
           e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
        const auto from = static_cast<std::size_t>(InSource_[e]);
        if (!InTail(from)) tail_reads[static_cast<std::size_t>(Head_[from])] = true;
      }
    }
    // Junctions with rings of one size form a bank: entry p of the k-th of
    // them at bank + p * (junctions in the bank) + k, so that one length's
    // counts of a bank lie side by side (they all advance together). A bank
    // that holds delays stores each ring twice in a row (entry p + size
    // mirrors entry p), so that a count any number of lengths back lies a
    // fixed distance before the current count's mirror; one without is read
    // at the current count itself, and needs no mirror.
    OrderJunctions();
    std::array<int32_t, MaxRingSize + 1> in_bank{};
    PrefixUsed_ = 0;
    for (std::size_t j = 0; j < HeadCount_; ++j) {
      const auto s = static_cast<std::size_t>(Heads_[j]);
      PrefixUsed_ = std::max<std::size_t>(PrefixUsed_, RingCount_[s]);
      for (std::size_t k = 0; k < RingCount_[s]; ++k) {
        const auto parent = Transforms_[static_cast<std::size_t>(RingTransform_[s][k])].Parent;
        RingParent_[s][k] = static_cast<uint8_t>(parent == 0 ? 0 : RingOf(s, parent) + 1);
      }
      RingSize_[s] = longest[s] + 2 + (tail_reads[s] ? TailHeight - 1 : 0) +
                     static_cast<int32_t>(RingExtra(s));
      RingPos_[s] = 0;
      RingBase_[s] = in_bank[static_cast<std::size_t>(RingSize_[s])]++;
    }
    // Where each run of junctions of one bank ends in the order of the
    // pulls: their entries lie one after another, as they were given out.
    for (std::size_t j = HeadCount_; j-- > 0;) {
      const bool same = j + 1 < HeadCount_ && RingSize_[static_cast<std::size_t>(Heads_[j + 1])] ==
                                                  RingSize_[static_cast<std::size_t>(Heads_[j])];
      BankEnd_[j] = same ? BankEnd_[j + 1] : static_cast<int16_t>(j + 1);
    }
    std::array<bool, MaxRingSize + 1> mirrored{};
    for (std::size_t s = 0; s < n; ++s)
      if (Kind_[s] == TKind::Delay)
        mirrored[static_cast<std::size_t>(RingSize_[static_cast<std::size_t>(Head_[s])])] = true;
    std::array<int32_t, MaxRingSize + 1> bank{};
    RingUsed_ = 0;
    for (std::size_t size = 0; size < in_bank.size(); ++size) {
      bank[size] = static_cast<int32_t>(RingUsed_);
      RingUsed_ += static_cast<std::size_t>(in_bank[size]) * size * (mirrored[size] ? 2 : 1);
    }
    for (std::size_t k = 0; k < HeadCount_; ++k) {
      const auto h = static_cast<std::size_t>(Heads_[k]);
      const auto size = static_cast<std::size_t>(RingSize_[h]);
      RingBase_[h] += bank[size];
      RingStride_[h] = in_bank[size];
      MirrorAt_[h] = mirrored[size] ? RingSize_[h] : 0;
    }
  }

  // The junctions in the order they are pulled: by their numbers of incoming
  // edges of weight 1 and of others, in slot order among equals. Pulled in
  // slot order, a dense graph's edge counts vary from one junction to the
  // next, a sequence too long for the branch predictor, so that the loops
  // over the edges mispredicted their exits about once per junction; sorted,
  // the same counts come in runs. Each bank then holds its junctions in this
  // order too, so that a run of them finds its entries one after another.
  void OrderJunctions() {
    constexpr std::size_t Ones = 64;   // keys of 0..63 edges of weight 1
    constexpr std::size_t Others = 4;  // times 0..3 others; more share the last key
    std::array<int16_t, Ones * Others + 1> place{};
    const auto n = static_cast<std::size_t>(Graph_.SlotCount);
    auto key = [this](std::size_t s) {
      const int32_t ones = InWeighted_[s] - InBegin_[s];
      const int32_t others = InBegin_[s + 1] - InWeighted_[s];
      return std::min<std::size_t>(static_cast<std::size_t>(ones), Ones - 1) * Others +
             std::min<std::size_t>(static_cast<std::size_t>(others), Others - 1);
    };
    for (std::size_t s = 0; s < n; ++s)
      if (Kind_[s] == TKind::Junction) ++place[key(s) + 1];
    std::partial_sum(place.begin(), place.end(), place.begin());
    HeadCount_ = static_cast<std::size_t>(place.back());
    for (std::size_t s = 0; s < n; ++s)
      if (Kind_[s] == TKind::Junction)
        Heads_[static_cast<std::size_t>(place[key(s)]++)] = static_cast<int16_t>(s);
  }

  // Plans the team for this graph: a thread per EdgesPerThread edges
  // (weighing each normalisation as 2), up to the usable CPUs and MaxThreads,
  // or as many as SetThreads asked for. A planned team is started at once
  // when asked for, else only once ThreadStartWork edges have been stepped:
  // a short run never waits for threads to start.
  void PlanTeam() {
    Work_ = WorkOf(Heads_.data(), HeadCount_);
    TailWork_ = WorkOf(Tails_.data(), TailCount_);
    Planned_ = ThreadsFor(Work_);
    LivePlanned_ = std::max(Planned_, ThreadsFor(Work_ + TailWork_));
    if (ThreadsWanted_ != 0 || Team_.Size() > Planned_) {
      ResizeTeam(Planned_);
    } else {
      SplitParts();
    }
    SteppedWork_ = 0;
  }

  // Makes the team `size` threads, or as many as the system would start:
  // where it started fewer, the plan is never more than that for this run,
  // and no length tries again.
  void ResizeTeam(std::size_t size) {
    Team_.Resize(size);
    if (Team_.Size() < std::min(size, MaxThreads)) {
      Planned_ = std::min(Planned_, Team_.Size());
      LivePlanned_ = std::min(LivePlanned_, Team_.Size());
    }
    SplitParts();
  }

  std::size_t ThreadsFor(int64_t work) const {
    if (ThreadsWanted_ != 0) return std::clamp<std::size_t>(ThreadsWanted_, 1, MaxThreads);
    const auto worth = static_cast<std::size_t>(work / EdgesPerThread);
    // Threads beyond the CPUs this process may use would take turns, and
    // every length would wait for the last of them.
    return worth < 2 ? 1
                     : std::min({MaxThreads, worth, static_cast<std::size_t>(rt::SysUsableCpus())});
  }

  // One contiguous range of junctions and one of the tail per thread of the
  // team, of about equal work, and the rings that each range of junctions
  // reads.
  void SplitParts() {
    const std::size_t threads = Team_.Size();
    SplitByWork(Heads_.data(), HeadCount_, threads, PartBegin_.data());
    SplitByWork(Tails_.data(), TailCount_, threads, TailPartBegin_.data());
    // Each part finds where the current counts of the banks it reads lie at
    // each length itself, in a table of its own (one table written by one
    // thread and read by all would move between the CPUs' caches at every
    // length); an edge's source lies a fixed number of bytes from the
    // current count of its bank's first junction that the part reads (the
    // bank's rings advance together). Only a part that reads several banks
    // looks up an edge's bank: the others are given none.
    // Per slot, once: its bank (its junction's ring size) and its entry
    // at this length from the start of the bank's rings.
    const auto n = static_cast<std::size_t>(Graph_.SlotCount);
    std::array<int32_t, MaxSlots> bank_of;
    std::array<int32_t, MaxSlots> entry_of;
    for (std::size_t s = 0; s < n; ++s) {
      const auto head = static_cast<std::size_t>(Head_[s]);
      bank_of[s] = RingSize_[head];
      entry_of[s] = RingBase_[head] - Delay_[s] * RingStride_[head];
    }
    std::array<uint8_t, MaxRingSize + 1> seen{};
    std::array<int16_t, MaxRingSize + 1> local{};
    std::array<int32_t, MaxRingSize + 1> first{};
    // The bank of an edge's source `from` in a part's table list[begin..count)
    // (key tells the tables apart), listed at the first edge from it, as
    // index base + its place there; and the bytes from the current count of
    // the bank's listed junction to from's.
    const auto place = [&](std::size_t from, std::size_t key, std::size_t begin, std::size_t& count,
                           int16_t* list, std::size_t base) {
      const auto size = static_cast<std::size_t>(bank_of[from]);
      if (seen[size] != key) {
        const auto head = static_cast<std::size_t>(Head_[from]);
        seen[size] = static_cast<uint8_t>(key);
        local[size] = static_cast<int16_t>(base + count - begin);
        first[size] = RingBase_[head];
        list[count++] = static_cast<int16_t>(head);
      }
      return std::pair{local[size],
                       (entry_of[from] - first[size]) * static_cast<int32_t>(sizeof(TValue))};
    };
    // The junctions' edges are laid out in the order they are pulled, so
    // that every length reads them in one stream.
    std::size_t count = 0;
    std::size_t at = 0;  // the next edge in pull order
    for (std::size_t part = 0; part < threads; ++part) {
      const std::size_t begin = count;    // the part's banks start here in Read_
      const std::size_t part_first = at;  // and its edges here
      ReadBegin_[part] = begin;
      for (std::size_t j = PartBegin_[part]; j < PartBegin_[part + 1]; ++j) {
        const auto t = static_cast<std::size_t>(Heads_[j]);
        const auto end = static_cast<std::size_t>(InBegin_[t + 1]);
        PullShift_[j] = static_cast<int32_t>(at) - InBegin_[t];
        PullBegin_[j] = static_cast<int32_t>(at);
        PullOnesEnd_[j] = static_cast<int32_t>(at) + InWeighted_[t] - InBegin_[t];
        for (auto e = static_cast<std::size_t>(InBegin_[t]); e < end; ++e, ++at) {
          const std::size_t listed = count;
          const auto [bank, offset] = place(static_cast<std::size_t>(InSource_[e]), part + 1, begin,
                                            count, Read_.Data(), 0);
          // The part's edges so far were all in its first bank.
          if (count != listed && count - begin == 2)
            std::fill(&EdgeBank_[part_first], &EdgeBank_[at], int16_t{0});
          if (count - begin > 1) EdgeBank_[at] = bank;
          EdgeOffset_[at] = offset;
        }
      }
    }
    ReadBegin_[threads] = count;
    PullBegin_[HeadCount_] = static_cast<int32_t>(at);
    // The same for the edges into each part's tail slots, by in-edge, with
    // bank 0 the tail's current buffer.
    count = 0;
    for (std::size_t part = 0; part < threads; ++part) {
      const std::size_t begin = count;
      TailReadBegin_[part] = begin;
      for (std::size_t j = TailPartBegin_[part]; j < TailPartBegin_[part + 1]; ++j) {
        const auto t = static_cast<std::size_t>(Tails_[j]);
        for (auto e = static_cast<std::size_t>(InBegin_[t]);
             e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
          const auto from = static_cast<std::size_t>(InSource_[e]);
          if (InTail(from)) {
            TailBank_[e] = 0;
            TailOffset_[e] = static_cast<int32_t>(from * sizeof(TValue));
          } else {
            std::tie(TailBank_[e], TailOffset_[e]) =
                place(from, threads + part + 1, begin, count, TailRead_.Data(), 1);
          }
        }
      }
    }
    TailReadBegin_[threads] = count;
  }

  // The work of pulling a slot: its incoming edges, plus 2 for the
  // normalisation; and of pulling slots[0..count).
  int64_t PullWork(int16_t slot) const {
    const auto t = static_cast<std::size_t>(slot);
    return int64_t{InBegin_[t + 1] - InBegin_[t] + 2};
  }
  int64_t WorkOf(const int16_t* slots, std::size_t count) const {
    int64_t work = 0;
    for (std::size_t k = 0; k < count; ++k) work += PullWork(slots[k]);
    return work;
  }

  // Splits slots[0..count) into `threads` contiguous ranges of about equal
  // work: range p is begin[p]..begin[p+1]-1.
  void SplitByWork(const int16_t* slots, std::size_t count, std::size_t threads,
                   std::size_t* begin) const {
    const int64_t total = WorkOf(slots, count);
    begin[0] = 0;
    int64_t done = 0;
    std::size_t k = 0;
    for (std::size_t part = 1; part < threads; ++part) {
      const int64_t goal = total * static_cast<int64_t>(part) / static_cast<int64_t>(threads);
      for (; k < count && done < goal; ++k) done += PullWork(slots[k]);
      begin[part] = k;
    }
    begin[threads] = count;
  }

  // The tail: the slots from which no path leads to a cycle (self-loops
  // included), at height below TailHeight, the height being the longest path
  // to a slot that sends nothing. A slot that reads a tail slot is lower, so
  // in the tail too, unless it is the start slot; then there is no tail.
  // TailBits_ bounds every tail slot's inflow weight over all its paths from
  // outside the tail, which are at most TailHeight edges long.
  void ClassifyTail() {
    const TSlotGraph& g = Graph_;
    const auto n = static_cast<std::size_t>(g.SlotCount);
    std::array<int32_t, MaxSlots> unsettled{};  // out-edges not yet known to lead into the tail
    std::array<int32_t, MaxSlots> height{};
    std::array<int16_t, MaxSlots> order{};  // tail slots, by increasing height
    std::size_t size = 0;
    for (std::size_t s = 0; s < n; ++s) {
      unsettled[s] = g.EdgeBegin[s + 1] - g.EdgeBegin[s];
      if (unsettled[s] == 0) order[size++] = static_cast<int16_t>(s);
    }
    for (std::size_t k = 0; k < size; ++k) {
      const auto t = static_cast<std::size_t>(order[k]);
      for (auto e = static_cast<std::size_t>(InBegin_[t]);
           e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
        const auto from = static_cast<std::size_t>(InSource_[e]);
        height[from] = std::max(height[from], height[t] + 1);
        if (--unsettled[from] == 0) order[size++] = static_cast<int16_t>(from);
      }
    }
    TailCount_ = 0;
    TailBits_ = 0;
    TailLive_ = false;
    for (std::size_t k = 0; k < size; ++k)
      if (static_cast<std::size_t>(order[k]) == 0) return;  // the start slot is in it
    // Sources lie higher: from the top down, each slot's path weight is
    // known before the slots it feeds. Below 2^15 per edge, at most
    // TailHeight edges: below 2^60.
    std::array<uint64_t, MaxSlots> weight{};
    for (std::size_t k = size; k-- > 0;) {
      const auto t = static_cast<std::size_t>(order[k]);
      if (height[t] >= TailHeight) continue;
      Kind_[t] = TKind::Tail;
      Tails_[TailCount_++] = static_cast<int16_t>(t);
      for (auto e = static_cast<std::size_t>(InBegin_[t]);
           e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
        const auto from = static_cast<std::size_t>(InSource_[e]);
        weight[t] += InWeight_[e] * (Kind_[from] == TKind::Tail ? weight[from] : 1);
      }
      int bits = 0;
      for (uint64_t w = weight[t]; w != 0; w >>= 1) ++bits;
      TailBits_ = std::max(TailBits_, bits);
    }
  }

  // The sums: groups of slots, none the start slot, that are a single slot
  // with a loop of weight 1 (a loop), a single slot without a loop (a relay,
  // a junction: two incoming edges or one of weight 2 or more), or a simple
  // cycle of c >= 2 slots of weight-1 edges; whose other incoming edges come
  // from junctions, delays and other sums (no tail slot), and whose other
  // edges all lead into the tail or to sums. Write Q for the prefix sums of
  // a count over the lengths, Q f(m) = f(0) + ... + f(m), and S_c for its
  // sums every c lengths, S_c f(m) = f(m) + f(m - c) + ... (0 below length
  // 0); they commute. A loop x starts at 0 and adds its inflow at every
  // length, so x(L) = Q(inflow)(L - 1); a relay is its inflow of the length
  // before; a count goes round a cycle one slot per length, so slot i of a
  // cycle holds, over the cycle's slots j at distance dist(j, i) before it,
  // the sum of S_c(inflow_j)(L - 1 - dist(j, i)). So any transform T (a
  // product of Q's and S_c's) of a sum is the weighted sum of T op of its
  // sources one length and more before (op: Q, nothing, S_c), and in the
  // end of transforms of junctions' counts, which each junction keeps in
  // prefix rings beside its counts (transform 0, nothing, is the counts).
  // Limits, so that a sum is rebuilt from the rings as a pull is added up
  // and in fixed memory: at most MaxSumOrder Q's and MaxPeriods S's in a
  // transform, chains of at most MaxSumDepth sums, weights (the sum of the
  // weight products along every way the rule expands) below 2^15,
  // RingsAllowed_ prefix rings per junction, SumRingBudget more ring
  // entries in all. Nothing but the tail and sums reads a sum, and a sum
  // reads no tail slot, so sums join the tail (after its slots: their path
  // weights take sums for slots outside the tail).
  void ClassifySums() {
    const TSlotGraph& g = Graph_;
    const auto n = static_cast<std::size_t>(g.SlotCount);
    std::array<bool, MaxSlots> candidate{};  // per group, by its number
    ForEachGroup([&](std::size_t group, std::size_t begin, std::size_t end) {
      const std::size_t size = end - begin;
      bool ok = size == 1 || g.CycleLength[group] == static_cast<int32_t>(size);
      for (std::size_t m = begin; m < end && ok; ++m) {
        const auto x = static_cast<std::size_t>(g.ByGroup[m]);
        ok = x != 0 && (Kind_[x] == TKind::Junction || (size > 1 && Kind_[x] == TKind::Delay));
        for (auto e = static_cast<std::size_t>(InBegin_[x]);
             e < static_cast<std::size_t>(InBegin_[x + 1]) && ok; ++e) {
          const auto from = static_cast<std::size_t>(InSource_[e]);
          ok = Kind_[from] != TKind::Tail && (from != x || InWeight_[e] == 1);
        }
      }
      candidate[group] = ok;
    });
    while (!KeepSums(candidate)) {
    }
    for (std::size_t k = 0; k < n; ++k) {
      const auto x = static_cast<std::size_t>(g.ByGroup[k]);
      if (candidate[static_cast<std::size_t>(g.Group[x])]) MakeSum(x);
    }
  }

  // One round of ClassifySums: drops candidates until the rest keep the
  // rules, then lays out the transforms they need; false, with a candidate
  // dropped, if those do not fit.
  bool KeepSums(std::array<bool, MaxSlots>& candidate) {
    const TSlotGraph& g = Graph_;
    const auto group_of = [&g](std::size_t slot) {
      return static_cast<std::size_t>(g.Group[slot]);
    };
    // Per group: the sums' weights, chain depths, Q's and S's along the way.
    std::array<uint64_t, MaxSlots> weight{};
    std::array<uint8_t, MaxSlots> depth{};
    std::array<uint8_t, MaxSlots> qs{};
    std::array<uint8_t, MaxSlots> periods{};
    const std::size_t max_q = std::min(MaxSumOrder, RingsAllowed_ - 1);
    for (bool dropped = true; dropped;) {
      dropped = false;
      ForEachGroup([&](std::size_t group, std::size_t begin, std::size_t end) {
        const std::size_t size = end - begin;
        if (!candidate[group]) return;
        bool keep = true;
        bool loops = false;
        uint64_t w = 0;
        int deepest = 0;
        int q = 0;
        int s = 0;
        for (std::size_t m = begin; m < end; ++m) {
          const auto x = static_cast<std::size_t>(g.ByGroup[m]);
          for (auto e = static_cast<std::size_t>(g.EdgeBegin[x]);
               e < static_cast<std::size_t>(g.EdgeBegin[x + 1]); ++e) {
            const auto to = static_cast<std::size_t>(g.EdgeTarget[e]);
            keep = keep &&
                   (group_of(to) == group || Kind_[to] == TKind::Tail || candidate[group_of(to)]);
          }
          for (auto e = static_cast<std::size_t>(InBegin_[x]);
               e < static_cast<std::size_t>(InBegin_[x + 1]); ++e) {
            const auto from = static_cast<std::size_t>(InSource_[e]);
            const std::size_t source = group_of(from);
            if (source == group) {
              loops = loops || size == 1;
              continue;
            }
            const bool sum = candidate[source];
            w += InWeight_[e] * (sum ? weight[source] : 1);
            if (sum) {
              deepest = std::max(deepest, int{depth[source]});
              q = std::max(q, int{qs[source]});
              s = std::max(s, int{periods[source]});
            }
          }
        }
        if (loops) ++q;
        if (size > 1) ++s;
        weight[group] = w;
        depth[group] = static_cast<uint8_t>(deepest + 1);
        qs[group] = static_cast<uint8_t>(q);
        periods[group] = static_cast<uint8_t>(s);
        if (!keep || w >= (uint64_t{1} << 15) || deepest >= static_cast<int>(MaxSumDepth) ||
            q > static_cast<int>(max_q) || s > static_cast<int>(MaxPeriods)) {
          candidate[group] = false;
          dropped = true;
        }
      });
    }
    return LayOutTransforms(candidate, weight);
  }

  // The transforms each junction keeps for the sums, readers first: every
  // sum is evaluated as it is (when the tail is rebuilt) and at every
  // transform its readers evaluate it at, times its own operator, which is
  // what its sources are evaluated at. Also how many lengths further back
  // than the tail's sums read each junction, and for the bound, which
  // transforms each sum's value is made of (its sources', times its
  // operator). False, with a candidate dropped, where a junction would need
  // more prefix rings than allowed, the table of transforms is full, or the
  // rings would grow beyond SumRingBudget.
  bool LayOutTransforms(std::array<bool, MaxSlots>& candidate,
                        const std::array<uint64_t, MaxSlots>& weight) {
    const TSlotGraph& g = Graph_;
    const auto n = static_cast<std::size_t>(g.SlotCount);
    const auto group_of = [&g](std::size_t slot) {
      return static_cast<std::size_t>(g.Group[slot]);
    };
    TransformCount_ = 1;  // transform 0: nothing
    Transforms_[0] = TTransform{};
    RingCount_.fill(0);
    SumDepth_.fill(0);
    std::array<uint64_t, MaxSlots> evaluated{};  // per group: the transforms it is evaluated at
    std::array<int32_t, MaxSlots> back{};        // per group: lengths back beyond the tail's
    std::array<int16_t, MaxSlots> deepest_by{};  // per junction: the group that reads it furthest
    for (std::size_t k = n; k > 0;) {
      const std::size_t group = group_of(static_cast<std::size_t>(g.ByGroup[k - 1]));
      const auto size = static_cast<std::size_t>(g.GroupSize[group]);
      const std::size_t end = k;
      k -= size;
      if (!candidate[group]) continue;
      evaluated[group] |= 1;
      // A cycle reads its sources up to c lengths further back, a slot one.
      const int32_t further = back[group] + static_cast<int32_t>(size);
      for (std::size_t m = k; m < end; ++m) {
        const auto x = static_cast<std::size_t>(g.ByGroup[m]);
        const int op = OperatorOf(x);
        for (auto e = static_cast<std::size_t>(InBegin_[x]);
             e < static_cast<std::size_t>(InBegin_[x + 1]); ++e) {
          const auto from = static_cast<std::size_t>(InSource_[e]);
          const std::size_t source = group_of(from);
          if (source == group) continue;
          const auto head = static_cast<std::size_t>(Head_[from]);
          for (std::size_t t = 0; t < TransformCount_; ++t) {
            if ((evaluated[group] >> t & 1) == 0) continue;
            const int read = Compose(static_cast<int>(t), op);
            if (read < 0) return Drop(candidate, group);
            if (candidate[source]) {
              evaluated[source] |= uint64_t{1} << read;
            } else if (!KeepTransform(head, read)) {
              return Drop(candidate, group);
            }
          }
          if (candidate[source]) {
            back[source] = std::max(back[source], further);
          } else if (further > SumDepth_[head]) {
            SumDepth_[head] = further;
            deepest_by[head] = static_cast<int16_t>(group);
          }
        }
      }
    }
    // The rings' extra lengths: as far back as sums read, and more than any
    // c summed every c lengths.
    std::size_t extra = 0;
    std::size_t largest = 0;
    for (std::size_t s = 0; s < n; ++s) {
      extra += RingExtra(s);
      if (RingExtra(s) > RingExtra(largest)) largest = s;
    }
    if (extra > SumRingBudget)
      return Drop(candidate, static_cast<std::size_t>(deepest_by[largest]));
    // What each sum's value is made of, sources first, and the bound's
    // weights per transform.
    std::array<uint64_t, MaxSlots> made_of{};
    SumBits_.fill(0);
    ForEachGroup([&](std::size_t group, std::size_t begin, std::size_t end) {
      if (!candidate[group]) return;
      for (std::size_t m = begin; m < end; ++m) {
        const auto x = static_cast<std::size_t>(g.ByGroup[m]);
        const int op = OperatorOf(x);
        for (auto e = static_cast<std::size_t>(InBegin_[x]);
             e < static_cast<std::size_t>(InBegin_[x + 1]); ++e) {
          const std::size_t source = group_of(static_cast<std::size_t>(InSource_[e]));
          if (source == group) continue;
          const uint64_t parts = candidate[source] ? made_of[source] : 1;
          // Every transform made here was laid out above.
          for (std::size_t t = 0; t < TransformCount_; ++t)
            if ((parts >> t & 1) != 0)
              made_of[group] |= uint64_t{1} << Composed(static_cast<int>(t), op);
        }
      }
      for (std::size_t t = 0; t < TransformCount_; ++t)
        if ((made_of[group] >> t & 1) != 0)
          SumBits_[t] = std::max(SumBits_[t], 64 - __builtin_clzll(weight[group]));
    });
    return true;
  }

  // Calls f(group, begin, end) for every group in the groups' order
  // (sources first): its slots are ByGroup[begin..end).
  template <typename TVisit>
  void ForEachGroup(TVisit f) const {
    const TSlotGraph& g = Graph_;
    for (std::size_t k = 0; k < static_cast<std::size_t>(g.SlotCount);) {
      const auto group = static_cast<std::size_t>(g.Group[static_cast<std::size_t>(g.ByGroup[k])]);
      const std::size_t end = k + static_cast<std::size_t>(g.GroupSize[group]);
      f(group, k, end);
      k = end;
    }
  }

  // Drops a candidate for the next round of KeepSums.
  static bool Drop(std::array<bool, MaxSlots>& candidate, std::size_t group) {
    candidate[group] = false;
    return false;
  }

  // Makes junction J keep transform t and every transform it is built
  // from; false if that needs more than RingsAllowed_ prefix rings.
  bool KeepTransform(std::size_t junction, int t) {
    if (t == 0 || RingOf(junction, t) >= 0) return true;
    if (!KeepTransform(junction, Transforms_[static_cast<std::size_t>(t)].Parent)) return false;
    auto& count = RingCount_[junction];
    if (count >= RingsAllowed_) return false;
    // Built from one kept before it: rings in the order of their transforms.
    RingTransform_[junction][count++] = static_cast<uint8_t>(t);
    return true;
  }

  // The prefix ring of junction J that holds transform t, -1 if none.
  int RingOf(std::size_t junction, int t) const {
    for (std::size_t k = 0; k < RingCount_[junction]; ++k)
      if (RingTransform_[junction][k] == t) return static_cast<int>(k);
    return -1;
  }

  // Transform t times Q (op 0), times S_c (op c), or as it is (op -1): its
  // number, added to the table if new (with what it is built from), -1 if
  // it has too many S's or the table is full.
  int Compose(int t, int op) {
    if (op < 0) return t;
    TTransform next;
    if (!Times(t, op, next)) return -1;
    const int found = Lookup(next);
    return found >= 0 ? found : Add(next);
  }
  // The same for the rebuild, among the transforms laid out.
  int Composed(int t, int op) const {
    TTransform next;
    return op < 0 ? t : Times(t, op, next) ? Lookup(next) : -1;
  }
  bool Times(int t, int op, TTransform& out) const {
    out = Transforms_[static_cast<std::size_t>(t)];
    if (op == 0) {
      ++out.Q;
      return true;
    }
    if (out.Periods == MaxPeriods) return false;
    std::size_t k = out.Periods++;
    for (; k > 0 && out.C[k - 1] > op; --k) out.C[k] = out.C[k - 1];
    out.C[k] = static_cast<int16_t>(op);
    return true;
  }
  int Lookup(const TTransform& t) const {
    for (std::size_t k = 0; k < TransformCount_; ++k)
      if (Transforms_[k].Q == t.Q && Transforms_[k].Periods == t.Periods && Transforms_[k].C == t.C)
        return static_cast<int>(k);
    return -1;
  }
  // Adds t, built from the transform without its last operator (a Q first,
  // else the largest c), which is added first if new: every transform comes
  // after the one it is built from.
  int Add(TTransform t) {
    TTransform parent = t;
    if (parent.Q > 0) {
      --parent.Q;
      t.Op = 0;
    } else {
      t.Op = parent.C[--parent.Periods];
      parent.C[parent.Periods] = 0;
    }
    int from = Lookup(parent);
    if (from < 0) from = Add(parent);
    if (from < 0 || TransformCount_ == MaxTransforms) return -1;
    t.Parent = static_cast<uint8_t>(from);
    Transforms_[TransformCount_] = t;
    return static_cast<int>(TransformCount_++);
  }

  // The lengths a junction's ring keeps for sums: as many as sums read it
  // back, and more than any c it sums every c lengths.
  std::size_t RingExtra(std::size_t junction) const {
    auto extra = static_cast<std::size_t>(SumDepth_[junction]);
    for (std::size_t k = 0; k < RingCount_[junction]; ++k) {
      const TTransform& t = Transforms_[static_cast<std::size_t>(RingTransform_[junction][k])];
      for (std::size_t p = 0; p < t.Periods; ++p)
        extra = std::max(extra, static_cast<std::size_t>(t.C[p]));
    }
    return extra;
  }

  // Every sum is below 2^SumTop() at the next length, 0 if there is none:
  // its weight times the largest of the transforms it is made of so far
  // (transform 0, the counts, below 2^Bits_).
  int SumTop() const {
    int top = 0;
    for (std::size_t t = 0; t < TransformCount_; ++t)
      if (SumBits_[t] > 0) top = std::max(top, SumBits_[t] + (t == 0 ? Bits_ : PrefixBits_[t]));
    return top;
  }

  // Transform t of sum x at `back` lengths before the current one (see
  // ClassifySums), from the junctions' rings.
  TValue SumValue(std::size_t x, int t, int32_t back) const {
    const TSlotGraph& g = Graph_;
    std::array<uint64_t, Digits> acc{};
    auto add = [&](std::size_t e, int read, int32_t at) {
      const auto s = static_cast<std::size_t>(InSource_[e]);
      if (Kind_[s] == TKind::Sum) {
        AddTimes(acc, InWeight_[e], SumValue(s, read, at));
        return;
      }
      const auto head = static_cast<std::size_t>(Head_[s]);
      const TValue* ring =
          read == 0 ? Ring_.Data() : PrefixRing(static_cast<std::size_t>(RingOf(head, read)));
      AddTimes(acc, InWeight_[e], ring[RingIndex(head, RingOffset(s, at))]);
    };
    const int read = Composed(t, OperatorOf(x));
    const auto group = static_cast<std::size_t>(g.Group[x]);
    const auto c = g.GroupSize[group];
    if (c > 1) {
      // Round the cycle backwards from x.
      std::size_t j = x;
      for (int32_t dist = 0; dist < c; ++dist) {
        std::size_t before = j;
        for (auto e = static_cast<std::size_t>(InBegin_[j]);
             e < static_cast<std::size_t>(InBegin_[j + 1]); ++e) {
          if (static_cast<std::size_t>(g.Group[static_cast<std::size_t>(InSource_[e])]) == group) {
            before = static_cast<std::size_t>(InSource_[e]);
            continue;
          }
          add(e, read, back + 1 + dist);
        }
        j = before;
      }
      return Normalised(acc);
    }
    for (auto e = static_cast<std::size_t>(InBegin_[x]);
         e < static_cast<std::size_t>(InBegin_[x + 1]); ++e)
      if (static_cast<std::size_t>(InSource_[e]) != x) add(e, read, back + 1);
    return Normalised(acc);
  }

  // The operator a sum applies to its sources' transforms (see
  // ClassifySums): S_c for a slot of a cycle of c (c), Q for a loop (0),
  // none for a relay (-1).
  int OperatorOf(std::size_t x) const {
    const int32_t size = Graph_.GroupSize[static_cast<std::size_t>(Graph_.Group[x])];
    if (size > 1) return size;
    for (auto e = static_cast<std::size_t>(InBegin_[x]);
         e < static_cast<std::size_t>(InBegin_[x + 1]); ++e)
      if (static_cast<std::size_t>(InSource_[e]) == x) return 0;
    return -1;
  }

  // Puts a slot with the tail, after the tail's own slots, as a sum.
  void MakeSum(std::size_t x) {
    Kind_[x] = TKind::Sum;
    Tails_[TailCount_++] = static_cast<int16_t>(x);
    ++SumCount_;
  }

  // acc += w * v, digit by digit, without carries.
  static void AddTimes(std::array<uint64_t, Digits>& acc, uint64_t w, const TValue& v) {
    for (std::size_t k = 0; k < Digits; ++k) acc[k] += w * v[k];
  }

  // Digit sums below 2^64 as a value, which must fit the working width.
  static TValue Normalised(const std::array<uint64_t, Digits>& acc) {
    TValue out{};
    uint64_t carry = 0;
    for (std::size_t k = 0; k < Digits; ++k) {
      const uint64_t x = acc[k] + carry;
      out[k] = static_cast<uint32_t>(x);
      carry = x >> 32;
    }
    return out;
  }

  // The tail at length Length_ + ahead (ahead 0 or 1) from the rings: each
  // tail count depends on the counts outside it at most TailHeight lengths
  // before, so TailHeight lengths stepped from zero give it exactly, once
  // the sums start from their values TailHeight lengths before, taken from
  // the prefix sums. The tail is then live: stepped with the rest from here
  // on, and the prefix sums are no longer kept.
  void RebuildTail(int32_t ahead) const {
    const int32_t back = TailHeight - ahead;
    for (std::size_t k = 0; k < TailCount_; ++k) {
      const auto t = static_cast<std::size_t>(Tails_[k]);
      TValue& value = TailBuffer(TailCur_)[t];
      if (Kind_[t] == TKind::Tail) {
        value.fill(0);
        continue;
      }
      // Its weight times prefix sums below the capacity (see StepWidth):
      // within the working width.
      value = SumValue(t, 0, back);
    }
    for (int32_t b = back; b >= 1 - ahead; --b) StepTail(b);
    TailLive_ = true;
  }

  // The tail one length on, from itself and from the counts outside it
  // `back` lengths before the current one.
  void StepTail(int32_t back) const {
    const TValue* from = TailBuffer(TailCur_);
    auto source = [this, back, from](std::size_t e) {
      const auto s = static_cast<std::size_t>(InSource_[e]);
      if (InTail(s)) return from[s].data();
      return Entry(s, back).data();
    };
    StepTailSlots(source, 0, TailCount_);
    TailCur_ ^= 1;
  }

  // Tail slots Tails_[begin..end) one length on, into the other buffer;
  // source(e) gives the count at the tail of incoming edge e. Each reads
  // only the current buffer and the rings, so any ranges of them can be
  // stepped at once, with the junctions' pulls too. Returns false if one
  // reaches the capacity.
  template <typename TSource>
  bool StepTailSlots(const TSource& source, std::size_t begin, std::size_t end) const {
    TValue* to = TailBuffer(TailCur_ ^ 1);
    bool fits = true;
    for (std::size_t k = begin; k < end; ++k) {
      const auto t = static_cast<std::size_t>(Tails_[k]);
      if (Vector_) {
        PullVector<Digits>(t, source, to[t]);
      } else {
        Pull<Digits>(t, source, to[t]);
      }
      fits = fits && TCount::BelowCapacity(to[t]);
    }
    return fits;
  }

  // The count of a slot outside the tail `back` lengths before the current
  // one (at most TailHeight more than its delay).
  const TValue& Entry(std::size_t slot, int32_t back) const {
    return Ring_[RingIndex(static_cast<std::size_t>(Head_[slot]), RingOffset(slot, back))];
  }
  // Where in its junction's ring the slot's count `back` lengths before the
  // current one lies.
  int32_t RingOffset(std::size_t slot, int32_t back) const {
    const auto head = static_cast<std::size_t>(Head_[slot]);
    int32_t pos = RingPos_[head] - Delay_[slot] - back;
    if (pos < 0) pos += RingSize_[head];
    return pos;
  }
  // Where the next length's count goes in the junction's ring.
  int32_t NextRingPos(std::size_t head) const {
    return RingPos_[head] + 1 == RingSize_[head] ? 0 : RingPos_[head] + 1;
  }
  std::size_t RingIndex(std::size_t head, int32_t pos) const {
    return static_cast<std::size_t>(RingBase_[head]) +
           static_cast<std::size_t>(pos) * static_cast<std::size_t>(RingStride_[head]);
  }

  // A full-width result clears the stored digits above Digits, which the
  // vector kernel reads; a narrower one replaces a count no wider.
  template <std::size_t OutWidth>
  static void ClearSpareDigits(TValue& out) {
    if constexpr (OutWidth == Digits)
      for (std::size_t k = Digits; k < StoredDigits; ++k) out[k] = 0;
  }

  // Sums the inflow of slot t into out, normalised; source(e) gives the count
  // at the tail of incoming edge e, of at most Width digits.
  template <std::size_t Width, typename TSource>
  void Pull(std::size_t t, const TSource& source, TValue& out) const {
    constexpr std::size_t OutWidth = Width < Digits ? Width + 1 : Digits;
    std::array<uint64_t, OutWidth> acc{};
    for (auto e = static_cast<std::size_t>(InBegin_[t]);
         e < static_cast<std::size_t>(InBegin_[t + 1]); ++e) {
      const uint32_t* src = source(e);
      const uint64_t w = InWeight_[e];
      // Unrolled so that the sums stay in registers.
#pragma GCC unroll 16
      for (std::size_t k = 0; k < Width; ++k) acc[k] += w * src[k];
    }
    uint64_t carry = 0;
#pragma GCC unroll 16
    for (std::size_t k = 0; k < OutWidth; ++k) {
      const uint64_t x = acc[k] + carry;
      out[k] = static_cast<uint32_t>(x);
      carry = x >> 32;
    }
    ClearSpareDigits<OutWidth>(out);
  }

  // One length with every count below 2^(32*Width): sums of at most 2^15
  // products of a digit and a weight stay below 2^47, so the digits are summed
  // without carries and normalised once. The result needs at most Width+1
  // digits; digits above that are zero in the ring entry it replaces, which
  // holds a count of an earlier length, no wider.
  template <std::size_t Width, bool Vector>
  bool StepWidth() {
    bool fits = true;
    // The tail first, from the counts of this length. Every count outside
    // it so far is below 2^Bits_, every sum up to the next length below
    // 2^SumTop(), so every tail count of the next length is below
    // 2^(TailBits_ + max(Bits_, SumTop())); while that is at most 2^(Bits() -
    // 1), below the capacity, the tail is not stepped. The prefix sums that a
    // rebuild reads lie TailHeight lengths back or more, so below 2^(Bits()
    // - 1): the bound held at the length before. A live tail is stepped by
    // the parts, beside the junctions.
    StepTailInParts_ = TailLive_;
    if (!TailLive_ && TailCount_ > 0 &&
        TailBits_ + std::max(Bits_, SumTop()) >= TCount::TCap::Bits()) {
      RebuildTail(1);
      for (std::size_t k = 0; k < TailCount_; ++k)
        if (!TCount::BelowCapacity(TailBuffer(TailCur_)[static_cast<std::size_t>(Tails_[k])]))
          fits = false;
    }
    if (Team_.Size() == 1) {
      PullPart<Width, Vector>(0);
    } else {
      Team_.Run(
          [](void* self, std::size_t part) {
            static_cast<TStepper*>(self)->PullPart<Width, Vector>(part);
          },
          this);
    }
    for (std::size_t part = 0; part < Team_.Size(); ++part) {
      const TPart& r = Parts_[part];
      Active_ = std::max(Active_, r.Active);
      Bits_ = std::max(Bits_, r.Bits);
      for (std::size_t t = 1; t < TransformCount_; ++t)
        PrefixBits_[t] = std::max(PrefixBits_[t], PartPrefixBits_[part].Bits[t]);
      fits = fits && r.Fits;
    }
    if (StepTailInParts_) TailCur_ ^= 1;
    return fits;
  }

  // Where a junction's pull finds the count at the tail of its incoming
  // edge e: a fixed number of bytes from the current count of the edge's
  // bank, both kept at the edge's place in pull order, e + Shift. Pair reads
  // the offsets of edges e and e + 1 in one 8-byte load: on a dense graph the
  // loads are what a length waits for.
  template <bool OneBank>
  struct TJunctionSources {
    const char* const* Where;  // per bank the part reads, its current count
    const char* Only;          // the one bank, where the part reads one
    const int16_t* Bank;
    const int32_t* Offset;
    // The junction's first edge in pull order, less its first in-edge; 0
    // where the pull counts in pull positions itself (PullJunctionVector).
    std::size_t Shift = 0;

    const char* BankOf(std::size_t at) const {
      return OneBank ? Only : Where[static_cast<std::size_t>(Bank[at])];
    }
    const uint32_t* operator()(std::size_t e) const {
      const std::size_t at = e + Shift;
      return reinterpret_cast<const uint32_t*>(BankOf(at) + Offset[at]);
    }
    std::array<const uint32_t*, 2> Pair(std::size_t e) const {
      const std::size_t at = e + Shift;
      uint64_t both = 0;
      std::memcpy(&both, &Offset[at], sizeof both);
      const auto low = static_cast<int32_t>(static_cast<uint32_t>(both));
      const auto high = static_cast<int32_t>(static_cast<uint32_t>(both >> 32));
      return {reinterpret_cast<const uint32_t*>(BankOf(at) + low),
              reinterpret_cast<const uint32_t*>(BankOf(at + 1) + high)};
    }
  };

  // What one thread found while pulling its junctions.
  struct alignas(64) TPart {
    std::size_t Active = 0;
    int Bits = 0;
    bool Fits = true;
  };

  // The next length of the junctions of one part, from their sources at
  // this length: each writes only its own ring entry (and its mirror), and
  // reads only entries of this length.
  template <std::size_t Width, bool Vector>
  void PullPart(std::size_t part) {
    const bool one_bank = ReadBegin_[part + 1] - ReadBegin_[part] <= 1;
    if constexpr (Vector) {
      one_bank ? PullJunctionsVector<Width, true>(part) : PullJunctionsVector<Width, false>(part);
    } else {
      one_bank ? PullJunctions<Width, false, true>(part) : PullJunctions<Width, false, false>(part);
    }
  }

  // The part's slots of the live tail one length on. An edge's source lies a
  // fixed number of bytes from the tail's current buffer or from the current
  // count of a bank the part's tail reads, as a junction's does.
  bool StepLiveTail(std::size_t part) {
    const char** where = TailSources(part);
    where[0] = reinterpret_cast<const char*>(TailBuffer(TailCur_));
    for (std::size_t k = TailReadBegin_[part]; k < TailReadBegin_[part + 1]; ++k) {
      const auto h = static_cast<std::size_t>(TailRead_[k]);
      where[1 + k - TailReadBegin_[part]] =
          reinterpret_cast<const char*>(&Ring_[RingIndex(h, RingPos_[h] + MirrorAt_[h])]);
    }
    auto source = [this, &where](std::size_t e) {
      return reinterpret_cast<const uint32_t*>(where[static_cast<std::size_t>(TailBank_[e])] +
                                               TailOffset_[e]);
    };
    return StepTailSlots(source, TailPartBegin_[part], TailPartBegin_[part + 1]);
  }

  // The same, with the sources in one bank or in several.
  template <std::size_t Width, bool Vector, bool OneBank>
  [[gnu::always_inline]] void PullJunctions(std::size_t part) {
    constexpr std::size_t OutWidth = Width < Digits ? Width + 1 : Digits;
    // Where the current count of each bank the part reads lies (its
    // mirror, where the bank keeps one): one lookup per bank, not one per
    // edge.
    const char** where = CountSources(part);
    for (std::size_t k = ReadBegin_[part]; k < ReadBegin_[part + 1]; ++k) {
      const auto h = static_cast<std::size_t>(Read_[k]);
      where[k - ReadBegin_[part]] =
          reinterpret_cast<const char*>(&Ring_[RingIndex(h, RingPos_[h] + MirrorAt_[h])]);
    }
    const char* only = ReadBegin_[part + 1] > ReadBegin_[part] ? where[0] : nullptr;
    TJunctionSources<OneBank> source{where, only, EdgeBank_.Data(), EdgeOffset_.Data()};
    TPart r;
    if (StepTailInParts_) r.Fits = StepLiveTail(part);
    // The counts or-ed together, two digits to a word: the widest of them
    // has their highest bit. A count's digit OutWidth, read when OutWidth is
    // odd, is a spare one or above the count: 0.
    constexpr std::size_t Words = (OutWidth + 1) / 2;
    static_assert(2 * Words <= StoredDigits);
    std::array<uint64_t, Words> any{};
    // Where the processor has 16-byte vectors, each count is read back as it
    // was stored, 16 bytes at a time: 8-byte reads of a 16-byte store may
    // wait for it to reach the cache.
#if defined(__x86_64__)
    constexpr std::size_t Quads = (Words + 1) / 2;  // groups of four digits
    static_assert(4 * Quads <= StoredDigits);
    __m128i any_quads[Quads] = {};  // a plain array keeps the vector type's alignment
#endif
    const bool prefixes = !TailLive_ && PrefixUsed_ > 0;
    const bool advance = AdvanceInPull_;
    // A run of junctions of one bank shares the next ring position and finds
    // its entries one after another (BankEnd_).
    std::size_t bank_end = PartBegin_[part];
    int32_t next = 0;
    TValue* entry = nullptr;
    std::size_t mirror = 0;  // entries from an entry to its mirror (0: none)
    for (std::size_t k = PartBegin_[part]; k < PartBegin_[part + 1]; ++k) {
      const auto t = static_cast<std::size_t>(Heads_[k]);
      if (k == bank_end) {
        bank_end = static_cast<std::size_t>(BankEnd_[k]);
        next = NextRingPos(t);
        entry = &Ring_[RingIndex(t, next)];
        mirror = static_cast<std::size_t>(MirrorAt_[t]) * static_cast<std::size_t>(RingStride_[t]);
      }
      TValue& dst = *entry++;
      if constexpr (Vector) {
        PullJunctionVector<Width>(k, source, dst);
      } else {
        source.Shift = static_cast<std::size_t>(PullShift_[k]);
        Pull<Width>(t, source, dst);
      }
      if (mirror != 0) (&dst)[mirror] = dst;
      if (prefixes) PushPrefixes(part, t, next, dst);
      if (advance) RingPos_[t] = next;
#if defined(__x86_64__)
#pragma GCC unroll 4
      for (std::size_t q = 0; q < Quads; ++q)
        any_quads[q] = _mm_or_si128(
            any_quads[q], _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst.data() + 4 * q)));
#else
#pragma GCC unroll 8
      for (std::size_t w = 0; w < Words; ++w) {
        uint64_t pair = 0;
        std::memcpy(&pair, dst.data() + 2 * w, sizeof pair);
        any[w] |= pair;
      }
#endif
      // A count of fewer digits than the capacity is below it.
      if constexpr (OutWidth >= TCount::TCap::Digits)
        if (!TCount::BelowCapacity(dst)) r.Fits = false;
    }
#if defined(__x86_64__)
    for (std::size_t w = 0; w < Words; ++w) {
      std::array<uint64_t, 2> halves;
      std::memcpy(halves.data(), &any_quads[w / 2], sizeof halves);
      any[w] = halves[w % 2];
    }
#endif
    for (std::size_t w = Words; w-- > 0;) {
      if (any[w] == 0) continue;
      r.Bits = 64 * static_cast<int>(w) + (64 - __builtin_clzll(any[w]));
      r.Active = static_cast<std::size_t>(r.Bits + 31) / 32;
      break;
    }
    Parts_[part] = r;
  }

  // Sums need the prefix rings only until the tail is live. Each ring of
  // junction t is built from its count dst at the next length or from a ring
  // before it: R(L + 1) = R(L) + P(L + 1) for a Q, R(L + 1) = P(L + 1) +
  // R(L + 1 - c) for an S_c, the ring holding more than c lengths. Out of
  // the loop over the junctions, which then keeps its values in registers.
  [[gnu::noinline]] void PushPrefixes(std::size_t part, std::size_t t, int32_t next,
                                      const TValue& dst) {
    for (std::size_t ring = 0; ring < RingCount_[t]; ++ring) {
      const auto made_as = static_cast<std::size_t>(RingTransform_[t][ring]);
      const TTransform& made = Transforms_[made_as];
      const std::size_t parent = RingParent_[t][ring];
      const TValue& add = parent == 0 ? dst : PrefixRing(parent - 1)[RingIndex(t, next)];
      int32_t from = made.Op == 0 ? RingPos_[t] : next - made.Op;
      if (from < 0) from += RingSize_[t];
      TValue& sum = PrefixRing(ring)[RingIndex(t, next)];
      sum = PrefixRing(ring)[RingIndex(t, from)];
      TCount::Add(sum, add);
      auto& bits = PartPrefixBits_[part].Bits[made_as];
      bits = std::max(bits, TCount::BitLength(sum));
    }
  }

#if defined(__x86_64__)
  // The vector pull compiled into the loop over the junctions: only a
  // function compiled for the processor's vectors may take it in.
  template <std::size_t Width, bool OneBank>
  __attribute__((target("avx2"))) void PullJunctionsVector(std::size_t part) {
    PullJunctions<Width, true, OneBank>(part);
  }

  // Adds the digits of src, widened to 64 bits, to the sums in acc.
  template <std::size_t Groups>
  [[gnu::always_inline]] __attribute__((target("avx2"))) static void AddDigits(
      __m256i* acc, const uint32_t* src) {
#pragma GCC unroll 4
    for (std::size_t g = 0; g < Groups; ++g) {
      const __m256i digits =
          _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * g)));
      acc[g] = _mm256_add_epi64(acc[g], digits);
    }
  }

  // Adds the digits of src times *weight, widened to 64 bits, to the sums in
  // acc.
  template <std::size_t Groups>
  [[gnu::always_inline]] __attribute__((target("avx2"))) static void AddDigitsTimes(
      __m256i* acc, const uint32_t* src, const uint8_t* weight) {
    // The weight in every byte (one load), kept in the low byte of each
    // half of each lane: the multiplication reads the low half.
    const __m256i w =
        _mm256_and_si256(_mm256_set1_epi8(static_cast<char>(*weight)), _mm256_set1_epi32(0xFF));
#pragma GCC unroll 4
    for (std::size_t g = 0; g < Groups; ++g) {
      const __m256i digits =
          _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * g)));
      acc[g] = _mm256_add_epi64(acc[g], _mm256_mul_epu32(digits, w));
    }
  }

  // Pull, four digits at a time: each digit widened to 64 bits, multiplied by
  // the weight (unless it is 1: those edges come first) and added, in 256-bit
  // vectors. Reads whole groups of four digits of each source; those at Width
  // and above are 0 (every count so far is below 2^(32*Width)), so the sums
  // are Pull's. Digits from OutWidth to 4 * Groups are 0 (the sum needs at
  // most Width + 1 digits), or are cleared at full width, as Pull drops them.
  template <std::size_t Width, typename TSource>
  __attribute__((target("avx2"))) void PullVector(std::size_t t, const TSource& source,
                                                  TValue& out) const {
    constexpr std::size_t OutWidth = Width < Digits ? Width + 1 : Digits;
    constexpr std::size_t Groups = (Width + 3) / 4;
    // A plain array: std::array would drop the vector type's alignment.
    __m256i acc[Groups] = {};
    const auto weighted = static_cast<std::size_t>(InWeighted_[t]);
    // Unrolled: the loop's own count and test would cost as much as a narrow
    // source's additions.
    auto e = static_cast<std::size_t>(InBegin_[t]);
#pragma GCC unroll 4
    for (; e < weighted; ++e) AddDigits<Groups>(acc, source(e));
    for (e = weighted; e < static_cast<std::size_t>(InBegin_[t + 1]); ++e)
      AddDigitsTimes<Groups>(acc, source(e), &InWeight_[e]);
    NormaliseLanes<OutWidth, Groups>(acc, out.data());
    ClearSpareDigits<OutWidth>(out);
  }

  // PullVector for the junction pulled k-th, whose edges lie in pull order:
  // its bounds come from tables in that order, so that no load of them waits
  // for the junction's number, and the sources of its edges of weight 1 are
  // found four at a time, two to a load of their offsets.
  template <std::size_t Width, bool OneBank>
  __attribute__((target("avx2"))) void PullJunctionVector(std::size_t k,
                                                          const TJunctionSources<OneBank>& source,
                                                          TValue& out) const {
    constexpr std::size_t OutWidth = Width < Digits ? Width + 1 : Digits;
    constexpr std::size_t Groups = (Width + 3) / 4;
    __m256i acc[Groups] = {};
    auto at = static_cast<std::size_t>(PullBegin_[k]);
    const auto ones = static_cast<std::size_t>(PullOnesEnd_[k]);
    const auto end = static_cast<std::size_t>(PullBegin_[k + 1]);
    for (; at + 4 <= ones; at += 4) {
      const auto first = source.Pair(at);
      const auto second = source.Pair(at + 2);
      AddDigits<Groups>(acc, first[0]);
      AddDigits<Groups>(acc, first[1]);
      AddDigits<Groups>(acc, second[0]);
      AddDigits<Groups>(acc, second[1]);
    }
    if (at + 2 <= ones) {
      const auto both = source.Pair(at);
      AddDigits<Groups>(acc, both[0]);
      AddDigits<Groups>(acc, both[1]);
      at += 2;
    }
    if (at < ones) AddDigits<Groups>(acc, source(at++));
    // Weights are kept by in-edge: pull position less the shift.
    for (const auto shift = static_cast<std::size_t>(PullShift_[k]); at < end; ++at)
      AddDigitsTimes<Groups>(acc, source(at), &InWeight_[at - shift]);
    NormaliseLanes<OutWidth, Groups>(acc, out.data());
    ClearSpareDigits<OutWidth>(out);
  }
#else
  template <std::size_t Width, bool OneBank>
  void PullJunctionsVector(std::size_t part) {
    PullJunctions<Width, true, OneBank>(part);
  }
  template <std::size_t Width, typename TSource>
  void PullVector(std::size_t t, const TSource& source, TValue& out) const {
    Pull<Width>(t, source, out);
  }
  template <std::size_t Width, bool OneBank>
  void PullJunctionVector(std::size_t k, TJunctionSources<OneBank> source, TValue& out) const {
    source.Shift = static_cast<std::size_t>(PullShift_[k]);
    Pull<Width>(static_cast<std::size_t>(Heads_[k]), source, out);
  }
#endif

  using TKernel = bool (TStepper::*)();
  template <bool Vector, std::size_t... W>
  static constexpr std::array<TKernel, Digits + 1> MakeKernels(
      std::index_sequence<W...> /*widths*/) {
    return {nullptr, &TStepper::StepWidth<W + 1, Vector>...};
  }
  static constexpr std::array<TKernel, Digits + 1> Kernels =
      MakeKernels<false>(std::make_index_sequence<Digits>{});
  static constexpr std::array<TKernel, Digits + 1> VectorKernels =
      MakeKernels<true>(std::make_index_sequence<Digits>{});

  // Per part, per bank it reads: the current count (in the mirror) of the
  // bank's first junction that the part reads, for its junctions, then for
  // its tail ([0]: the tail's current buffer). Each part's on cache lines of
  // its own.
  const char** CountSources(std::size_t part) { return &Sources_[part * SourcesPerPart_]; }
  const char** TailSources(std::size_t part) {
    return &Sources_[part * SourcesPerPart_ + SlotCapacity_];
  }
  // The tail's buffer k (0 or 1).
  TValue* TailBuffer(std::size_t k) const { return &Tail_[k * SlotCapacity_]; }

  // A ring holds D + 2 lengths, TailHeight - 1 more for the tail and more
  // for sums (fewer than MaxSlots): sizes sum to at most slots + junctions x
  // (TailHeight + 1) + SumRingBudget, each stored twice.
  static constexpr std::size_t MaxRingSize = std::size_t{2} * MaxSlots + TailHeight + 1;
  // Ring entries for graphs of up to `slots` slots: a junction's delays, its
  // own two lengths and the tail's add up to TailHeight + 2 per slot, and the
  // sums' to at most SumRingBudget, and to at most `slots` per junction (as
  // far back as the sizes of a chain of groups, or a cycle's length).
  static constexpr std::size_t RingCapacity(std::size_t slots) {
    return 2 * (std::size_t{TailHeight + 2} * slots + std::min(SumRingBudget, slots * slots));
  }
  // Prefix ring entries: at most PrefixRings rings, within PrefixBytes or
  // ring 0 alone.
  static constexpr std::size_t PrefixCapacity(std::size_t ring_capacity) {
    return std::max(ring_capacity,
                    std::min(PrefixBytes / sizeof(TValue), PrefixRings * ring_capacity));
  }

  // Prefix ring q of the layout: RingUsed_ entries from q x RingUsed_. Those
  // in use fit the table: at most PrefixBytes_ together, or ring 0 alone.
  TValue* PrefixRing(std::size_t q) { return &Prefix_[q * RingUsed_]; }
  const TValue* PrefixRing(std::size_t q) const { return &Prefix_[q * RingUsed_]; }

  // Members in the order that leaves the least padding. The large tables are
  // left uninitialised (each is written before it is read): their pages are
  // then mapped only once touched, and zeroing them all at construction cost
  // a short run a millisecond.
  std::array<TPart, MaxThreads> Parts_{};  // what each thread found this length
  // The same as each part of the team found it since Reset (a cache line of
  // its own), merged into PrefixBits_ after every length.
  struct alignas(64) TPartBits {
    std::array<int, MaxTransforms> Bits;
  };
  std::array<TPartBits, MaxThreads> PartPrefixBits_{};
  std::size_t SlotCapacity_;    // the most slots the tables hold
  std::size_t SourcesPerPart_;  // on whole cache lines
  TTable<const char*> Sources_;
  // The counts, read in groups of 16 bytes: on cache lines, so that no group
  // of a count crosses one (4 bytes off, a length took 10% longer).
  TTable<TValue> Ring_;
  // The prefix rings: ring k of the transforms of a junction's counts that sums
  // read (see ClassifySums), where its counts lie (without a mirror).
  TTable<TValue> Prefix_;
  // The tail's counts, once live: at the current length in Tail_[TailCur_].
  mutable TTable<TValue> Tail_;
  const TSlotGraph& Graph_;
  std::size_t HeadCount_ = 0;
  std::size_t TailCount_ = 0;  // tail slots, then sums
  std::size_t SumCount_ = 0;
  std::size_t RingUsed_ = 0;
  std::size_t PrefixBytes_ = PrefixBytes;
  std::size_t RingsAllowed_ = PrefixRings;  // prefix rings per junction in this layout
  std::size_t PrefixUsed_ = 0;              // prefix rings any junction keeps
  std::size_t Active_ = 1;                  // digits in use by the widest count so far
  mutable std::size_t TailCur_ = 0;
  std::size_t ThreadsWanted_ = 0;
  std::size_t Planned_ = 1;      // threads this graph is worth
  std::size_t LivePlanned_ = 1;  // and once its tail is live
  int64_t Work_ = 0;             // per length: junction edges, plus 2 per junction
  int64_t TailWork_ = 0;         // the same for the tail, once live
  int64_t SteppedWork_ = 0;      // stepped since Reset on fewer threads than planned
  int64_t Length_ = 0;
  std::size_t TransformCount_ = 1;
  std::array<std::size_t, MaxThreads + 1> PartBegin_{};      // junctions of part p: [p]..[p+1]
  std::array<std::size_t, MaxThreads + 1> TailPartBegin_{};  // its live tail slots, of Tails_
  std::array<std::size_t, MaxThreads + 1> ReadBegin_{};  // banks part p reads: Read_[[p]..[p+1]]
  std::array<std::size_t, MaxThreads + 1> TailReadBegin_{};  // and its tail: TailRead_
  TStepTeam Team_;
  int Bits_ = 1;      // every count outside the tail so far is below 2^Bits_
  int TailBits_ = 0;  // every tail slot's path weight from outside the tail is below 2^TailBits_
  // Per transform t: the weight of every sum made of it is below
  // 2^SumBits_[t] (0: none), and t of every junction so far below
  // 2^PrefixBits_[t] (t > 0).
  std::array<int, MaxTransforms> SumBits_{};
  std::array<int, MaxTransforms> PrefixBits_{};
  std::array<int32_t, MaxSlots> Delay_{};  // per slot: how many lengths behind its junction
  // Per junction, its ring: RingSize_ entries, entry p at RingBase_ + p x
  // RingStride_; the current length's count at entry RingPos_, earlier
  // lengths before it (cyclically).
  std::array<int32_t, MaxSlots> RingBase_{};
  std::array<int32_t, MaxSlots> RingSize_{};
  std::array<int32_t, MaxSlots> RingStride_{};  // junctions in its bank
  std::array<int32_t, MaxSlots> RingPos_{};
  std::array<int32_t, MaxSlots> MirrorAt_{};  // entries from one to its mirror (0: none)
  // Per junction: how many lengths further back than the tail's sums read it.
  std::array<int32_t, MaxSlots> SumDepth_{};
  std::array<int32_t, MaxSlots + 1> InBegin_{};  // incoming edges of slot t: InBegin_[t]..[t+1]
  std::array<int32_t, MaxSlots> InWeighted_{};   // the first of them of weight above 1
  // Per edge into a junction, in pull order (in-edge e of junction Heads_[k]
  // at e + PullShift_[k]): how many bytes from its bank's entry in its
  // part's table the source's count lies, and that bank.
  std::array<int32_t, MaxSlots> PullShift_{};
  std::array<int32_t, MaxSlots + 1> PullBegin_{};  // the k-th pull's edges: [k]..[k + 1]
  std::array<int32_t, MaxSlots> PullOnesEnd_{};    // and the end of those of weight 1
  TTable<int32_t> EdgeOffset_;
  TTable<int16_t> EdgeBank_;
  // The same per edge into a tail slot, by in-edge (bank 0: the tail).
  TTable<int32_t> TailOffset_;
  TTable<int16_t> TailBank_;
  TTable<int16_t> InSource_;
  // Per part, for each bank it reads, the first junction of it that it reads
  // (for its junctions, and for its tail).
  TTable<int16_t> Read_;
  TTable<int16_t> TailRead_;
  std::array<int16_t, MaxSlots> Head_{};   // per slot: the junction whose ring holds it
  std::array<int16_t, MaxSlots> Heads_{};  // the junctions, in the order they are pulled
  // Per junction in that order: where the run of junctions of its bank that
  // it is in ends.
  std::array<int16_t, MaxSlots> BankEnd_{};
  // The tail, sources before the slots they feed, then the sums.
  std::array<int16_t, MaxSlots> Tails_{};
  std::array<TTransform, MaxTransforms> Transforms_{};
  std::array<TKind, MaxSlots> Kind_{};
  TTable<uint8_t> InWeight_;  // of the incoming edges (InBegin_)
  mutable bool TailLive_ = false;
  bool StepTailInParts_ = false;  // this length's parts step the live tail
  bool AdvanceInPull_ = true;     // this length's pull advances the junctions' rings
  bool Vector_ = HasVectorKernel();
  // Per junction: the transforms its prefix rings hold, each built from the
  // one in ring RingParent_ - 1 (0: the counts). The first RingCount_ of
  // each are written before they are read, and left uninitialised, as the
  // large tables are: a graph without sums then touches none of their pages.
  std::array<uint8_t, MaxSlots> RingCount_{};
  std::array<std::array<uint8_t, PrefixRings>, MaxSlots> RingTransform_;
  std::array<std::array<uint8_t, PrefixRings>, MaxSlots> RingParent_;
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_STEPPER_H_
