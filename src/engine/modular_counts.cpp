// Counts modulo primes at far lengths; see modular_counts.h.
#include "engine/modular_counts.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/polynomial_mod.h"
#include "engine/table.h"

namespace lexcount::engine {
namespace {

// First-cycle classes worked through at once: two rows of counts each per
// prime, and one backward pass per batch.
constexpr std::size_t ClassBatch = 8;
constexpr std::size_t MaxTerms = MaxSlots + 1;  // coefficients of chi
// Multiplying a power by x takes n steps, a product modulo chi some hundred
// times that at the most slots: a power this many lengths on is made by x.
constexpr int64_t TimesXSteps = 64;

// The working rows of one prime, in its part of the work table (see TWork);
// each is written before it is read.
struct TScratch {
  uint64_t* Chi;      // chi, monic of degree n
  uint64_t* Inverse;  // 1 / (chi reversed), to n terms
  uint64_t* First;    // x^(first length) mod chi
  uint64_t* Last;     // x^length mod chi
  uint64_t* Wide;     // 2 (n + 1) terms
  uint64_t* Quotient;
  uint64_t* Count;
  uint64_t* Next;
  uint64_t* Before;  // walks that have met no cycle yet
  uint64_t* BeforeNext;
  TWide* Sum;
  mp_limb_t* PackA;  // 2 (n + 1) limbs: each coefficient in two
  mp_limb_t* PackB;
  mp_limb_t* PackOut;  // 4 (n + 1)
};
static_assert(sizeof(mp_limb_t) == sizeof(uint64_t) && sizeof(TWide) == 2 * sizeof(uint64_t));

}  // namespace

// What the primes of one run work in, sized for graphs of up to `slots` slots
// and `edges` edges: the in-edges that every prime shares, and per prime its
// rows and its residues of every slot at the length, of the window slot at
// the lengths below the slot count, and at one chunk of the window. Every
// row takes an even number of words, so that the 128-bit sums lie on 16
// bytes.
struct TModularCounts::TWork {
  TWork(std::size_t slots, std::size_t edges)
      : InBegin(slots + 1),
        InSource(edges),
        InWeight(edges),
        Words(std::size_t{MaxPrimes} * WordsPerPrime(slots)) {
    const std::size_t terms = Even(slots + 1);
    const std::size_t counts = Even(slots);
    uint64_t* next = Words.Data();
    const auto take = [&next](std::size_t words) { return std::exchange(next, next + words); };
    for (std::size_t i = 0; i < std::size_t{MaxPrimes}; ++i) {
      TScratch& w = Scratch[i];
      w.Chi = take(terms);
      w.Inverse = take(terms);
      w.First = take(terms);
      w.Last = take(terms);
      w.Wide = take(2 * terms);
      w.Quotient = take(terms);
      w.Count = take(counts);
      w.Next = take(counts);
      w.Before = take(counts);
      w.BeforeNext = take(counts);
      w.Sum = reinterpret_cast<TWide*>(take(2 * counts));
      w.PackA = take(2 * terms);
      w.PackB = take(2 * terms);
      w.PackOut = take(4 * terms);
      SlotAt[i] = take(counts);
      History[i] = take(counts);
      WindowAt[i] = take(static_cast<std::size_t>(WindowChunk));
      ClassCounts[i] = take(ClassBatch * counts);
      ClassHistory[i] = take(ClassBatch * counts);
      ClassAt[i] = take(counts);
      Power[i] = take(terms);
      Stride[i] = take(terms);
      Offset[i] = ClassAt[i];
      for (std::size_t j = 0; j < std::size_t{LengthBatch}; ++j) {
        Weights[i][j] = ClassHistory[i] + j * counts;
        Firsts[i][j] = ClassHistory[i] + (LengthBatch + j) * counts;
      }
    }
  }
  // A batch of lengths' sums, powers and first powers (n terms each) fit a
  // batch of classes' rows.
  static_assert(2 * std::size_t{LengthBatch} <= ClassBatch);
  static std::size_t Even(std::size_t words) { return (words + 1) / 2 * 2; }
  static std::size_t WordsPerPrime(std::size_t slots) {
    return 17 * Even(slots + 1) + (9 + 2 * ClassBatch) * Even(slots) +
           static_cast<std::size_t>(WindowChunk);
  }

