// The growth bound; see growth_bound.h.
#include "engine/growth_bound.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace lexcount::engine {
namespace {

int64_t Reduce(int64_t residue, int64_t modulus) {
  if (modulus == 0) return residue;
  const int64_t r = residue % modulus;
  return r < 0 ? r + modulus : r;
}

}  // namespace

void TGrowthBound::Add(TTerms& list, const TTerm& term) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < list.Count; ++i) {
      TTerm& t = list.Term[Index(i)];
      if (t.Finite != term.Finite || t.Modulus != term.Modulus || t.Residue != term.Residue)
        continue;
      for (int j = 0; j <= term.Degree; ++j) t.Coef[Index(j)] += term.Coef[Index(j)];
      t.Degree = std::max(t.Degree, term.Degree);
      return;
    }
    if (list.Count < MaxTerms) {
      list.Term[Index(list.Count++)] = term;
      return;
    }
    Collapse(list);
  }
}

// Replaces the terms by at most two: one finite, one pointwise. Finite sums
// add. Pointwise terms on residues that differ modulo the gcd of their moduli
// never meet at one length, so only terms of one residue class add up there:
// the coefficient-wise largest class sum bounds them all.
void TGrowthBound::Collapse(TTerms& list) {
  TTerm finite{};
  finite.Finite = true;
  bool any_finite = false;
  int64_t mu = 0;
  for (int i = 0; i < list.Count; ++i) {
    const TTerm& t = list.Term[Index(i)];
    if (t.Finite) {
      if (!any_finite) finite.Residue = t.Residue;
      finite.Modulus = std::gcd(std::gcd(finite.Modulus, t.Modulus), t.Residue - finite.Residue);
      finite.Coef[0] += t.Coef[0];
      any_finite = true;
    } else {
      mu = std::gcd(mu, t.Modulus);
    }
  }
  TTerm pointwise{};
  bool any_pointwise = false;
  std::array<bool, MaxTerms> done{};
  for (int i = 0; i < list.Count; ++i) {
    const TTerm& first = list.Term[Index(i)];
    if (first.Finite || done[Index(i)]) continue;
    TTerm sum = first;
    for (int k = i + 1; k < list.Count; ++k) {
      const TTerm& t = list.Term[Index(k)];
      if (t.Finite || done[Index(k)] || Reduce(t.Residue - first.Residue, mu) != 0) continue;
      done[Index(k)] = true;
      for (int j = 0; j <= t.Degree; ++j) sum.Coef[Index(j)] += t.Coef[Index(j)];
      sum.Degree = std::max(sum.Degree, t.Degree);
    }
    if (!any_pointwise) {
      pointwise.Residue = first.Residue;
      pointwise.Modulus = mu;
    }
    pointwise.Modulus = std::gcd(pointwise.Modulus, first.Residue - pointwise.Residue);
    for (int j = 0; j <= sum.Degree; ++j)
      pointwise.Coef[Index(j)] = std::max(pointwise.Coef[Index(j)], sum.Coef[Index(j)]);
    pointwise.Degree = std::max(pointwise.Degree, sum.Degree);
    any_pointwise = true;
  }
  list.Count = 0;
  if (any_finite) list.Term[Index(list.Count++)] = finite;
  if (any_pointwise) {
    pointwise.Residue = Reduce(pointwise.Residue, pointwise.Modulus);
    list.Term[Index(list.Count++)] = pointwise;
  }
}

// What a cycle of `length` slots makes of a term that enters it, relative to
// its slot 0. A finite term's walks each go on around the cycle once per
// turn, at most one of them per length at each slot: its sum bounds every
// count. A pointwise term adds up along the turns that land on its
// progression, one every lcm(m, c) lengths.
void TGrowthBound::PassCycle(TTerm& term, int64_t length) {
  const int64_t g = std::gcd(term.Modulus, length);
  if (term.Finite) {
    term.Finite = false;
    term.Degree = 0;
  } else if (term.Modulus != 0) {
    const int64_t lcm = term.Modulus / g * length;  // exact: g divides the modulus
    const auto step = static_cast<long double>(lcm);
    long double top = term.Coef[Index(term.Degree)] / step;
    for (int j = term.Degree; j > 0; --j) term.Coef[Index(j)] += term.Coef[Index(j - 1)] / step;
    if (term.Degree < MaxDegree) {
      term.Coef[Index(++term.Degree)] = top;
    } else {
      // a L^(K+1)/(K+1)! <= a (W/(K+1)) L^K/K! for L <= W.
      Folded_ = true;
      term.Coef[Index(MaxDegree)] +=
          top * static_cast<long double>(WordLength_) / static_cast<long double>(MaxDegree + 1);
    }
  }
  term.Residue = Reduce(term.Residue, g);
  term.Modulus = g;
}

