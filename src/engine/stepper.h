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
#ifndef LEXCOUNT_ENGINE_STEPPER_H_
#define LEXCOUNT_ENGINE_STEPPER_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/slot_graph.h"
#include "types.h"

namespace lexcount::engine {

// The capacity BigBase^Limbs as base-2^32 digits, least significant first.
template <std::size_t Limbs>
struct TCapacity {
  static constexpr std::size_t MaxDigits = (30 * Limbs + 31) / 32 + 1;
  static constexpr std::array<uint32_t, MaxDigits> Compute() {
    std::array<uint32_t, MaxDigits> d{};
    d[0] = 1;
    for (std::size_t l = 0; l < Limbs; ++l) {
      uint64_t carry = 0;
      for (auto& digit : d) {
        const uint64_t v = uint64_t{digit} * uint64_t{BigBase} + carry;
        digit = static_cast<uint32_t>(v);
        carry = v >> 32;
      }
    }
    return d;
  }
  static constexpr std::array<uint32_t, MaxDigits> Raw = Compute();
  static constexpr std::size_t CountDigits() {
    std::size_t n = MaxDigits;
    while (n > 0 && Raw[n - 1] == 0) --n;
    return n;
  }
  // Digits of the capacity itself; every count below it fits in these.
  static constexpr std::size_t Digits = CountDigits();
  static constexpr int Bits() {
    int b = 0;
    for (uint32_t top = Raw[Digits - 1]; top != 0; top >>= 1) ++b;
    return 32 * static_cast<int>(Digits - 1) + b;
  }
  // One length adds at most MaxStates*MaxLetters+1 < 2^15 counts below the
  // capacity into one slot; the working width leaves room for that sum.
  static constexpr std::size_t WorkDigits = static_cast<std::size_t>((Bits() + 15 + 31) / 32);
};

template <std::size_t Limbs>
class TStepper {
 public:
  using TCap = TCapacity<Limbs>;
  static constexpr std::size_t Digits = TCap::WorkDigits;
  using TValue = std::array<uint32_t, Digits>;  // normalised base-2^32 digits

  explicit TStepper(const TSlotGraph& graph) : Graph_(graph) {}

  // Takes the graph as it is now and goes to length 0: count 1 in the start
  // slot, 0 elsewhere.
  void Reset() {
    const TSlotGraph& g = Graph_;
    const auto n = static_cast<std::size_t>(g.SlotCount);
    // Incoming edges per slot: each count is then summed in registers and
    // written once.
    std::array<int32_t, MaxSlots + 1> fill{};
    for (std::size_t e = 0; e < static_cast<std::size_t>(g.EdgeCount); ++e)
      ++fill[static_cast<std::size_t>(g.EdgeTarget[e]) + 1];
    for (std::size_t s = 0; s < n; ++s) fill[s + 1] += fill[s];
    for (std::size_t s = 0; s <= n; ++s) InBegin_[s] = fill[s];
    for (std::size_t s = 0; s < n; ++s) {
      for (auto e = static_cast<std::size_t>(g.EdgeBegin[s]);
           e < static_cast<std::size_t>(g.EdgeBegin[s + 1]); ++e) {
        const auto at = static_cast<std::size_t>(fill[static_cast<std::size_t>(g.EdgeTarget[e])]++);
        InSource_[at] = static_cast<int16_t>(s);
        InWeight_[at] = static_cast<uint32_t>(g.EdgeWeight[e]);
      }
    }
    for (std::size_t s = 0; s < n; ++s) {
      Tables_[0][s].fill(0);
      Tables_[1][s].fill(0);
    }
    CurIndex_ = 0;
    Tables_[0][0][0] = 1;
    Active_ = 1;
    Length_ = 0;
  }

  // Advances to the next length. Returns false when some count reached the
  // capacity at that length.
  bool Step() {
    const bool fits = (this->*Kernels[Active_])();
    CurIndex_ ^= 1;
    ++Length_;
    return fits;
  }

  int64_t Length() const { return Length_; }
  const TValue& Value(int32_t slot) const {
    return Tables_[CurIndex_][static_cast<std::size_t>(slot)];
  }

  // Sum of the counted slots; false if it reaches the capacity.
  bool Total(TValue& total) const {
    std::array<uint64_t, Digits> sum{};
    for (int32_t s = 0; s < Graph_.SlotCount; ++s) {
      if (!Graph_.Counted[static_cast<std::size_t>(s)]) continue;
      const TValue& v = Value(s);
      for (std::size_t k = 0; k < Digits; ++k) sum[k] += v[k];
    }
    // At most MaxStates counts below the capacity: within the working width.
    uint64_t carry = 0;
    for (std::size_t k = 0; k < Digits; ++k) {
      const uint64_t x = sum[k] + carry;
      total[k] = static_cast<uint32_t>(x);
      carry = x >> 32;
    }
    return BelowCapacity(total);
  }