  TTable<int32_t> InBegin;
  TTable<int16_t> InSource;
  TTable<uint8_t> InWeight;
  TTable<uint64_t> Words;
  std::array<TScratch, MaxPrimes> Scratch;
  std::array<uint64_t*, MaxPrimes> SlotAt;
  std::array<uint64_t*, MaxPrimes> History;
  std::array<uint64_t*, MaxPrimes> WindowAt;
  // For a batch of first-cycle classes: every slot's count at the classes'
  // start, and n dead-state counts from there, per class; and every class's
  // values.
  std::array<uint64_t*, MaxPrimes> ClassCounts;
  std::array<uint64_t*, MaxPrimes> ClassHistory;
  std::array<uint64_t*, MaxPrimes> ClassAt;
  // For RunLengths: the chain's powers of x at the last length and for the
  // stride between lengths; in the first-cycle classes' rows, which only a
  // batch of one length asks for, after which no window comes: the power at
  // the first length of a window that does not start right after the length
  // before (in the classes' values), and per length of a batch its power,
  // which the counts at the length then replace, and its window's first
  // power (in their histories), and the counts' sums, slot by slot (in their
  // counts).
  std::array<uint64_t*, MaxPrimes> Power;
  std::array<uint64_t*, MaxPrimes> Stride;
  std::array<uint64_t*, MaxPrimes> Offset;
  std::array<std::array<uint64_t*, LengthBatch>, MaxPrimes> Weights;
  std::array<std::array<uint64_t*, LengthBatch>, MaxPrimes> Firsts;
};

namespace {

// x^e mod chi into r. The reduction's product lies on this thread's stack, two
// rows of n + 1 terms (PrimeWorkerStack), not in the prime's rows.
void PowerOfChi(TScratch& w, const TField& f, std::size_t n, uint64_t e, uint64_t* r) {
  std::array<uint64_t, 2 * MaxTerms> product{};
  const TPackRows pack{w.PackA, w.PackB, w.PackOut};
  PowerOfX({w.Chi, w.Inverse, n, pack, w.Wide, w.Quotient, product.data()}, f, e, r);
}

// a = a * b mod chi, and a = a^2 mod chi (b == a), on the same rows.
void MultiplyChi(TScratch& w, const TField& f, std::size_t n, uint64_t* a, const uint64_t* b) {
  std::array<uint64_t, 2 * MaxTerms> product{};
  const TPackRows pack{w.PackA, w.PackB, w.PackOut};
  const TReduction q{w.Chi, w.Inverse, n, pack, w.Wide, w.Quotient, product.data()};
  if (a == b) {
    Square(q, f, a);
  } else {
    MultiplyMod(q, f, a, b, a);
  }
}

// chi = x^t * prod (x^c - 1), one factor at a time from the top; its
// reversal is prod (1 - x^c), whose inverse series is prod (1 + x^c + x^2c +
// ...): running sums with stride c, O(n) a factor, where the recurrence of
// growing_counts.cpp, of no known shape, needs the general series.
void BuildChi(const TSlotGraph& g, const TField& f, TScratch& w) {
  const auto n = Index(g.SlotCount);
  std::fill_n(w.Chi, n + 1, 0);
  std::fill_n(w.Inverse, n + 1, 0);
  w.Chi[0] = 1;
  w.Inverse[0] = 1;
  std::size_t degree = 0;
  std::size_t trivial = 0;
  for (int32_t c = 0; c < g.GroupCount; ++c) {
    const auto len = Index(g.CycleLength[Index(c)]);
    if (len == 0) {
      ++trivial;
      continue;
    }
    for (std::size_t k = degree + len + 1; k-- > 0;) {
      const uint64_t up = k >= len ? w.Chi[k - len] : 0;
      const uint64_t down = k <= degree ? w.Chi[k] : 0;
      w.Chi[k] = f.Sub(up, down);
    }
    degree += len;
    for (std::size_t k = len; k < n; ++k) w.Inverse[k] = f.Add(w.Inverse[k], w.Inverse[k - len]);
  }
  for (std::size_t k = degree + trivial + 1; k-- > 0;)
    w.Chi[k] = k >= trivial ? w.Chi[k - trivial] : 0;
}

// One length modulo p along edges listed by slot: next[s] is the sum over
// the edges of s of weight times count at the other end. Along the in-edges
// this steps the counts forward; along the out-edges it steps a row e^T M^m
// backward. At most MaxEdges products of a weight below 2^8 and a residue
// below 2^58 per slot, in 128 bits.
void StepAlong(const int32_t* begin, const int16_t* other, const uint8_t* weight, std::size_t n,
               const TField& f, const uint64_t* count, uint64_t* next) {
  for (std::size_t s = 0; s < n; ++s) {
    TWide sum = 0;
    for (auto e = Index(begin[s]); e < Index(begin[s + 1]); ++e)
      sum += TWide{weight[e]} * count[Index(other[e])];
    next[s] = f.Reduce(sum);
  }
}

}  // namespace

TModularCounts::TModularCounts(int32_t slots, int32_t edges)
    : Work_(std::make_unique<TWork>(Index(slots), Index(edges))) {}
TModularCounts::~TModularCounts() = default;

void TModularCounts::Run(const TSlotGraph& graph, int64_t length, int32_t window_slot,
                         int64_t window, int primes) {
  const TSlotGraph& g = graph;
  Graph_ = &graph;
  Length_ = length;
  WindowSlot_ = window_slot;
  Window_ = window_slot < 0 ? 0 : window;

  Basis_.Choose(primes);

  BuildInEdges(g, Work_->InBegin.Data(), Work_->InSource.Data(), Work_->InWeight.Data());
  ForEachPrime<MaxPrimes, MaxPrimes>(g, primes, [this](int i, int) { RunPrime(i); });
}

void TModularCounts::RunPrime(int index) {
  const TSlotGraph& g = *Graph_;
  const auto i = Index(index);
  const TField f(Basis_.P(i));
  TScratch& w = Work_->Scratch[i];
  const auto n = Index(g.SlotCount);
  BuildChi(g, f, w);
  const int64_t first = Length_ - (Window_ > 0 ? Window_ - 1 : 0);
  PowerOfChi(w, f, n, static_cast<uint64_t>(first), w.First);
  std::copy_n(w.First, n, w.Last);
  for (int64_t l = first; l < Length_; ++l) TimesX(w.Chi, n, f, w.Last);
  const uint64_t* weights = w.Last;
  uint64_t* results = Work_->SlotAt[i];
  WeightedCounts(index, &weights, 1, w.Sum, &results);
}

// The counts at lengths 0..n-1, weighted as they pass by each of `count`
// rows x^length mod chi into results[j] (which may be weights[j]: written
// once every weight is read): at most 1001 products per slot and length,
// inside 128 bits (sums[s * count + j]); the window slot's are kept.
void TModularCounts::WeightedCounts(int index, const uint64_t* const* weights, int count,
                                    TWide* sums, uint64_t* const* results) {
  const TSlotGraph& g = *Graph_;
  const auto i = Index(index);
  const TField f(Basis_.P(i));
  const TWork& in = *Work_;
  TScratch& w = Work_->Scratch[i];
  const auto n = Index(g.SlotCount);
  const auto lengths = Index(count);
  std::fill_n(sums, n * lengths, 0);
  std::fill_n(w.Count, n, 0);
  w.Count[0] = 1;
  std::array<uint64_t, LengthBatch> r{};
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t j = 0; j < lengths; ++j) r[j] = weights[j][k];
    for (std::size_t s = 0; s < n; ++s)
      // cppcheck-suppress constStatement
      for (std::size_t j = 0; j < lengths; ++j) sums[s * lengths + j] += TWide{r[j]} * w.Count[s];
    if (WindowSlot_ >= 0) Work_->History[i][k] = w.Count[Index(WindowSlot_)];
    if (k + 1 == n) break;
    StepAlong(in.InBegin.Data(), in.InSource.Data(), in.InWeight.Data(), n, f, w.Count, w.Next);
    std::swap(w.Count, w.Next);
  }
  for (std::size_t s = 0; s < n; ++s)
    for (std::size_t j = 0; j < lengths; ++j) results[j][s] = f.Reduce(sums[s * lengths + j]);
}

