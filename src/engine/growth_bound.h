// A proven upper bound on every count of a polynomially growing slot graph,
// sharp in its leading term.
//
// In polynomial growth every group of slots is a single slot or a simple cycle
// of weight-1 edges. The bound is carried through the groups in topological
// order as a short list of terms per group. A term bounds part of the counts
// on an arithmetic progression of lengths (residue r modulo m; m = 0 is a
// single length): a *finite* term stands for walks that have met no cycle yet,
// which occur only below the slot count, and bounds the sum of their counts
// over all lengths; any other term bounds the counts pointwise by a
// polynomial sum_j a_j L^j / j! with non-negative coefficients, so the bound
// never decreases with L. A walk that goes once more around a cycle of length
// c is c longer, and on a progression of modulus m only every lcm(m, c)/c-th
// turn lands in it: passing a cycle adds (1/lcm(m, c)) * integral of the
// polynomial, and the progression becomes residue modulo gcd(m, c). For a
// chain of cycles c_1..c_q this keeps the true leading term
// g L^(q-1) / ((q-1)! c_1...c_q), g = gcd(c_i). docs/counting-engine.md,
// section 2.4, has the proof.
//
// Coefficients are long doubles (64-bit mantissa, exponent range past 10^4000);
// every operation adds or multiplies non-negative numbers, so rounding is
// relative, and the comparison with the capacity leaves a margin far wider
// than what rounding can accumulate. Degrees above MaxDegree are folded into
// MaxDegree using L <= the word length. All storage is fixed-size.
#ifndef LEXCOUNT_ENGINE_GROWTH_BOUND_H_
#define LEXCOUNT_ENGINE_GROWTH_BOUND_H_

#include <array>
#include <cstdint>

#include "engine/slot_graph.h"
#include "engine/table.h"

namespace lexcount::engine {

class TGrowthBound {
 public:
  static constexpr int MaxDegree = 16;
  static constexpr int MaxTerms = 4;

  // Plain values (made with {} where they start at zero), so that the table
  // of a group's terms needs no clearing: the terms in use are written before
  // they are read.
  struct TTerm {
    bool Finite;
    int64_t Residue;
    int64_t Modulus;  // 0: the single length Residue
    int Degree;
    std::array<long double, MaxDegree + 1> Coef;  // finite: Coef[0] is the sum
  };
  struct TTerms {
    int Count;
    std::array<TTerm, MaxTerms> Term;
  };

  // For graphs of up to `slots` slots.
  explicit TGrowthBound(int32_t slots = MaxSlots) : Terms_(static_cast<std::size_t>(slots)) {}

  // Bounds for lengths up to word_length. The graph must be polynomial.
  void Compute(const TSlotGraph& graph, int64_t word_length);
  // Whether the last Compute folded a degree above MaxDegree: only then does
  // the bound at a length depend on the word length it was computed for, and
  // computing it for that length as the word length makes it smaller.
  bool Folded() const { return Folded_; }

  // An upper bound on the count of `slot` at every length up to `length`
  // (length <= the word length given to Compute).
  long double SlotBound(int32_t slot, int64_t length) const;
  // The largest SlotBound over all slots.
  long double MaxSlotBound(int64_t length) const;
  // An upper bound on the total (counted slots) at `length`.
  long double TotalBound(int64_t length) const;

  // Whether a bound is proven below a value (false for infinity or NaN),
  // leaving a relative margin of 2^-40 against rounding.
  static bool Below(long double bound, long double value);

 private:
  static void Add(TTerms& list, const TTerm& term);
  static void Collapse(TTerms& list);
  void PassCycle(TTerm& term, int64_t length);
  static long double Value(const TTerm& term, int64_t length);
  long double GroupBound(int32_t group, int64_t length) const;

  const TSlotGraph* Graph_ = nullptr;
  int64_t WordLength_ = 0;
  bool Folded_ = false;
  // Per group: what enters it until the group is reached in topological order,
  // then its own counts (a cycle's with residues relative to its slot 0).
  TTable<TTerms> Terms_;
  std::array<int32_t, MaxSlots>
      Position_{};  // slot -> its place in its cycle (0 for a single slot)
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_GROWTH_BOUND_H_
