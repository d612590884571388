/*
 * Builds complete automata as tables indexed by state, combines them, then shrinks and renumbers
 * the result. Union and intersection walk the reachable pairs of states, while concatenation and
 * star lay out a nondeterministic table and pass it to the subset construction. Both walks share
 * one scheme: a lambda gives an unseen key the next state number, and a loop that runs up to the
 * growing Size() fills in the moves, so states are numbered in the order they are found. These
 * results may hold equivalent states until Minimize merges them, and Canonical relies on that
 * having happened.
 */
#include "dfa.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

#include "regex_syntax.h"

namespace lexcount::regex {

// Both vectors grow together, so one state number indexes either. The new row sends every letter
// to state 0 until the caller fills it in, and 0 is a real state, not a mark for a missing move.
// Growing Next may move its rows, so no reference to a row may be kept across this call.
int32_t TDfa::AddState(bool accepting) {
  Next.emplace_back();
  Next.back().fill(0);
  Accepting.push_back(accepting ? 1 : 0);
  return Size() - 1;
}

void TWorkBudget::Spend(int64_t units) {
  // The charge is added before the test, so using exactly Units_ passes, and after a failure the
  // total stays above the limit.
  Spent_ += units;
  if (Spent_ > Units_)
    throw ERegexError("the expression needs more than " + std::to_string(Units_) +
                      " steps of work to compile, the limit");
}

void TWorkBudget::CheckStates(int64_t states) const {
  if (states > MaxStates_)
    throw ERegexError("an intermediate automaton passes " + std::to_string(MaxStates_) +
                      " states, the limit");
}

void TWorkBudget::CheckMembers(int64_t members) const {
  if (members > MaxMembers_)
    throw ERegexError("a subset construction holds more than " + std::to_string(MaxMembers_) +
                      " state numbers, the limit");
}

namespace {

// There is no range check: -1 would become a huge index, so markers such as NoTarget must be
// tested before they get here.
std::size_t At(int32_t index) { return static_cast<std::size_t>(index); }

// An automaton without empty moves: Next[state * Letters + letter - 1] holds
// the targets, and a run may begin in any of Starts. Concatenation and star
// need at most two targets per move: the first automaton's own target and the
// start of the next part; NoTarget marks an unused place.
struct TNfa {
  static constexpr int32_t NoTarget = -1;
  using TTargets = std::array<int32_t, 2>;

  int32_t Letters = 0;
  std::vector<TTargets> Next;
  std::vector<uint8_t> Accepting;
  std::vector<int32_t> Starts;