void TModularCounts::RunLengths(const TSlotGraph& graph, const TLength* lengths, int count,
                                int32_t window_slot, int primes, bool more) {
  Graph_ = &graph;
  WindowSlot_ = window_slot;
  std::copy_n(lengths, count, Lengths_.begin());
  LengthCount_ = count;
  if (!more) {
    Basis_.Choose(primes);
    PowerAt_.fill(-1);
    OffsetAt_.fill(-1);
    StrideOf_.fill(0);
  }
  BuildInEdges(graph, Work_->InBegin.Data(), Work_->InSource.Data(), Work_->InWeight.Data());
  ForEachPrime<MaxPrimes, MaxPrimes>(graph, Basis_.Count(),
                                     [this](int i, int) { LengthsPrime(i); });
  Select(0);
}

// Each length's power from the last one's: x^L = x^(L') * x^(L - L'), where
// the stride L - L' is the last stride again, or its double (one squaring),
// except where the lengths' steps change (then by squarings). A window's
// first power is x times the last length's power when the window starts right
// after it; otherwise a chain of its own, whose steps are those of the
// lengths once it has started; and a length a few past its window's first
// is that power times x as often.
void TModularCounts::LengthsPrime(int index) {
  const TSlotGraph& g = *Graph_;
  const auto i = Index(index);
  const TField f(Basis_.P(i));
  TWork& work = *Work_;
  TScratch& w = work.Scratch[i];
  const auto n = Index(g.SlotCount);
  BuildChi(g, f, w);
  int64_t& power_at = PowerAt_[i];
  int64_t& offset_at = OffsetAt_[i];
  int64_t& stride = StrideOf_[i];
  // A length alone takes the rows of a run at one length.
  const bool alone = LengthCount_ == 1;
  std::array<uint64_t*, LengthBatch> weights = work.Weights[i];
  if (alone) weights[0] = w.Last;
  // r = r * x^(to - at) mod chi, or x^to mod chi where r holds no power yet;
  // a step that is not the stride is made in the row of the walks before
  // any cycle, which only FirstCycleClasses uses.
  const auto advance = [&](uint64_t* r, int64_t at, int64_t to) {
    const int64_t step = to - at;
    if (at < 0 || step < 0) {
      PowerOfChi(w, f, n, static_cast<uint64_t>(to), r);
    } else if (step == stride) {
      MultiplyChi(w, f, n, r, work.Stride[i]);
    } else if (step > 0) {
      PowerOfChi(w, f, n, static_cast<uint64_t>(step), w.Before);
      MultiplyChi(w, f, n, r, w.Before);
    }
  };
  for (std::size_t j = 0; j < Index(LengthCount_); ++j) {
    const int64_t length = Lengths_[j].Length;
    const int64_t step = length - power_at;
    if (power_at >= 0 && step != stride) {
      if (stride > 0 && step == 2 * stride) {
        MultiplyChi(w, f, n, work.Stride[i], work.Stride[i]);
      } else {
        PowerOfChi(w, f, n, static_cast<uint64_t>(step), work.Stride[i]);
      }
      stride = step;
    }
    const int64_t window = WindowSlot_ < 0 ? 0 : Lengths_[j].Window;
    uint64_t* first = work.Firsts[i][j];
    if (window > 0) {
      if (power_at >= 0 && length - window == power_at) {
        std::copy_n(work.Power[i], n, first);
        TimesX(w.Chi, n, f, first);
      } else {
        advance(work.Offset[i], offset_at, length - window + 1);
        offset_at = length - window + 1;
        std::copy_n(work.Offset[i], n, first);
      }
    }
    if (window > 0 && window <= TimesXSteps) {
      std::copy_n(first, n, work.Power[i]);
      for (int64_t k = 1; k < window; ++k) TimesX(w.Chi, n, f, work.Power[i]);
    } else {
      advance(work.Power[i], power_at, length);
    }
    power_at = length;
    std::copy_n(work.Power[i], n, weights[j]);
  }
  WeightedCounts(index, weights.data(), LengthCount_,
                 alone ? w.Sum : reinterpret_cast<TWide*>(work.ClassCounts[i]), weights.data());
}

