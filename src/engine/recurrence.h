// The recurrence: the exact total at a far word length in polynomial growth,
// when a bound proves that no count ever reaches the capacity.
//
// In polynomial growth every group of slots is a single slot or a simple cycle
// of weight-1 edges, so the slot matrix is block triangular with blocks [0]
// and cycle permutations; its characteristic polynomial is
// chi(x) = x^t * prod over cycle groups (x^c - 1), of degree SlotCount, and by
// Cayley-Hamilton Total(W) = sum_k r_k Total(k), where x^W mod chi = sum r_k x^k.
// The totals below SlotCount are stepped; x^W mod chi is taken modulo a few
// 62-bit primes and the result rebuilt by Chinese remaindering in GMP. The
// overflow test is a bound, A_v * C(W + Depth, Depth) per slot, where A_v
// counts the routes into v through the groups; when any bound reaches the
// capacity the answer is left undecided and the caller steps.
// docs/counting-engine.md (section 2.5) has the proofs.
#ifndef LEXCOUNT_ENGINE_RECURRENCE_H_
#define LEXCOUNT_ENGINE_RECURRENCE_H_

#include <gmp.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/jump.h"
#include "engine/slot_graph.h"
#include "engine/stepper.h"
#include "types.h"

namespace lexcount::engine {

enum class TRecurrenceResult { Fits, Undecided };

// Sets total_bound to a number above every total at lengths up to
// word_length and returns true when, for every slot, A_v * C(word_length +
// Depth, Depth) and the sum of those bounds over the counted slots are below
// the capacity (given as base-2^32 digits); false otherwise. The graph must be
// polynomial.
bool BoundBelowCapacity(const TSlotGraph& g, int64_t word_length, const uint32_t* capacity,
                        std::size_t capacity_digits, mpz_ptr total_bound);

// Total(word_length) from totals[k] = Total(k), k = 0..SlotCount-1, for a
// polynomial graph, given a number above the result. Returns false only if
// the rebuilt value is not below total_bound (which the proof excludes).
bool TotalFromRecurrence(const TSlotGraph& g, int64_t word_length, const TMpz* totals,
                         mpz_srcptr total_bound, mpz_ptr out);

// x^power mod chi(x), modulo prime (below 2^62): coef[0..SlotCount-1].
// Exposed for the tests.
void PowerModCharacteristic(const TSlotGraph& g, uint64_t power, uint64_t prime, uint64_t* coef);

// The exact total at word_length >= 1 when the bound proves that neither a
// count at any length up to word_length nor the total reaches the capacity;
// otherwise Undecided, and nothing is known. The graph must be polynomial.
template <std::size_t Limbs>
TRecurrenceResult RecurrenceCount(const TSlotGraph& g, TStepper<Limbs>& stepper,
                                  int64_t word_length, TBigNumOf<Limbs>& total) {
  using TCap = TCapacity<Limbs>;
  using TStep = TStepper<Limbs>;
  if (g.Exponential || word_length < 1) return TRecurrenceResult::Undecided;
  TMpz bound;
  if (!BoundBelowCapacity(g, word_length, TCap::Raw.data(), TCap::Digits, bound.Get()))
    return TRecurrenceResult::Undecided;
  // Below the bound, stepping cannot fail; a failure would only mean the
  // proof is wrong, and then stepping decides.
  static std::array<TMpz, MaxSlots> totals;
  typename TStep::TValue value{};
  stepper.Reset();
  const int64_t last = word_length < g.SlotCount ? word_length : g.SlotCount - 1;
  for (;;) {
    if (!stepper.Total(value)) return TRecurrenceResult::Undecided;
    ImportDigits(value.data(), value.size(),
                 totals[static_cast<std::size_t>(stepper.Length())].Get());
    if (stepper.Length() == last) break;
    if (!stepper.Step()) return TRecurrenceResult::Undecided;
  }
  TMpz sum;
  if (word_length == last) {
    mpz_set(sum.Get(), totals[static_cast<std::size_t>(last)].Get());
  } else if (!TotalFromRecurrence(g, word_length, totals.data(), bound.Get(), sum.Get())) {
    return TRecurrenceResult::Undecided;
  }
  for (std::size_t l = 0; l < Limbs; ++l)
    total[l] = static_cast<int32_t>(
        mpz_fdiv_q_ui(sum.Get(), sum.Get(), static_cast<unsigned long>(BigBase)));
  return TRecurrenceResult::Fits;
}

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_RECURRENCE_H_
