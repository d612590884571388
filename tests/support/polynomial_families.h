// Automata of polynomial growth that are hard for counting at long words:
// deep chains of cycles, and coprime cycles whose peaks line up late. Shared
// by the engine's tests and the benchmarks.
#ifndef LEXCOUNT_TESTS_SUPPORT_POLYNOMIAL_FAMILIES_H_
#define LEXCOUNT_TESTS_SUPPORT_POLYNOMIAL_FAMILIES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "automaton.h"
#include "types.h"

namespace lexcount {

// A chain of simple cycles: letter 1 turns, letter 2 leaves the last slot of
// each cycle (or, with every_slot, each of its slots) into the first slot of
// the next, every other letter dies; the last cycle accepts everywhere. With
// one exit per cycle the words of length L are the choices of turns k_i with
// sum k_i c_i = L - (number of cycles - 1).
inline TAutomaton SimpleChain(const std::vector<int32_t>& lengths, int32_t letters = 2,
                              bool every_slot = false) {
  TAutomaton a{};
  a.LetterCount = letters;
  a.StartState = 1;
  int32_t next = 1;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const int32_t c = lengths[i];
    for (int32_t k = 0; k < c; ++k) {
      a.Trans[next + k][1] = next + (k + 1) % c;
      if ((every_slot || k + 1 == c) && i + 1 < lengths.size()) a.Trans[next + k][2] = next + c;
      if (i + 1 == lengths.size()) {
        a.IsFinal[next + k] = true;
        ++a.FinalCount;
      }
    }
    next += c;
  }
  a.StateCount = next - 1;
  return a;
}

// Where the growth bound is slack at the capacity: 25 cycles of `length` on
// one chain (SimpleChain), so that the bound folds the degrees above 16 with
// the word length and, computed for 2^31 - 1, lies about 2^70 above the counts
// where they pass 10^99. With `collectors`, 26 letters, every cycle slot also
// sends one letter to each of 24 collectors, which lead into a chain of single
// states to the dead state: 22,800 edges pulled per length.
//
// The words of length L end in the last cycle after 24 exits and turns
// k_1..k_25 with length * (sum k_i + 24) + p = L for the place p: the total is
// C(floor((L - 24 * length) / length) + 24, 24). The first overflow comes at
// the length after SlackChainFits (plain) or SlackChainCollectorsFits (a
// collector's count), both found by stepping every length.
inline constexpr int32_t SlackChainFits = 5229480;            // cycles of 40
inline constexpr int32_t SlackChainCollectorsFits = 3317255;  // cycles of 38

inline TAutomaton SlackChain(bool collectors) {
  const int32_t length = collectors ? 38 : 40;
  TAutomaton a = SimpleChain(std::vector<int32_t>(25, length), collectors ? MaxLetters : 2);
  if (!collectors) return a;
  const int32_t slots = a.StateCount;  // 950
  for (int32_t s = 1; s <= slots; ++s)
    for (int32_t j = 3; j <= MaxLetters; ++j) a.Trans[s][j] = slots + j - 2;
  for (int32_t k = slots + 1; k <= slots + 24; ++k) a.Trans[k][1] = slots + 25;
  for (int32_t k = slots + 25; k < MaxStates; ++k) a.Trans[k][1] = k + 1;
  a.StateCount = MaxStates;
  return a;
}

