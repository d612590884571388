// The counts of a range of word lengths in one pass: the stepping of the
// counting engine (engine/stepper.h) from length 1 up, the total read at each
// length of the range. A count that reaches the capacity at some length fails
// every length from there on, so the first failing step or total is where
// CountWords would first fail too.
//
// A range of a few lengths far out (a handful past a million, up to 2048 near
// 2^31) is counted one length at a time instead: stepping the lengths before
// it would take minutes where CountWords reaches a long word at once.
#include <algorithm>
#include <memory>

#include "bignum.h"
#include "count_words.h"
#include "engine/stepper.h"
#include "engine/wide_count.h"
#include "engine/workspace.h"

namespace lexcount {

template <std::size_t Limbs>
void CountLengthsWith(const TAutomaton& automaton, int32_t from, int32_t to,
                      const TLengthSink<Limbs>& sink) {
  // A copy, to hold the length that the checks and CountWords look at; on
  // the heap (130 KB).
  const auto a = std::make_unique<TAutomaton>(automaton);
  if (int64_t{to} - from < from >> 20) {
    for (int64_t length = from; length <= to; ++length) {
      a->WordLength = static_cast<int32_t>(length);
      sink(a->WordLength, CountWordsWith<Limbs>(*a));
    }
    return;
  }
  if (from == 0) {
    a->WordLength = 0;
    sink(0, CountWordsWith<Limbs>(*a));
  }
  const int32_t first = std::max(from, 1);
  if (to < first) return;
  a->WordLength = first;  // the checks are the same at every length from 1
  CheckCountIndexes(*a);
  // A start outside 1..StateCount never sends: no word of length 1 or more.
  if (a->StartState < 1 || a->StartState > a->StateCount) {
    for (int64_t length = first; length <= to; ++length)
      sink(static_cast<int32_t>(length), TBigNumOf<Limbs>{});
    return;
  }
  a->WordLength = to;
  engine::TEngineWorkspace<Limbs> work(*a, {}, /*step_every_length=*/true);
  engine::TStepper<Limbs>& stepper = work.Stepper();
  using TCount = engine::TWideCount<Limbs>;
  stepper.Reset();
  stepper.FollowTail();  // the total is read at every length
  typename TCount::TValue total;
  while (stepper.Length() < to) {
    if (!stepper.Step()) RaiseBigOverflow();
    if (stepper.Length() < first) continue;
    if (!stepper.Total(total)) RaiseBigOverflow();
    sink(static_cast<int32_t>(stepper.Length()), TCount::ToBigNum(total));
  }
}

template void CountLengthsWith<1>(const TAutomaton&, int32_t, int32_t, const TLengthSink<1>&);
template void CountLengthsWith<2>(const TAutomaton&, int32_t, int32_t, const TLengthSink<2>&);
template void CountLengthsWith<TBigNum().size()>(const TAutomaton&, int32_t, int32_t,
                                                 const TLengthSink<TBigNum().size()>&);

}  // namespace lexcount
