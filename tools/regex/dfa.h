// Finite automata for lexcount-regex: complete deterministic automata, the
// operations that combine them, minimisation and the canonical numbering.
//
// Every TDfa here is complete: each state has a target for each of its Letters.
// Concatenation and repetition go through a nondeterministic automaton without
// empty moves (TNfa) and the subset construction; intersection is the product;
// complement flips the accepting states. Minimize (Hopcroft's partition
// refinement) keeps the states reachable from the start and merges the
// equivalent ones. Canonical numbers a minimal automaton in breadth-first order.
//
// Work is bounded: every operation charges a TWorkBudget for what it touches,
// no automaton it builds may pass the budget's state limit, and no subset
// construction may hold more subset members than its member limit. Each bound
// raises ERegexError with a message for the user before time or memory run out.
#ifndef LEXCOUNT_TOOLS_REGEX_DFA_H_
#define LEXCOUNT_TOOLS_REGEX_DFA_H_

#include <array>
#include <cstdint>
#include <vector>

#include "types.h"

namespace lexcount::regex {

using TRow = std::array<int32_t, MaxLetters>;

struct TDfa {
  int32_t Letters = 0;
  int32_t Start = 0;
  std::vector<TRow> Next;          // Next[state][letter - 1]
  std::vector<uint8_t> Accepting;  // 1 for an accepting state

  int32_t Size() const { return static_cast<int32_t>(Next.size()); }
  int32_t AddState(bool accepting);
};

class TWorkBudget {
 public:
  // The limits of a run of lexcount-regex, as its manual states them.
  static constexpr int64_t DefaultUnits = 200'000'000;
  static constexpr int32_t DefaultStates = 100'000;
  static constexpr int64_t DefaultMembers = 16'000'000;

  explicit TWorkBudget(int64_t units = DefaultUnits, int32_t max_states = DefaultStates,
                       int64_t max_members = DefaultMembers)
      : Units_(units), MaxStates_(max_states), MaxMembers_(max_members) {}

  // Raises ERegexError once more than the budget's units have been charged.
  void Spend(int64_t units);
  // Raises ERegexError when an automaton under construction passes the limit.
  void CheckStates(int64_t states) const;
  // Raises ERegexError when the subsets that one subset construction holds
  // have more members in all than the limit: they are most of its memory.
  void CheckMembers(int64_t members) const;

  int64_t Spent() const { return Spent_; }
  // A budget of the same limits with nothing spent.
  TWorkBudget Fresh() const { return TWorkBudget(Units_, MaxStates_, MaxMembers_); }

 private:
  int64_t Units_;
  int32_t MaxStates_;
  int64_t MaxMembers_;
  int64_t Spent_ = 0;
};

// The automaton of the one-letter words whose letter is in letters (bit j-1
// for letter j).
TDfa LetterDfa(int32_t letter_count, uint32_t letters);
// The automaton of the empty word alone.
TDfa EmptyWordDfa(int32_t letter_count);

TDfa Concatenate(const TDfa& first, const TDfa& second, TWorkBudget& budget);
TDfa Unite(const TDfa& first, const TDfa& second, TWorkBudget& budget);
TDfa Intersect(const TDfa& first, const TDfa& second, TWorkBudget& budget);
TDfa Complement(TDfa dfa);
// Zero or more repetitions.
TDfa Star(const TDfa& dfa, TWorkBudget& budget);

// The minimal complete automaton of the same language, states in no set order.
TDfa Minimize(const TDfa& dfa, TWorkBudget& budget);

// A minimal automaton in lexcount's numbering: state 0 is the rejecting sink
// (present, with its loops, even where no state reaches it), states 1..Size()-1
// follow in breadth-first order from the start over the letters in order, and
// the start is 1, or 0 when the language is empty. Equal languages give equal
// results.
TDfa Canonical(const TDfa& minimal);

}  // namespace lexcount::regex

#endif  // LEXCOUNT_TOOLS_REGEX_DFA_H_
