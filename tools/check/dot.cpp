/*
 * Writes an automaton as DOT text: first a node for each state, then the start arrow, then the
 * edges. The moves are gathered in an ordered map before any edge is written, so letters that
 * share an edge end up in one label and the edges come out sorted by source and target.
 */
#include "dot.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>

namespace lexcount::check {
namespace {

// j counts from 1, the bytes from 0: with the head "ab", letter 2 gives b, and letter 3, past the
// head, gives #3.
std::string LetterLabel(int32_t j, std::string_view alphabet_head) {
  const auto at = static_cast<std::size_t>(j - 1);
  if (at < alphabet_head.size()) {
    const auto b = static_cast<unsigned char>(alphabet_head[at]);
    if (b > ' ' && b < 127 && b != '"' && b != '\\' && b != ',') return {static_cast<char>(b)};
  }
  std::string number = "#";
  return number.append(std::to_string(j));
}

}  // namespace

std::string DotGraph(const TAutomaton& automaton, std::string_view alphabet_head) {
  const TAutomaton& a = automaton;
  // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on chains of
  // string operator+ at -O3.
  std::string dot = "digraph lexcount {\n  rankdir=LR;\n  node [shape=circle];\n";
  for (int32_t i = 1; i <= a.StateCount; ++i)
    dot.append("  ")
        .append(std::to_string(i))
        .append(a.IsFinal[i] ? " [shape=doublecircle];\n" : ";\n");
  // A start state outside 1..StateCount gets no arrow, since DOT would draw a node for it.
  if (a.StartState >= 1 && a.StartState <= a.StateCount)
    dot.append("  start [shape=point];\n  start -> ")
        .append(std::to_string(a.StartState))
        .append(";\n");
  // (from, to, pass-through) -> letters, in the order of the states.
  std::map<std::tuple<int32_t, int32_t, bool>, std::string> edges;
  for (int32_t i = 1; i <= a.StateCount; ++i) {
    for (int32_t j = 1; j <= a.LetterCount; ++j) {
      const int32_t to = a.Trans[i][j];
      if (to == 0) continue;
      // A new edge starts with an empty string, so a comma goes in only from the second letter on.
      std::string& letters = edges[{i, to, a.Pass[i][j]}];
      if (!letters.empty()) letters.push_back(',');
      letters.append(LetterLabel(j, alphabet_head));
    }
  }
  for (const auto& [edge, letters] : edges) {
    const auto& [from, to, pass] = edge;
    dot.append("  ").append(std::to_string(from)).append(" -> ").append(std::to_string(to));
    dot.append(" [label=\"").append(letters).append(pass ? "\", style=dashed];\n" : "\"];\n");
  }
  return dot + "}\n";
}

}  // namespace lexcount::check