void TModularCounts::Select(int j) {
  const auto k = Index(j);
  Length_ = Lengths_[k].Length;
  Window_ = WindowSlot_ < 0 ? 0 : Lengths_[k].Window;
  const auto n = Index(Graph_->SlotCount);
  for (std::size_t i = 0; i < Index(Basis_.Count()); ++i) {
    std::copy_n(LengthCount_ == 1 ? Work_->Scratch[i].Last : Work_->Weights[i][k], n,
                Work_->SlotAt[i]);
    if (Window_ > 0) std::copy_n(Work_->Firsts[i][k], n, Work_->Scratch[i].First);
  }
}

// The window slot at the next `lengths` lengths: x^l mod chi, from the first
// length on, dotted with its counts below n.
void TModularCounts::WindowChunkPrime(int index, int64_t lengths) {
  const auto i = Index(index);
  const TField f(Basis_.P(i));
  TScratch& w = Work_->Scratch[i];
  const auto n = Index(Graph_->SlotCount);
  for (int64_t l = 0; l < lengths; ++l) {
    Work_->WindowAt[i][Index(l)] = Dot(w.First, Work_->History[i], n, f);
    TimesX(w.Chi, n, f, w.First);
  }
}

bool TModularCounts::WindowReaches(const TDigits& bound) {
  for (int64_t done = 0; done < Window_; done += WindowChunk) {
    const int64_t lengths = std::min(WindowChunk, Window_ - done);
    ForEachPrime<MaxPrimes, MaxPrimes>(*Graph_, Basis_.Count(),
                                       [&](int i, int) { WindowChunkPrime(i, lengths); });
    for (int64_t l = 0; l < lengths; ++l) {
      std::array<uint64_t, MaxPrimes> r{};
      for (int p = 0; p < Basis_.Count(); ++p) r[Index(p)] = Work_->WindowAt[Index(p)][Index(l)];
      if (!Less(Basis_.Garner(r), bound)) return true;
    }
  }
  return false;
}

