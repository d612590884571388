// The polynomial jump: exact counts at a far word length without stepping to it.
//
// It applies when no group of slots grows exponentially. Then, with L0 the
// number of slots, P the lcm of the cycle lengths and D the most cycles on one
// chain of groups, two facts hold (proved in docs/counting-engine.md):
//   - for every slot and residue r in 0..P-1, k -> count(L0 + r + k*P) is a
//     polynomial of degree below D;
//   - for L >= L0, count(L + P) >= count(L), so the largest count of a slot
//     over the lengths up to W lies below L0 or among the last P lengths.
// The jump steps to L0 + D*P, keeps D samples per slot and residue, and
// evaluates each polynomial at its last length up to W with Lagrange weights
// in GMP integers: the overflow test over all lengths and the exact total at
// W. The samples live in one fixed store; when they do not fit at once, the
// residues are done in batches, each stepping again from length 0.
#ifndef LEXCOUNT_ENGINE_JUMP_H_
#define LEXCOUNT_ENGINE_JUMP_H_

#include <gmp.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/slot_graph.h"
#include "engine/stepper.h"
#include "types.h"

namespace lexcount::engine {

// A GMP integer with a lifetime.
class TMpz {
 public:
  TMpz() { mpz_init(V_); }
  ~TMpz() { mpz_clear(V_); }
  TMpz(const TMpz&) = delete;
  TMpz& operator=(const TMpz&) = delete;
  mpz_ptr Get() { return V_; }
  mpz_srcptr Get() const { return V_; }

 private:
  mpz_t V_;
};

// Weights w_0..w_{n-1} with p(k) = sum w_i p(i) for every polynomial p of
// degree below n (interpolation at the points 0..n-1, evaluated at k).
class TLagrangeWeights {
 public:
  void Compute(int32_t points, uint64_t k);
  int32_t Points() const { return Points_; }
  mpz_srcptr Weight(int32_t i) const { return W_[static_cast<std::size_t>(i)].Get(); }

 private:
  int32_t Points_ = 0;
  std::array<TMpz, MaxSlots> W_;
};

// The one store of the jump's samples: SampleWords base-2^32 digits, static.
inline constexpr std::size_t SampleWords = std::size_t{1} << 19;  // 2 MiB
uint32_t* SampleStore();

// out = sum over i of Weight(i) * sample i, where sample i is the base-2^32
// number of `digits` digits at samples + i*digits.
void Interpolate(const TLagrangeWeights& weights, const uint32_t* samples, std::size_t digits,
                 mpz_ptr out);

void ImportDigits(const uint32_t* digits, std::size_t count, mpz_ptr out);

// Residues per pass of the jump for this graph and capacity, 0 if not even one
// residue's samples fit the store.
inline int64_t JumpBatch(const TSlotGraph& g, std::size_t digits) {
  const auto per_residue =
      static_cast<std::size_t>(g.SlotCount) * static_cast<std::size_t>(g.Depth) * digits;
  return static_cast<int64_t>(SampleWords / per_residue);
}

// Lengths stepped by the jump, in all its passes (see JumpBatch).
inline int64_t JumpCost(const TSlotGraph& g, int64_t batch) {
  return (g.Period + batch - 1) / batch * (g.SlotCount + int64_t{g.Depth} * g.Period);
}

// Preconditions: the graph is polynomial with a known period, Depth >= 1,
// JumpBatch > 0 and word_length > SlotCount + Depth*Period. Returns false if a
// count at some length up to word_length, or the total, reaches the capacity.
template <std::size_t Limbs>
bool JumpCount(const TSlotGraph& g, TStepper<Limbs>& stepper, int64_t word_length,
               TBigNumOf<Limbs>& total) {
  using TCap = TCapacity<Limbs>;
  constexpr std::size_t Digits = TCap::Digits;
  const int64_t n = g.SlotCount;
  const int64_t l0 = n;
  const int64_t p = g.Period;
  const int32_t d = g.Depth;
  const int64_t batch = JumpBatch(g, Digits);
  uint32_t* store = SampleStore();

  // The last length up to word_length in residue r is l0 + r + k*P with k =
  // k_w for r <= r_w and k_w - 1 above; both are at least d - 1.
  const int64_t k_w = (word_length - l0) / p;
  const int64_t r_w = (word_length - l0) % p;
  TLagrangeWeights at_k;
  TLagrangeWeights below_k;
  at_k.Compute(d, static_cast<uint64_t>(k_w));
  below_k.Compute(d, static_cast<uint64_t>(k_w - 1));

  TMpz capacity;
  ImportDigits(TCap::Raw.data(), Digits, capacity.Get());
  TMpz sum;
  TMpz value;
  for (int64_t r0 = 0; r0 < p; r0 += batch) {
    const int64_t r1 = std::min(p, r0 + batch);
    // cppcheck-suppress redundantAssignment ; a fresh constant in every pass
    const int64_t last = l0 + (r1 - 1) + int64_t{d - 1} * p;
    stepper.Reset();
    while (stepper.Length() < last) {
      if (!stepper.Step()) return false;
      const int64_t rel = stepper.Length() - l0;
      if (rel < 0) continue;
      const int64_t r = rel % p;
      const int64_t i = rel / p;
      if (r < r0 || r >= r1 || i >= d) continue;
      for (int64_t s = 0; s < n; ++s) {
        const auto& v = stepper.Value(static_cast<int32_t>(s));
        uint32_t* out = store + static_cast<std::size_t>((((r - r0) * n + s) * d + i)) * Digits;
        std::copy_n(v.begin(), Digits, out);
      }
    }
    for (int64_t r = r0; r < r1; ++r) {
      const TLagrangeWeights& w = r <= r_w ? at_k : below_k;
      for (int64_t s = 0; s < n; ++s) {
        const uint32_t* samples = store + static_cast<std::size_t>(((r - r0) * n + s) * d) * Digits;
        Interpolate(w, samples, Digits, value.Get());
        if (mpz_cmp(value.Get(), capacity.Get()) >= 0) return false;
        if (r == r_w && g.Counted[static_cast<std::size_t>(s)])
          mpz_add(sum.Get(), sum.Get(), value.Get());
      }
    }
  }
  if (mpz_cmp(sum.Get(), capacity.Get()) >= 0) return false;
  for (std::size_t l = 0; l < Limbs; ++l)
    total[l] = static_cast<int32_t>(
        mpz_fdiv_q_ui(sum.Get(), sum.Get(), static_cast<unsigned long>(BigBase)));
  return true;
}

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_JUMP_H_
