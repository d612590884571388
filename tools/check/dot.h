// An automaton as lexcount reads it, drawn in Graphviz's DOT language, for
// those who would rather look at it than read its tables.
//
// States 1..StateCount are circles, accepting ones double circles, and an
// arrow from a point marks the start state. An ordinary transition is a solid
// edge, a pass-through one (which does not consume its letter) a dashed edge;
// the letters of the edges between the same two states of one kind share one
// edge. The dead state 0 is left out, and so are the moves into it. A letter
// is shown as its byte of the alphabet line where that is printable ASCII
// other than a blank, '"', '\' and ',', else as #J for letter J.
#ifndef LEXCOUNT_TOOLS_CHECK_DOT_H_
#define LEXCOUNT_TOOLS_CHECK_DOT_H_

#include <string>
#include <string_view>

#include "automaton.h"

namespace lexcount::check {

// The graph of automaton, whose alphabet line starts with alphabet_head.
std::string DotGraph(const TAutomaton& automaton, std::string_view alphabet_head);

}  // namespace lexcount::check

#endif  // LEXCOUNT_TOOLS_CHECK_DOT_H_