// A chain (SimpleChain) behind `lead` single states on letter 1 (its other
// letters die there, or with `collectors`, 26 letters, letters 3..26 go to
// one of 24 collectors each, which die): the growth bound, a polynomial in the
// length, knows nothing of the delay, so that near the first overflow it lies
// above the counts by a factor of about (L / (L - lead))^(cycles - 1), the
// more so the sooner the chain's own counts pass the capacity. The collectors
// add 24 edges per lead-in state (23,603 edges behind 900 states), so that
// stepping in floating point past the slot count affords only 710 lengths.
inline TAutomaton BehindLeadIn(int32_t lead, const TAutomaton& chain, bool collectors = false) {
  TAutomaton a{};
  a.LetterCount = collectors ? MaxLetters : chain.LetterCount;
  a.StartState = 1;
  a.StateCount = lead + chain.StateCount;
  a.FinalCount = chain.FinalCount;
  for (int32_t i = 1; i <= lead; ++i) a.Trans[i][1] = i + 1;
  for (int32_t i = 1; i <= chain.StateCount; ++i) {
    a.IsFinal[lead + i] = chain.IsFinal[i];
    for (int32_t j = 1; j <= chain.LetterCount; ++j)
      if (chain.Trans[i][j] != 0) a.Trans[lead + i][j] = lead + chain.Trans[i][j];
  }
  if (!collectors) return a;
  for (int32_t i = 1; i <= lead; ++i)
    for (int32_t j = 3; j <= MaxLetters; ++j) a.Trans[i][j] = a.StateCount + j - 2;
  a.StateCount += 24;
  return a;
}

// Sixty self-loops on a chain behind 900 states that feed collectors: words
// of length L reach the last loop after the lead-in and 59 exits among the
// L - 900 letters after it, C(L - 900, 59) of them, all accepted. At 99
// digits the bound's length for the first primes lies short of the first
// overflow, which comes at the length after LeadInLoopsFits (the dead state,
// found by stepping every length), and past what stepping in floating point
// affords: the length doubles once, to the bound's length for the wider
// primes.
inline constexpr int32_t LeadInLoopsFits = 1958;

inline TAutomaton LeadInLoops() {
  return BehindLeadIn(900, SimpleChain(std::vector<int32_t>(60, 1)), true);
}

// 26 letters, and states 1..60 passing every letter on to the next: X = 26^60
// words reach state 61 at length 60, where the families below fan out.
inline TAutomaton SixtyStateLeadIn() {
  TAutomaton a{};
  a.LetterCount = MaxLetters;
  a.StartState = 1;
  for (int32_t i = 1; i <= 60; ++i)
    for (int32_t j = 1; j <= MaxLetters; ++j) a.Trans[i][j] = i + 1;
  return a;
}

// States first..first + length - 1 passing every letter on to the next, the
// last into the dead state.
inline void ChainIntoTheDeadState(TAutomaton& a, int32_t first, int32_t length) {
  for (int32_t k = 0; k < length; ++k)
    for (int32_t j = 1; j <= MaxLetters; ++j)
      a.Trans[first + k][j] = k + 1 < length ? first + k + 1 : 0;
}

// Peaks that can never meet: 60 states pass all 26 letters on (X = 26^60
// words), then a fan-out state enters on letter i + 1 cycle i at slot e_i:
// a 4-cycle at slot 1 and cycles of 2p states (p = 3, 5, ..., 23) at slot 0.
// Letter 1 turns; each cycle's slot 0 sends m letters (22 for the 4-cycle, 2
// for the others) into a chain of 9 states that pass all letters on, a spike
// of m * 26^9 * X into the dead state; every other letter dies. The 4-cycle's
// spike (0.95 * 10^99) comes at even lengths only and the others' (0.086 *
// 10^99 each) at odd ones, so no length holds more than about 0.95 * 10^99,
// though the peaks add up to 1.6 * 10^99. The accepting states are the slots
// 0: the total at W is X times the cycles c_i with c_i | W - 61 + e_i. With
// a long cycle, one more of 401 states (entered at slot 0, no spike) takes the
// period past W / 2, so that no shorter length stands for W.
inline TAutomaton ParityPeaks(bool long_cycle = false) {
  TAutomaton a = SixtyStateLeadIn();
  const int32_t fan = 61;
  int32_t next = fan + 1;
  int32_t letter = 1;
  for (const int32_t c : {4, 6, 10, 14, 22, 26, 34, 38, 46, 401}) {
    if (c == 401 && !long_cycle) break;
    const int32_t m = c == 4 ? 22 : c == 401 ? 0 : 2;
    const int32_t spike = m > 0 ? 9 : 0;
    a.Trans[fan][letter++] = next + (c == 4 ? 1 : 0);
    for (int32_t k = 0; k < c; ++k) a.Trans[next + k][1] = next + (k + 1) % c;
    const int32_t chain = next + c;
    for (int32_t j = 2; j < 2 + m; ++j) a.Trans[next][j] = chain;
    ChainIntoTheDeadState(a, chain, spike);
    a.IsFinal[next] = true;
    ++a.FinalCount;
    next = chain + spike;
  }
  a.StateCount = next - 1;
  return a;
}