// The first-cycle classes. A walk of length L >= n into the dead state visits
// L + 1 > n positions, so it meets a cycle; before its first cycle it passes
// only single slots reached from the start with no cycle before them (Before_),
// and it enters that cycle by an edge from one of them, by the length b
// (ClassStart_) one past the longest walk through them, at most n. Stepping two
// layers, the walks that have met no cycle and those whose first cycle has
// length c, gives the class's counts y_c at b; from there on the class is M^m
// applied to them, and Cayley-Hamilton gives it at any length from its
// dead-state counts at b..b+n-1, e_dead^T M^m y_c for m < n.
int32_t TModularCounts::FirstCycleClasses() {
  const TSlotGraph& g = *Graph_;
  const auto n = Index(g.SlotCount);
  const auto cycle = [&](std::size_t s) { return g.CycleLength[Index(g.Group[s])]; };
  std::fill_n(Before_.begin(), n, false);
  Classes_ = 0;
  std::array<bool, MaxSlots + 1> seen{};
  // Groups are numbered topologically, and so are the single slots among them.
  std::array<bool, MaxSlots> reached{};
  std::array<int64_t, MaxSlots> depth{};  // the longest walk to a slot before any cycle
  reached[0] = true;
  ClassStart_ = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto s = Index(g.ByGroup[k]);
    if (!reached[s]) continue;
    if (cycle(s) > 0) {
      if (!seen[Index(cycle(s))]) {
        seen[Index(cycle(s))] = true;
        ClassLength_[Classes_++] = cycle(s);
      }
      continue;
    }
    Before_[s] = true;
    for (int32_t e = g.EdgeBegin[s]; e < g.EdgeBegin[s + 1]; ++e) {
      const auto t = Index(g.EdgeTarget[Index(e)]);
      reached[t] = true;
      depth[t] = std::max(depth[t], depth[s] + 1);
    }
    ClassStart_ = std::max(ClassStart_, depth[s] + 1);
  }
  if (Classes_ == 0) return 0;
  // Each distinct cycle length has a cycle of as many slots: the values of
  // all classes are at most n.
  int32_t values = 0;
  for (std::size_t k = 0; k < Classes_; ++k) {
    ClassBegin_[k] = values;
    values += ClassLength_[k];
  }
  const std::size_t batch = std::min(Classes_, ClassBatch);
  for (std::size_t p = 0; p < Index(Basis_.Count()); ++p) {
    std::fill_n(Work_->ClassCounts[p], batch * n, 0);
    std::fill_n(Work_->ClassHistory[p], batch * n, 0);
    std::fill_n(Work_->ClassAt[p], Index(values), 0);
  }
  ForEachPrime<MaxPrimes, MaxPrimes>(*Graph_, Basis_.Count(),
                                     [this](int i, int) { ClassesPrime(i); });
  return static_cast<int32_t>(Classes_);
}