void TGrowthBound::Compute(const TSlotGraph& graph, int64_t word_length) {
  const TSlotGraph& g = graph;
  Graph_ = &graph;
  WordLength_ = word_length;
  Folded_ = false;
  const auto n = Index(g.SlotCount);
  for (int32_t c = 0; c < g.GroupCount; ++c) Terms_[Index(c)].Count = 0;

  // Each cycle slot's place: 0 at the group's first slot, then along the
  // internal edges.
  Position_.fill(0);
  for (std::size_t k = 0; k < n; ++k) {
    const auto s0 = Index(g.ByGroup[k]);
    const auto group = g.Group[s0];
    if (k > 0 && g.Group[Index(g.ByGroup[k - 1])] == group) continue;
    const int32_t len = g.CycleLength[Index(group)];
    auto s = s0;
    for (int32_t pos = 0; pos < len; ++pos) {
      Position_[s] = pos;
      for (int32_t e = g.EdgeBegin[s]; e < g.EdgeBegin[s + 1]; ++e) {
        const auto t = Index(g.EdgeTarget[Index(e)]);
        if (g.Group[t] == group) {
          s = t;
          break;
        }
      }
    }
  }

  TTerm start{};
  start.Finite = true;
  start.Residue = -Position_[0];
  start.Coef[0] = 1;
  Add(Terms_[Index(g.Group[0])], start);

  ForEachGroup(g, [&](std::size_t group, std::size_t begin, std::size_t end) {
    TTerms& own = Terms_[group];
    const int32_t len = g.CycleLength[group];
    if (len > 0)
      for (int i = 0; i < own.Count; ++i) PassCycle(own.Term[Index(i)], len);
    // Groups are numbered topologically: every edge leaving this group goes to
    // one not reached yet. A count reaches the next slot one length later.
    for (std::size_t i = begin; i < end; ++i) {
      const auto s = Index(g.ByGroup[i]);
      for (int32_t e = g.EdgeBegin[s]; e < g.EdgeBegin[s + 1]; ++e) {
        const auto t = Index(g.EdgeTarget[Index(e)]);
        if (Index(g.Group[t]) == group) continue;
        const auto weight = static_cast<long double>(g.EdgeWeight[Index(e)]);
        for (int j = 0; j < own.Count; ++j) {
          TTerm moved = own.Term[Index(j)];
          moved.Residue = Reduce(moved.Residue + Position_[s] + 1 - Position_[t], moved.Modulus);
          for (int d = 0; d <= moved.Degree; ++d) moved.Coef[Index(d)] *= weight;
          Add(Terms_[Index(g.Group[t])], moved);
        }
      }
    }
  });
}

long double TGrowthBound::Value(const TTerm& term, int64_t length) {
  if (term.Finite) return term.Coef[0];
  const auto l = static_cast<long double>(length);
  long double power = 1;  // l^j / j!
  long double sum = term.Coef[0];
  for (int j = 1; j <= term.Degree; ++j) {
    power = power * l / static_cast<long double>(j);
    sum += term.Coef[Index(j)] * power;
  }
  return sum;
}

long double TGrowthBound::GroupBound(int32_t group, int64_t length) const {
  const TTerms& list = Terms_[Index(group)];
  long double sum = 0;
  for (int i = 0; i < list.Count; ++i) sum += Value(list.Term[Index(i)], length);
  return sum;
}

long double TGrowthBound::SlotBound(int32_t slot, int64_t length) const {
  return GroupBound(Graph_->Group[Index(slot)], length);
}

long double TGrowthBound::MaxSlotBound(int64_t length) const {
  long double best = 0;
  for (int32_t c = 0; c < Graph_->GroupCount; ++c) best = std::max(best, GroupBound(c, length));
  return best;
}

long double TGrowthBound::TotalBound(int64_t length) const {
  const TSlotGraph& g = *Graph_;
  // Counted slots per group, and for a cycle per residue of their places: a
  // term on residue r modulo m reaches, at one length, only the slots whose
  // places agree modulo m.
  long double sum = 0;
  std::array<int32_t, MaxSlots> per_residue{};
  for (int32_t c = 0; c < g.GroupCount; ++c) {
    const TTerms& list = Terms_[Index(c)];
    for (int i = 0; i < list.Count; ++i) {
      const TTerm& t = list.Term[Index(i)];
      const int64_t m = g.CycleLength[Index(c)] > 0 && !t.Finite ? t.Modulus : 1;
      std::fill_n(per_residue.begin(), m, 0);
      int32_t most = 0;
      for (int32_t s = 0; s < g.SlotCount; ++s) {
        if (g.Group[Index(s)] != c || !g.Counted[Index(s)]) continue;
        most = std::max(most, ++per_residue[Index(Reduce(Position_[Index(s)], m))]);
      }
      if (most > 0) sum += static_cast<long double>(most) * Value(t, length);
    }
  }
  return sum;
}

bool TGrowthBound::Below(long double bound, long double value) {
  constexpr long double Margin = 1.0L / 1099511627776.0L;  // 2^-40
  return bound * (1 + Margin) < value * (1 - Margin);
}

}  // namespace lexcount::engine