// Cycles of 211, 221, 223 and 227 states (pairwise coprime), 26 letters. A
// prefix of 66 states passing all 26 letters on, then one passing 7, brings
// X = 7 * 26^66 words to a fan-out state that enters cycle i at its slot
// 3 * i on letter i + 1. Letter 1 turns every cycle; the other letters die,
// except at each cycle's slot 0, from which they pass through two states that
// pass all letters on, into the dead state: a spike of 16900 X once per turn,
// above the 100 X that the other slots send. Three spikes together stay below
// 10^99, four reach it, and the four line up first at length 1,545,244,223,
// once below 2^31 (the period is 2,360,507,851).
//
// Chained, the start's last letter leads into a 5-cycle instead, and the
// 5-cycle's slot 0 into a 2-cycle, all their other letters dying: two cycles
// on a chain and a fifth first cycle (the period of the first cycles is
// 11,802,539,255), while X becomes 7 * 25 * 26^65: three spikes stay below
// 10^99 and four reach it, at the same length.
inline constexpr int32_t CoprimeSpikesMeet = 1545244223;

inline TAutomaton CoprimeSpikes(bool chained = false) {
  const std::vector<int32_t> lengths = {211, 221, 223, 227};
  TAutomaton a{};
  a.LetterCount = MaxLetters;
  a.StartState = 1;
  for (int32_t i = 1; i <= 66; ++i)
    for (int32_t j = 1; j <= MaxLetters; ++j) a.Trans[i][j] = i + 1;
  for (int32_t j = 1; j <= 7; ++j) a.Trans[67][j] = 68;
  int32_t next = 69;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const int32_t c = lengths[i];
    const auto offset = static_cast<int32_t>(3 * i);
    a.Trans[68][static_cast<int32_t>(i) + 1] = next + offset;
    for (int32_t k = 0; k < c; ++k) a.Trans[next + k][1] = next + (k + 1) % c;
    const int32_t spike = next + c;
    for (int32_t j = 2; j <= MaxLetters; ++j) a.Trans[next][j] = spike;
    for (int32_t j = 1; j <= MaxLetters; ++j) a.Trans[spike][j] = spike + 1;
    a.IsFinal[next] = true;
    ++a.FinalCount;
    next = spike + 2;
  }
  if (chained) {
    a.Trans[1][MaxLetters] = next;
    for (int32_t k = 0; k < 5; ++k) a.Trans[next + k][1] = next + (k + 1) % 5;
    a.Trans[next][2] = next + 5;
    a.Trans[next + 5][1] = next + 6;
    a.Trans[next + 6][1] = next + 5;
    next += 7;
  }
  a.StateCount = next - 1;
  return a;
}

// Peaked parts whose residues are many: 60 states pass all 26 letters on (X =
// 26^60 words), then a fan-out state enters on letter i + 1 cycle i at its
// slot 0: cycles of 27, 31, 35, 58 and 778 states. Letter 1 turns; cycle slots
// send letters into one shared chain of 9 states that pass all letters on,
// into the dead state, a unit of u = 26^69 per letter (the capacity 10^99 is
// 23.3 u). Every slot of the 27-, 31- and 35-cycles sends 6 letters (with
// `spread`; else only slot 0 of the 35-cycle does), the even slots of the
// 778-cycle 5 and the odd slots of the 58-cycle 5. The two even cycles' sends
// reach the dead state on lengths of opposite parity, so no length holds more
// than 3 * 6 + 5 = 23 u, though the parts' largest values add up to 28 u. The
// 27-cycle accepts everywhere: the total is X at every length from 61 on.
inline TAutomaton PeakedParts(bool spread = true) {
  TAutomaton a = SixtyStateLeadIn();
  const int32_t fan = 61;
  const int32_t chain = fan + 1 + 27 + 31 + 35 + 58 + 778;  // 9 states
  int32_t next = fan + 1;
  int32_t letter = 1;
  for (const int32_t c : {27, 31, 35, 58, 778}) {
    a.Trans[fan][letter++] = next;
    for (int32_t k = 0; k < c; ++k) {
      a.Trans[next + k][1] = next + (k + 1) % c;
      const bool sends = c == 778             ? k % 2 == 0
                         : c == 58            ? k % 2 == 1
                         : c == 35 && !spread ? k == 0
                                              : true;
      const int32_t m = c >= 58 ? 5 : 6;
      if (sends)
        for (int32_t j = 2; j < 2 + m; ++j) a.Trans[next + k][j] = chain;
      if (c == 27) {
        a.IsFinal[next + k] = true;
        ++a.FinalCount;
      }
    }
    next += c;
  }
  ChainIntoTheDeadState(a, chain, 9);
  a.StateCount = chain + 8;
  return a;
}

