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
// Only junctions do work per length, in the layout of engine/step_layout.h:
// delays read their junction's ring, the tail is not stepped while a bound on
// its inflow excludes the capacity, and is rebuilt exactly from the rings
// when that bound no longer holds or a count of it is asked for.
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

#include "engine/slot_graph.h"
#include "engine/step_layout.h"
#include "engine/step_team.h"
#include "engine/table.h"
#include "engine/vector_sums.h"
#include "engine/wide_count.h"
#include "rt/sys.h"
#include "types.h"

namespace lexcount::engine {

// The stepper is the kernel of its layout: it reads the layout's tables as
// its own.
template <std::size_t Limbs>
class TStepper : private TStepLayout {
 public:
  using TCount = TWideCount<Limbs>;
  using TValue = typename TCount::TValue;
  static constexpr std::size_t Digits = TCount::Digits;
  static constexpr std::size_t StoredDigits = TCount::StoredDigits;
  using TStepLayout::MaxSumDepth;
  using TStepLayout::MaxSumOrder;
  using TStepLayout::MaxThreads;
  using TStepLayout::SumRingBudget;
  using TStepLayout::TailHeight;
  // The edges a length pulls (junctions' incoming edges, plus 2 per
  // junction), without the tail's.
  using TStepLayout::Work;
  // By default the most bytes the prefix rings in use may take.
  static constexpr std::size_t PrefixBytes = std::size_t{4} << 20;
  // Incoming edges of junctions per thread below which a thread does not
  // pay for its share of the barrier.
  static constexpr int32_t EdgesPerThread = 1024;
  // Edges stepped (summed over lengths) before a planned team is started.
  static constexpr int64_t ThreadStartWork = int64_t{1} << 22;

  // The tables are sized for graphs of up to `slots` slots and `edges` edges.
  explicit TStepper(const TSlotGraph& graph, int32_t slots = MaxSlots, int32_t edges = MaxEdges)
      : TStepLayout(graph, slots, edges),
        SlotCapacity_(static_cast<std::size_t>(slots)),
        SourcesPerPart_((2 * SlotCapacity_ + 1 + 7) / 8 * 8),
        Sources_(MaxThreads * SourcesPerPart_),
        Ring_(RingCapacity(SlotCapacity_)),
        Prefix_(PrefixCapacity(Ring_.Size())),
        Tail_(2 * SlotCapacity_) {}

  // Whether lengths are pulled with the processor's 256-bit vectors (where it
  // has them, the default) or one digit at a time; both give the same counts.
  void SetVectorKernel(bool on) { Vector_ = on && HasVectorKernel(); }