void TModularCounts::ClassesPrime(int index) {
  const TSlotGraph& g = *Graph_;
  const auto i = Index(index);
  const TField f(Basis_.P(i));
  const TWork& in = *Work_;
  TScratch& w = Work_->Scratch[i];
  const auto n = Index(g.SlotCount);
  const auto dead = Index(WindowSlot_);
  const auto cycle = [&](std::size_t s) { return g.CycleLength[Index(g.Group[s])]; };
  const auto b = Index(ClassStart_);
  const std::size_t classes = Classes_;
  const int32_t longest = *std::max_element(ClassLength_.begin(), ClassLength_.begin() + classes);
  // x^(L - b) mod chi at the first of the last `longest` lengths L up to
  // Length_; each batch of classes steps a copy of it on from there.
  const int64_t from = Length_ - longest + 1;
  PowerOfChi(w, f, n, static_cast<uint64_t>(from - ClassStart_), w.Last);
  for (std::size_t batch = 0; batch < classes; batch += ClassBatch) {
    const std::size_t end = std::min(classes, batch + ClassBatch);
    // Each class's counts y_c at b: b lengths of the two layers. Each sum: at
    // most 2 MaxEdges products below 2^63.
    for (std::size_t k = batch; k < end; ++k) {
      const int32_t c = ClassLength_[k];
      std::fill_n(w.Before, n, 0);
      std::fill_n(w.Count, n, 0);
      // The start is itself on a cycle or before every cycle.
      if (Before_[0]) {
        w.Before[0] = 1;
      } else if (cycle(0) == c) {
        w.Count[0] = 1;
      }
      for (std::size_t l = 1; l <= b; ++l) {
        for (std::size_t t = 0; t < n; ++t) {
          TWide sum = 0;
          TWide before = 0;
          const bool enters = cycle(t) == c;
          for (auto e = Index(in.InBegin[t]); e < Index(in.InBegin[t + 1]); ++e) {
            const auto s = Index(in.InSource[e]);
            sum += TWide{in.InWeight[e]} * w.Count[s];
            if (Before_[s]) {
              if (Before_[t]) before += TWide{in.InWeight[e]} * w.Before[s];
              if (enters) sum += TWide{in.InWeight[e]} * w.Before[s];
            }
          }
          w.Next[t] = f.Reduce(sum);
          w.BeforeNext[t] = f.Reduce(before);
        }
        std::swap(w.Count, w.Next);
        std::swap(w.Before, w.BeforeNext);
      }
      std::copy_n(w.Count, n, &Work_->ClassCounts[i][(k - batch) * n]);
    }
    // The class's dead-state counts at b + m are e_dead^T M^m y_c: the row
    // e_dead^T M^m, stepped backwards along the edges out of each slot, dotted
    // with each class's counts (at most 1001 products below 2^116).
    std::fill_n(w.Count, n, 0);
    w.Count[dead] = 1;
    for (std::size_t m = 0; m < n; ++m) {
      for (std::size_t k = batch; k < end; ++k)
        Work_->ClassHistory[i][(k - batch) * n + m] =
            Dot(w.Count, &Work_->ClassCounts[i][(k - batch) * n], n, f);
      if (m + 1 == n) break;
      StepAlong(g.EdgeBegin.data(), g.EdgeTarget.data(), g.EdgeWeight.data(), n, f, w.Count,
                w.Next);
      std::swap(w.Count, w.Next);
    }
    // The values at the class's last c lengths up to Length_.
    std::copy_n(w.Last, n, w.First);
    for (int64_t l = from; l <= Length_; ++l) {
      for (std::size_t k = batch; k < end; ++k) {
        const int32_t c = ClassLength_[k];
        if (l <= Length_ - c) continue;
        Work_->ClassAt[i][Index(ClassBegin_[k] + (l - (Length_ - c + 1)))] =
            Dot(w.First, &Work_->ClassHistory[i][(k - batch) * n], n, f);
      }
      TimesX(w.Chi, n, f, w.First);
    }
  }
}