// Peaks tied by four shared primes: 60 states pass all 26 letters on (X =
// 26^60 words), then a fan-out state enters on letter i + 1 cycle i at its
// slot 0: cycles of 2^8, 3^4, 5^3 and 7^2 states and a hub of 210 = 2 * 3 * 5
// * 7. Letter 1 turns; cycle slots send letters into one shared chain of 9
// states that pass all letters on, into the dead state, a unit of u = 26^69
// per letter (the capacity 10^99 is 23.3 u), reaching it at the lengths L with
// L - 71 congruent to the slot's place; every other letter dies. The slots of
// the cycle of p^e at places that p does not divide send 5 letters, the
// hub's slots at places that share a prime with 210 send 4: where the four
// prime powers' cycles all send (L - 71 prime to 210) the hub does not, so no
// length holds more than 20 u (and the letters that die), though the parts'
// largest values add up to 24 u. The classes modulo the shared primes' powers
// number 256 * 81 * 125 * 49 = 127,008,000, and a search over residues, the
// hub last, goes through the 128 * 54 * 100 * 42 choices of the others. The
// 256-cycle accepts everywhere: the total is X at every length from 61 on.
//
// Chained, the fan-out's next letter also enters a 5-cycle whose slot 0 leads
// into a 2-cycle, all their other letters dying: two cycles on a chain, whose
// walks into the dead state stay below 10^-2 u up to 2^31. With a long
// period, the next letter enters a 17-cycle whose every slot sends one letter
// into the chain: u more at every length, and the first cycles' lcm, 17 *
// 127,008,000, past 2^31, so that every length up to W stands for itself.
// Where the peaks `meet`, the hub's slot 1 sends too: at the lengths with L -
// 71 = 1 mod 210 all five send, 24 u, first at PrimeHubMeet.
inline constexpr int32_t PrimeHubMeet = 72 + 4 * 210;

inline TAutomaton PrimeHubPeaks(bool chained = false, bool long_period = false, bool meet = false) {
  TAutomaton a = SixtyStateLeadIn();
  const int32_t fan = 61;
  const std::vector<std::pair<int32_t, int32_t>> cycles = {
      {256, 2}, {81, 3}, {125, 5}, {49, 7}, {210, 0}};
  const int32_t chain = fan + 1 + 256 + 81 + 125 + 49 + 210;  // 9 states
  int32_t next = fan + 1;
  int32_t letter = 2;
  for (const auto& [c, p] : cycles) {
    a.Trans[fan][letter++] = next;
    for (int32_t k = 0; k < c; ++k) {
      a.Trans[next + k][1] = next + (k + 1) % c;
      const bool sends = p > 0 ? k % p != 0 : std::gcd(k, 210) > 1 || (meet && k == 1);
      const int32_t m = p > 0 ? 5 : 4;
      if (sends)
        for (int32_t j = 2; j < 2 + m; ++j) a.Trans[next + k][j] = chain;
      if (c == 256) {
        a.IsFinal[next + k] = true;
        ++a.FinalCount;
      }
    }
    next += c;
  }
  ChainIntoTheDeadState(a, chain, 9);
  a.StateCount = chain + 8;
  if (chained) {
    const int32_t five = a.StateCount + 1;
    a.Trans[fan][letter++] = five;
    for (int32_t k = 0; k < 5; ++k) a.Trans[five + k][1] = five + (k + 1) % 5;
    a.Trans[five][2] = five + 5;
    a.Trans[five + 5][1] = five + 6;
    a.Trans[five + 6][1] = five + 5;
    a.StateCount = five + 6;
  }
  if (long_period) {
    const int32_t cycle = a.StateCount + 1;
    a.Trans[fan][letter] = cycle;
    for (int32_t k = 0; k < 17; ++k) {
      a.Trans[cycle + k][1] = cycle + (k + 1) % 17;
      a.Trans[cycle + k][2] = chain;
    }
    a.StateCount = cycle + 16;
  }
  return a;
}