  void Resize(int32_t states) {
    // Letters must be set before this call, since it fixes the width of a state's row.
    Next.resize(At(states) * At(Letters), TTargets{NoTarget, NoTarget});
    Accepting.resize(At(states));
  }
  void Add(int32_t state, int32_t x, int32_t target) {
    TTargets& t = Next[At(state) * At(Letters) + At(x)];
    // The first target takes place 0 and a later one place 1; a third Add for the same move would
    // overwrite the second.
    t[t[0] == NoTarget ? 0 : 1] = target;
  }
  const TTargets& Targets(int32_t state, int32_t x) const {
    return Next[At(state) * At(Letters) + At(x)];
  }
};

struct TSubsetHash {
  std::size_t operator()(const std::vector<int32_t>& subset) const {
    std::size_t h = subset.size();
    // The result depends on the order of the members, so a subset must be sorted and free of
    // duplicates before it is looked up; otherwise one set could become several states.
    for (int32_t s : subset) h = h * 1000003u ^ static_cast<std::size_t>(s);
    return h;
  }
};

void SortUnique(std::vector<int32_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The subset construction; the empty subset becomes the rejecting sink.
TDfa Determinize(const TNfa& nfa, TWorkBudget& budget) {
  TDfa dfa;
  dfa.Letters = nfa.Letters;
  std::unordered_map<std::vector<int32_t>, int32_t, TSubsetHash> ids;
  std::vector<const std::vector<int32_t>*> subsets;  // keys of ids, which stay in place
  int64_t members = 0;
  auto id_of = [&](std::vector<int32_t>&& subset) {
    budget.Spend(static_cast<int64_t>(subset.size()) + 1);
    // The value offered is the current Size(), which is exactly the number AddState hands out
    // below when the subset is new. The state limit is tested with one added because that state
    // does not exist yet.
    auto [it, added] = ids.try_emplace(std::move(subset), dfa.Size());
    if (added) {
      budget.CheckStates(int64_t{dfa.Size()} + 1);
      members += static_cast<int64_t>(it->first.size());
      budget.CheckMembers(members);
      bool accepting = false;
      // One accepting member is enough: some run of the nondeterministic automaton then ends in an
      // accepting state.
      for (int32_t s : it->first) accepting = accepting || nfa.Accepting[At(s)] != 0;
      dfa.AddState(accepting);
      subsets.push_back(&it->first);
    }
    return it->second;
  };
  std::vector<int32_t> start = nfa.Starts;
  SortUnique(start);
  dfa.Start = id_of(std::move(start));
  std::vector<int32_t> targets;
  // Size() is read again on each pass because id_of appends states; the loop ends when a full pass
  // over the known subsets finds no new one. An empty subset gathers no targets and so leads back
  // to itself.
  for (int32_t d = 0; d < dfa.Size(); ++d) {
    for (int32_t x = 0; x < nfa.Letters; ++x) {
      targets.clear();
      for (int32_t s : *subsets[At(d)]) {
        for (int32_t t : nfa.Targets(s, x))
          if (t != TNfa::NoTarget) targets.push_back(t);
      }
      budget.Spend(static_cast<int64_t>(targets.size()) + 1);
      SortUnique(targets);
      // A copy is handed over so that targets keeps its storage for the next letter. The id is
      // taken before the row is indexed, since id_of may reallocate dfa.Next.
      const int32_t target = id_of(std::vector<int32_t>(targets));
      dfa.Next[At(d)][At(x)] = target;
    }
  }
  return dfa;
}

// The product automaton of the pairs reachable from the two starts.
template <typename TAccept>
TDfa Product(const TDfa& first, const TDfa& second, TWorkBudget& budget, TAccept accept) {
  // Both automata must have the same number of letters, as only first's count is used.
  TDfa dfa;
  dfa.Letters = first.Letters;
  std::unordered_map<int64_t, int32_t> ids;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  auto id_of = [&](int32_t a, int32_t b) {
    budget.Spend(1);
    // With b below second.Size(), each pair has its own key: if second has 5 states, (2, 3) gives
    // 2 * 5 + 3 = 13. The product is formed in 64 bits because two large automata would overflow
    // 32.
    auto [it, added] = ids.try_emplace(int64_t{a} * second.Size() + b, dfa.Size());
    if (added) {
      budget.CheckStates(int64_t{dfa.Size()} + 1);
      dfa.AddState(accept(first.Accepting[At(a)] != 0, second.Accepting[At(b)] != 0));
      pairs.emplace_back(a, b);
    }
    return it->second;
  };
  dfa.Start = id_of(first.Start, second.Start);
  for (int32_t d = 0; d < dfa.Size(); ++d) {
    // The pair is copied, not referenced, because id_of may append to pairs and move its contents.
    const auto [a, b] = pairs[At(d)];
    for (int32_t x = 0; x < dfa.Letters; ++x) {
      const int32_t target = id_of(first.Next[At(a)][At(x)], second.Next[At(b)][At(x)]);
      dfa.Next[At(d)][At(x)] = target;
    }
  }
  return dfa;
}

}  // namespace

TDfa LetterDfa(int32_t letter_count, uint32_t letters) {
  TDfa dfa;
  dfa.Letters = letter_count;
  dfa.Start = dfa.AddState(false);
  const int32_t matched = dfa.AddState(true);
  const int32_t sink = dfa.AddState(false);
  // Start is 0, matched 1 and sink 2. With three letters and the mask 101 in binary, letters 1 and
  // 3 lead from 0 to 1 and letter 2 leads to 2. A second letter always ends in the sink, so longer
  // words are rejected.
  for (int32_t x = 0; x < letter_count; ++x) {
    dfa.Next[At(dfa.Start)][At(x)] = (letters >> x & 1u) != 0 ? matched : sink;
    dfa.Next[At(matched)][At(x)] = sink;
    dfa.Next[At(sink)][At(x)] = sink;
  }
  return dfa;
}

TDfa EmptyWordDfa(int32_t letter_count) {
  TDfa dfa;
  dfa.Letters = letter_count;
  // Only the start accepts and no move returns to it, so any letter at all spoils the word.
  dfa.Start = dfa.AddState(true);
  const int32_t sink = dfa.AddState(false);
  for (int32_t x = 0; x < letter_count; ++x) {
    dfa.Next[At(dfa.Start)][At(x)] = sink;
    dfa.Next[At(sink)][At(x)] = sink;
  }
  return dfa;
}

TDfa Concatenate(const TDfa& first, const TDfa& second, TWorkBudget& budget) {
  // The states of first, then those of second. A letter that takes first into
  // an accepting state may equally start second's part of the word.
  const int32_t offset = first.Size();
  const int32_t second_start = offset + second.Start;
  TNfa nfa;
  nfa.Letters = first.Letters;
  nfa.Resize(first.Size() + second.Size());
  budget.Spend(int64_t{nfa.Letters} * (first.Size() + second.Size()));
  for (int32_t p = 0; p < first.Size(); ++p) {
    for (int32_t x = 0; x < nfa.Letters; ++x) {
      const int32_t q = first.Next[At(p)][At(x)];
      nfa.Add(p, x, q);
      if (first.Accepting[At(q)] != 0) nfa.Add(p, x, second_start);
    }
  }
  for (int32_t p = 0; p < second.Size(); ++p) {
    // First's states stay rejecting, as Resize left them. A word that ends in first is still
    // accepted when second takes the empty word, because second_start is then in the subset and
    // accepting.
    nfa.Accepting[At(offset + p)] = second.Accepting[At(p)];
    for (int32_t x = 0; x < nfa.Letters; ++x)
      nfa.Add(offset + p, x, offset + second.Next[At(p)][At(x)]);
  }
  nfa.Starts.push_back(first.Start);
  // If first accepts the empty word, second may begin before any letter is read; no move could
  // express that.
  if (first.Accepting[At(first.Start)] != 0) nfa.Starts.push_back(second_start);
  return Determinize(nfa, budget);
}

TDfa Star(const TDfa& dfa, TWorkBudget& budget) {
  // A new accepting start that moves like dfa's start; every move into an
  // accepting state may also go back to it, to begin the next repetition.
  const int32_t restart = dfa.Size();
  TNfa nfa;
  nfa.Letters = dfa.Letters;
  nfa.Resize(dfa.Size() + 1);
  budget.Spend(int64_t{nfa.Letters} * (dfa.Size() + 1));
  for (int32_t p = 0; p <= dfa.Size(); ++p) {
    // The extra state is needed because dfa's start may be entered again in mid-word. For a*b the
    // start loops on a; making it accepting would wrongly put the word a into (a*b)*.
    const int32_t from = p == restart ? dfa.Start : p;
    for (int32_t x = 0; x < nfa.Letters; ++x) {
      const int32_t q = dfa.Next[At(from)][At(x)];
      nfa.Add(p, x, q);
      if (dfa.Accepting[At(q)] != 0) nfa.Add(p, x, restart);
    }
    nfa.Accepting[At(p)] = p == restart ? 1 : dfa.Accepting[At(p)];
  }
  nfa.Starts.push_back(restart);
  return Determinize(nfa, budget);
}

TDfa Unite(const TDfa& first, const TDfa& second, TWorkBudget& budget) {
  // Both automata are complete, so a pair keeps moving after one side has entered its sink, and a
  // word that only one side accepts is still found.
  return Product(first, second, budget, [](bool a, bool b) { return a || b; });
}

TDfa Intersect(const TDfa& first, const TDfa& second, TWorkBudget& budget) {
  return Product(first, second, budget, [](bool a, bool b) { return a && b; });
}

// Flipping is correct only because the automaton is deterministic and complete: each word ends in
// exactly one state, and words that died in the rejecting sink are now accepted there.
TDfa Complement(TDfa dfa) {
  for (uint8_t& accepting : dfa.Accepting) accepting = accepting != 0 ? 0 : 1;
  return dfa;
}

// Starts from the coarse split into accepting and rejecting states and divides blocks until no
// letter tells two members of a block apart; each final block becomes one state. From here on p
// and q are mostly the new numbers, and original leads back to dfa's.
TDfa Minimize(const TDfa& dfa, TWorkBudget& budget) {
  const int32_t k = dfa.Letters;
  // The states reachable from the start, renumbered in the order found.
  std::vector<int32_t> number(At(dfa.Size()), -1);
  std::vector<int32_t> original;
  number[At(dfa.Start)] = 0;
  original.push_back(dfa.Start);
  for (std::size_t i = 0; i < original.size(); ++i) {
    for (int32_t x = 0; x < k; ++x) {
      const int32_t q = dfa.Next[At(original[i])][At(x)];
      if (number[At(q)] < 0) {
        number[At(q)] = static_cast<int32_t>(original.size());
        original.push_back(q);
      }
    }
  }
  const auto n = static_cast<int32_t>(original.size());
  budget.Spend(int64_t{dfa.Size()} + int64_t{n} * k * 3);

  // The moves backwards, letter by letter: the states p with p -x-> q are
  // into[into_first[x][q] .. into_first[x][q+1]).
  std::vector<int32_t> into_first(At(k) * At(n + 1) + 1, 0);
  // Each letter has n + 1 slots, so slot(x, q) + 1 exists even for the last q. Counts go one slot
  // ahead and are then summed: for one letter and targets 1, 2, 2 of states 0, 1, 2, the array
  // becomes 0, 0, 1, 3, 3, so state 2 is entered from into[1] and into[2].
  auto slot = [&](int32_t x, int32_t q) { return At(x) * At(n + 1) + At(q); };
  for (int32_t p = 0; p < n; ++p)
    for (int32_t x = 0; x < k; ++x)
      ++into_first[slot(x, number[At(dfa.Next[At(original[At(p)])][At(x)])]) + 1];
  for (std::size_t i = 1; i < into_first.size(); ++i) into_first[i] += into_first[i - 1];
  std::vector<int32_t> into(At(n) * At(k));
  {
    // The copied starts advance as entries are placed, while into_first stays unchanged for the
    // refinement to read.
    std::vector<int32_t> fill(into_first.begin(), into_first.end() - 1);
    for (int32_t p = 0; p < n; ++p)
      for (int32_t x = 0; x < k; ++x)
        into[At(fill[slot(x, number[At(dfa.Next[At(original[At(p)])][At(x)])])]++)] = p;
  }

  // The partition: block b holds elems[first[b] .. end[b]); the marked states
  // of a block sit at its front.
  std::vector<int32_t> elems(At(n));
  // The inverse of elems: elems[loc[p]] == p must hold after every swap.
  std::vector<int32_t> loc(At(n));
  std::vector<int32_t> block(At(n));
  std::vector<int32_t> first;
  std::vector<int32_t> end;
  std::vector<int32_t> marked;
  std::vector<int32_t> work;
  {
    int32_t at = 0;
    for (int accepting = 1; accepting >= 0; --accepting) {
      const int32_t begin = at;
      for (int32_t p = 0; p < n; ++p) {
        if ((dfa.Accepting[At(original[At(p)])] != 0) != (accepting != 0)) continue;
        elems[At(at)] = p;
        loc[At(p)] = at++;
        block[At(p)] = static_cast<int32_t>(first.size());
      }
      // A class without states makes no block, because the representative of a block is read from
      // its first element below.
      if (at == begin) continue;
      first.push_back(begin);
      end.push_back(at);
      marked.push_back(0);
    }
  }
  // One of the first two blocks suffices as a splitter; the smaller is cheaper.
  if (first.size() == 1) {
    work.push_back(0);
  } else {
    work.push_back(end[0] - first[0] <= end[1] - first[1] ? 0 : 1);
  }

  std::vector<int32_t> splitter;
  std::vector<int32_t> touched;
  while (!work.empty()) {
    const int32_t b = work.back();
    work.pop_back();
    // A copy is needed: marking reorders elems, and block b may itself be split while its letters
    // are still being handled.
    splitter.assign(elems.begin() + first[At(b)], elems.begin() + end[At(b)]);
    for (int32_t x = 0; x < k; ++x) {
      for (int32_t q : splitter) {
        const int32_t from = into_first[slot(x, q)];
        const int32_t to = into_first[slot(x, q) + 1];
        budget.Spend(int64_t{to - from} + 1);
        for (int32_t e = from; e < to; ++e) {
          const int32_t p = into[At(e)];
          const int32_t pb = block[At(p)];
          // The first unmarked place of p's block. Swapping p into it extends the marked front by
          // one: from 4, 7, 9 with nothing marked, marking 9 gives 9, 7, 4. A block enters touched
          // only when its count leaves zero, so it is listed once.
          const int32_t front = first[At(pb)] + marked[At(pb)];
          if (loc[At(p)] < front) continue;  // marked already
          const int32_t other = elems[At(front)];
          std::swap(elems[At(front)], elems[At(loc[At(p)])]);
          loc[At(other)] = loc[At(p)];
          loc[At(p)] = front;
          if (marked[At(pb)]++ == 0) touched.push_back(pb);
        }
      }
      for (int32_t t : touched) {
        const int32_t size = end[At(t)] - first[At(t)];
        const int32_t m = marked[At(t)];
        marked[At(t)] = 0;
        // Every member moves into the splitter on x, so x does not divide this block.
        if (m == size) continue;
        // The new block is the smaller part: relabelling it keeps the whole
        // refinement within n log n steps, and it is the one splitter needed
        // whether or not t itself still waits in the work list.
        const auto z = static_cast<int32_t>(first.size());
        // For a block at places 10 to 14 with m = 2, z takes 10 and 11 and t keeps 12 to 14; with
        // m = 4, t keeps 10 to 13 and z takes 14.
        if (m <= size - m) {
          first.push_back(first[At(t)]);
          end.push_back(first[At(t)] + m);
          first[At(t)] += m;
        } else {
          first.push_back(first[At(t)] + m);
          end.push_back(end[At(t)]);
          end[At(t)] = first[At(t)] + m;
        }
        marked.push_back(0);
        budget.Spend(int64_t{end[At(z)] - first[At(z)]});
        for (int32_t i = first[At(z)]; i < end[At(z)]; ++i) block[At(elems[At(i)])] = z;
        work.push_back(z);
      }
      touched.clear();
    }
  }

  TDfa minimal;
  minimal.Letters = k;
  for (std::size_t b = 0; b < first.size(); ++b) {
    // Any member would do, since all members of a final block agree on acceptance and on the block
    // each letter leads to.
    const int32_t representative = original[At(elems[At(first[b])])];
    minimal.AddState(dfa.Accepting[At(representative)] != 0);
    for (int32_t x = 0; x < k; ++x)
      minimal.Next[b][At(x)] = block[At(number[At(dfa.Next[At(representative)][At(x)])])];
  }
  // The start was given number 0 above, but its block can have any number.
  minimal.Start = block[0];
  return minimal;
}

TDfa Canonical(const TDfa& minimal) {
  const int32_t k = minimal.Letters;
  int32_t sink = -1;
  // Looks for the rejecting state that leads only to itself; a minimal automaton has at most one,
  // so the search stops at the first.
  for (int32_t p = 0; p < minimal.Size() && sink < 0; ++p) {
    bool loops = minimal.Accepting[At(p)] == 0;
    for (int32_t x = 0; x < k && loops; ++x) loops = minimal.Next[At(p)][At(x)] == p;
    if (loops) sink = p;
  }
  TDfa canonical;
  canonical.Letters = k;
  const int32_t dead = canonical.AddState(false);
  for (int32_t x = 0; x < k; ++x) canonical.Next[At(dead)][At(x)] = dead;
  std::vector<int32_t> number(At(minimal.Size()), -1);
  std::vector<int32_t> order;
  // The sink is numbered before the walk so that visit skips it. If the start is the sink, nothing
  // is visited and the result is state 0 alone, with Start 0.
  if (sink >= 0) number[At(sink)] = dead;
  auto visit = [&](int32_t p) {
    if (number[At(p)] >= 0) return;
    number[At(p)] = canonical.AddState(minimal.Accepting[At(p)] != 0);
    order.push_back(p);
  };
  visit(minimal.Start);
  for (std::size_t head = 0; head < order.size();) {  // order grows as it is read
    const int32_t p = order[head++];
    for (int32_t x = 0; x < k; ++x) visit(minimal.Next[At(p)][At(x)]);
  }
  // Moves are filled in only after the walk, when every target has its number. The state at
  // order[i] is i + 1, because visit adds a state and an entry of order together and state 0 was
  // there first.
  for (std::size_t i = 0; i < order.size(); ++i)
    for (int32_t x = 0; x < k; ++x)
      canonical.Next[i + 1][At(x)] = number[At(minimal.Next[At(order[i])][At(x)])];
  canonical.Start = number[At(minimal.Start)];
  return canonical;
}

}  // namespace lexcount::regex