  // Lays out the graph and goes to length 0: count 1 in the start slot, 0
  // elsewhere.
  void Reset() {
    LayOut(sizeof(TValue), PrefixBytes_);
    for (std::size_t k = 0; k < HeadCount_; ++k) RingPos_[static_cast<std::size_t>(Heads_[k])] = 0;
    TailLive_ = false;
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

  // The count of a slot at the current length. Reading a slot of the tail
  // while the tail is not stepped rebuilds the tail (TailHeight lengths of
  // it), and leaves the stepping as it was.
  TValue Value(int32_t slot) const {
    const auto s = static_cast<std::size_t>(slot);
    if (InTail(s) && !TailLive_) RebuildTail(0);
    return Current(s);
  }

  // Steps the tail with the rest from here on, so that reading its slots at
  // every length costs a length of it, not a rebuild. The team may then grow
  // (see PlanTeam).
  void FollowTail() {
    if (TailLive_) return;
    RebuildTail(0);
    TailLive_ = true;
  }

  // Sum of the counted slots; false if it reaches the capacity.
  bool Total(TValue& total) const {
    if (!TailLive_) RebuildTail(0);
    std::array<uint64_t, Digits> sum{};
    // A slot of a lumped graph counts once for each counted member.
    for (std::size_t s = 0; s < static_cast<std::size_t>(Graph_.SlotCount); ++s)
      if (Graph_.CountedMembers[s] > 0)
        AddTimes(sum, static_cast<uint64_t>(Graph_.CountedMembers[s]), Current(s));
    // At most MaxStates counts below the capacity: within the working width.
    total = Normalised(sum);
    return TCount::BelowCapacity(total);
  }

 private:
  // Plans the team for this graph: a thread per EdgesPerThread edges
  // (weighing each normalisation as 2), up to the usable CPUs and MaxThreads,
  // or as many as SetThreads asked for. A planned team is started at once
  // when asked for, else only once ThreadStartWork edges have been stepped:
  // a short run never waits for threads to start.
  void PlanTeam() {
    Planned_ = ThreadsFor(Work_);
    LivePlanned_ = std::max(Planned_, ThreadsFor(Work_ + TailWork_));
    if (ThreadsWanted_ != 0 || Team_.Size() > Planned_) {
      ResizeTeam(Planned_);
    } else {
      SplitParts(Team_.Size());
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
    SplitParts(Team_.Size());
  }

  std::size_t ThreadsFor(int64_t work) const {
    if (ThreadsWanted_ != 0) return std::clamp<std::size_t>(ThreadsWanted_, 1, MaxThreads);
    const auto worth = static_cast<std::size_t>(work / EdgesPerThread);
    // Threads beyond the CPUs this process may use would take turns, and
    // every length would wait for the last of them.
    return worth < 2 ? 1
                     : std::min({MaxThreads, worth, static_cast<std::size_t>(rt::SysUsableCpus())});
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

  // A slot's count at the current length, the tail's as its buffer holds it.
  const TValue& Current(std::size_t slot) const {
    return InTail(slot) ? TailBuffer(TailCur_)[slot] : Entry(slot, 0);
  }

  // The tail at length Length_ + ahead (ahead 0 or 1) from the rings, into
  // its buffer: each tail count depends on the counts outside it at most
  // TailHeight lengths before, so TailHeight lengths stepped from zero give
  // it exactly, once the sums start from their values TailHeight lengths
  // before, taken from the prefix sums. The buffer is a cache of the rings:
  // the stepping goes on as before, until the tail is made live (stepped
  // with the rest, the prefix sums no longer kept).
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
      TailLive_ = true;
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
    TDigitsOr<Words> any;
    static_assert(TDigitsOr<Words>::DigitsRead() <= StoredDigits);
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
      any.Add(dst.data());
      // A count of fewer digits than the capacity is below it.
      if constexpr (OutWidth >= TCount::TCap::Digits)
        if (!TCount::BelowCapacity(dst)) r.Fits = false;
    }
    const std::array<uint64_t, Words> ored = any.Get();
    for (std::size_t w = Words; w-- > 0;) {
      if (ored[w] == 0) continue;
      r.Bits = 64 * static_cast<int>(w) + (64 - __builtin_clzll(ored[w]));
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

  // The vector pull compiled into the loop over the junctions: only a
  // function compiled for the processor's vectors may take it in.
  template <std::size_t Width, bool OneBank>
  LEXCOUNT_VECTOR_CODE void PullJunctionsVector(std::size_t part) {
    PullJunctions<Width, true, OneBank>(part);
  }

  // Pull, four digits at a time: each digit widened to 64 bits, multiplied by
  // the weight (unless it is 1: those edges come first) and added, in 256-bit
  // vectors. Reads whole groups of four digits of each source; those at Width
  // and above are 0 (every count so far is below 2^(32*Width)), so the sums
  // are Pull's. Digits from OutWidth to 4 * Groups are 0 (the sum needs at
  // most Width + 1 digits), or are cleared at full width, as Pull drops them.
  template <std::size_t Width, typename TSource>
  LEXCOUNT_VECTOR_CODE void PullVector(std::size_t t, const TSource& source, TValue& out) const {
    constexpr std::size_t OutWidth = Width < Digits ? Width + 1 : Digits;
    constexpr std::size_t Groups = (Width + 3) / 4;
    TLanes<Groups> acc;
    const auto weighted = static_cast<std::size_t>(InWeighted_[t]);
    // Unrolled: the loop's own count and test would cost as much as a narrow
    // source's additions.
    auto e = static_cast<std::size_t>(InBegin_[t]);
#pragma GCC unroll 4
    for (; e < weighted; ++e) AddDigits<Groups>(acc, source(e));
    for (e = weighted; e < static_cast<std::size_t>(InBegin_[t + 1]); ++e)
      AddDigitsTimes<Groups>(acc, source(e), &InWeight_[e]);
    Normalise<OutWidth, Groups>(acc, out.data());
    ClearSpareDigits<OutWidth>(out);
  }

  // PullVector for the junction pulled k-th, whose edges lie in pull order:
  // its bounds come from tables in that order, so that no load of them waits
  // for the junction's number, and the sources of its edges of weight 1 are
  // found four at a time, two to a load of their offsets.
  template <std::size_t Width, bool OneBank>
  LEXCOUNT_VECTOR_CODE void PullJunctionVector(std::size_t k,
                                               const TJunctionSources<OneBank>& source,
                                               TValue& out) const {
    constexpr std::size_t OutWidth = Width < Digits ? Width + 1 : Digits;
    constexpr std::size_t Groups = (Width + 3) / 4;
    TLanes<Groups> acc;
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
    Normalise<OutWidth, Groups>(acc, out.data());
    ClearSpareDigits<OutWidth>(out);
  }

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
  std::size_t PrefixBytes_ = PrefixBytes;
  std::size_t Active_ = 1;  // digits in use by the widest count so far
  mutable std::size_t TailCur_ = 0;
  std::size_t ThreadsWanted_ = 0;
  std::size_t Planned_ = 1;      // threads this graph is worth
  std::size_t LivePlanned_ = 1;  // and once its tail is live
  int64_t SteppedWork_ = 0;      // stepped since Reset on fewer threads than planned
  int64_t Length_ = 0;
  TStepTeam Team_;
  int Bits_ = 1;  // every count outside the tail so far is below 2^Bits_
  // Per transform t > 0: t of every junction so far is below 2^PrefixBits_[t].
  std::array<int, MaxTransforms> PrefixBits_{};
  // Per junction: its current length's count at entry RingPos_ of its ring,
  // earlier lengths before it (cyclically).
  std::array<int32_t, MaxSlots> RingPos_{};
  bool TailLive_ = false;
  bool StepTailInParts_ = false;  // this length's parts step the live tail
  bool AdvanceInPull_ = true;     // this length's pull advances the junctions' rings
  bool Vector_ = HasVectorKernel();
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_STEPPER_H_