// Ten first cycles of the primes 23 to 61 (their lcm 1.2 * 10^16): 60 states
// pass all letters on (X = 26^60), then a fan-out state enters cycle i at
// slot 0 on letter i + 2; letter 1 turns. Two shared chains of states that
// pass all letters on lead into the dead state, of 9 and 8 states: 26^69 and
// 26^68 words per letter, so a slot r sending a letters into the first and
// slot r + 1 sending b into the second puts (26 a + b) 26^68 into the dead
// state at the lengths L with L - 71 = r mod c. The cycles of 23 to 47 peak
// at 10 places r = k floor(c / 10) + 3 i + 1 mod c (k = 0..9) with 62 units,
// those of 53, 59 and 61 at one, r = 3 i + 1, with 58; the capacity is 605.08
// units, so only the ten peaks together reach it (608; nine at most 550).
// By the Chinese remainder theorem, first at TenPrimesMeet (a test checks
// it); a search over residues, the large peaks first, goes through the 10^7
// choices of the first seven before their modulus passes 2^31. The first
// cycle accepts everywhere: the total is X below the meeting.
inline constexpr std::array<int32_t, 10> TenPrimes = {23, 29, 31, 37, 41, 43, 47, 53, 59, 61};
inline constexpr int32_t TenPrimesMeet = 1916411723;

// The places where cycle i peaks, in 0..c-1, and how many there are.
inline int32_t TenPrimesPeakCount(int32_t i) { return i < 7 ? 10 : 1; }
inline int32_t TenPrimesPlace(int32_t i, int32_t k) {
  const int32_t c = TenPrimes[static_cast<std::size_t>(i)];
  return (k * (c / 10) + 3 * i + 1) % c;
}

inline TAutomaton TenPrimesPeaks() {
  TAutomaton a = SixtyStateLeadIn();
  const int32_t fan = 61;
  int32_t chain9 = fan + 1;
  for (const int32_t c : TenPrimes) chain9 += c;
  const int32_t chain8 = chain9 + 9;
  int32_t next = fan + 1;
  for (int32_t i = 0; i < 10; ++i) {
    const int32_t c = TenPrimes[static_cast<std::size_t>(i)];
    a.Trans[fan][i + 2] = next;
    for (int32_t k = 0; k < c; ++k) {
      a.Trans[next + k][1] = next + (k + 1) % c;
      if (i == 0) {
        a.IsFinal[next + k] = true;
        ++a.FinalCount;
      }
    }
    const int32_t b = i < 7 ? 10 : 6;
    for (int32_t k = 0; k < TenPrimesPeakCount(i); ++k) {
      const int32_t r = TenPrimesPlace(i, k);
      for (int32_t j = 2; j < 4; ++j) a.Trans[next + r][j] = chain9;
      for (int32_t j = 4; j < 4 + b; ++j) a.Trans[next + (r + 1) % c][j] = chain8;
    }
    next += c;
  }
  ChainIntoTheDeadState(a, chain9, 9);
  ChainIntoTheDeadState(a, chain8, 8);
  a.StateCount = chain8 + 7;
  return a;
}

}  // namespace lexcount

#endif  // LEXCOUNT_TESTS_SUPPORT_POLYNOMIAL_FAMILIES_H_