  // a += b; the sum must fit the working width.
  static void Add(TValue& a, const TValue& b) {
    uint64_t carry = 0;
    for (std::size_t k = 0; k < Digits; ++k) {
      const uint64_t x = uint64_t{a[k]} + b[k] + carry;
      a[k] = static_cast<uint32_t>(x);
      carry = x >> 32;
    }
  }

  static bool Less(const TValue& a, const TValue& b) {
    for (std::size_t k = Digits; k-- > 0;)
      if (a[k] != b[k]) return a[k] < b[k];
    return false;
  }

  static bool BelowCapacity(const TValue& v) {
    for (std::size_t k = Digits; k-- > 0;) {
      const uint32_t c = k < TCap::Digits ? TCap::Raw[k] : 0;
      if (v[k] != c) return v[k] < c;
    }
    return false;  // equal
  }

  // A value below the capacity, as decimal limbs.
  static TBigNumOf<Limbs> ToBigNum(TValue v) {
    TBigNumOf<Limbs> out{};
    for (std::size_t l = 0; l < Limbs; ++l) {
      uint64_t rem = 0;
      for (std::size_t k = Digits; k-- > 0;) {
        const uint64_t x = (rem << 32) | v[k];
        v[k] = static_cast<uint32_t>(x / uint64_t{BigBase});
        rem = x % uint64_t{BigBase};
      }
      out[l] = static_cast<int32_t>(rem);
    }
    return out;
  }

 private:
  // One length with every count below 2^(32*Width): sums of at most 2^15
  // products of a digit and a weight stay below 2^47, so the digits are summed
  // without carries and normalised once. The result needs at most Width+1
  // digits; digits above that are zero from earlier lengths, whose counts were
  // no wider.
  template <std::size_t Width>
  bool StepWidth() {
    constexpr std::size_t OutWidth = Width < Digits ? Width + 1 : Digits;
    const auto n = static_cast<std::size_t>(Graph_.SlotCount);
    const auto& cur = Tables_[CurIndex_];
    auto& next = Tables_[CurIndex_ ^ 1];
    bool fits = true;
    std::size_t active = Active_;
    for (std::size_t t = 0; t < n; ++t) {
      const auto begin = static_cast<std::size_t>(InBegin_[t]);
      const auto end = static_cast<std::size_t>(InBegin_[t + 1]);
      if (end == begin + 1 && InWeight_[begin] == 1) {
        // A copy of one count that fit: the common case along cycles and chains.
        const uint32_t* src = cur[static_cast<std::size_t>(InSource_[begin])].data();
        uint32_t* dst = next[t].data();
        for (std::size_t k = 0; k < OutWidth; ++k) dst[k] = src[k];
        continue;
      }
      std::array<uint64_t, OutWidth> acc{};
      for (auto e = begin; e < end; ++e) {
        const uint32_t* src = cur[static_cast<std::size_t>(InSource_[e])].data();
        const uint64_t w = InWeight_[e];
        // Unrolled so that the sums stay in registers.
#pragma GCC unroll 16
        for (std::size_t k = 0; k < Width; ++k) acc[k] += w * src[k];
      }
      uint32_t* dst = next[t].data();
      uint64_t carry = 0;
#pragma GCC unroll 16
      for (std::size_t k = 0; k < OutWidth; ++k) {
        const uint64_t x = acc[k] + carry;
        dst[k] = static_cast<uint32_t>(x);
        carry = x >> 32;
      }
      std::size_t top = OutWidth;
      while (top > 0 && dst[top - 1] == 0) --top;
      if (top > active) active = top;
      if (top >= TCap::Digits && !BelowCapacity(next[t])) fits = false;
    }
    Active_ = active;
    return fits;
  }

  using TKernel = bool (TStepper::*)();
  template <std::size_t... W>
  static constexpr std::array<TKernel, Digits + 1> MakeKernels(
      std::index_sequence<W...> /*widths*/) {
    return {nullptr, &TStepper::StepWidth<W + 1>...};
  }
  static constexpr std::array<TKernel, Digits + 1> Kernels =
      MakeKernels(std::make_index_sequence<Digits>{});

  const TSlotGraph& Graph_;
  std::array<std::array<TValue, MaxSlots>, 2> Tables_{};  // current and next length
  std::size_t CurIndex_ = 0;
  std::array<int32_t, MaxSlots + 1> InBegin_{};
  std::array<int16_t, MaxEdges> InSource_{};
  std::array<uint32_t, MaxEdges> InWeight_{};
  std::size_t Active_ = 1;  // digits in use by the widest count so far
  int64_t Length_ = 0;
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_STEPPER_H_