TDigits TModularCounts::ClassValue(int32_t k, int32_t i) const {
  std::array<uint64_t, MaxPrimes> r{};
  for (int p = 0; p < Basis_.Count(); ++p)
    r[Index(p)] = Work_->ClassAt[Index(p)][Index(ClassBegin_[Index(k)] + i)];
  return Basis_.Garner(r);
}

void TModularCounts::ProbePrime(int index) {
  const auto i = Index(index);
  const TField f(Basis_.P(i));
  TScratch& w = Work_->Scratch[i];
  const auto n = Index(Graph_->SlotCount);
  PowerOfChi(w, f, n, static_cast<uint64_t>(ProbeLength_), w.First);
  Probe_[i] = Dot(w.First, Work_->History[i], n, f);
}

TDigits TModularCounts::WindowSlotAt(int64_t length) {
  ProbeLength_ = length;
  ForEachPrime<MaxPrimes, MaxPrimes>(*Graph_, Basis_.Count(),
                                     [this](int i, int) { ProbePrime(i); });
  return Basis_.Garner(Probe_);
}

TDigits TModularCounts::Slot(int32_t slot) const {
  std::array<uint64_t, MaxPrimes> r{};
  for (int i = 0; i < Basis_.Count(); ++i) r[Index(i)] = Work_->SlotAt[Index(i)][Index(slot)];
  return Basis_.Garner(r);
}

TDigits TModularCounts::History(int64_t k) const {
  std::array<uint64_t, MaxPrimes> r{};
  for (int i = 0; i < Basis_.Count(); ++i) r[Index(i)] = Work_->History[Index(i)][Index(k)];
  return Basis_.Garner(r);
}

TDigits TModularCounts::Total() const {
  std::array<uint64_t, MaxPrimes> r{};
  for (int i = 0; i < Basis_.Count(); ++i) {
    const TField f(Basis_.P(Index(i)));
    for (int32_t s = 0; s < Graph_->SlotCount; ++s)
      if (Graph_->Counted[Index(s)])
        r[Index(i)] = f.Add(r[Index(i)], Work_->SlotAt[Index(i)][Index(s)]);
  }
  return Basis_.Garner(r);
}

}  // namespace lexcount::engine
