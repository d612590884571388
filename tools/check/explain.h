// lexcount-check's account of an input: what lexcount reads from it, what looks
// like a mistake, and the failure lexcount would report.
//
// The input goes through lexcount's own reader, pass-through resolution and
// counting index checks; an observer on the text input (rt::TInputObserver)
// sees the alphabet line's bytes and every number token on the way. Nothing
// here parses the input a second time. Whether a count needs more than 99
// digits is left to lexcount: the index checks run at word length 1 at most.
#ifndef LEXCOUNT_TOOLS_CHECK_EXPLAIN_H_
#define LEXCOUNT_TOOLS_CHECK_EXPLAIN_H_

#include <string>

#include "automaton.h"
#include "rt/console.h"

namespace lexcount::check {

enum class TVerdict {
  Clean = 0,     // nothing looks wrong
  Warnings = 1,  // lexcount runs, but the account holds a warning
  Fails = 2,     // lexcount would fail
};

// What was read, beside the tables.
struct TReading {
  bool Complete = false;     // lexcount's reader took the whole input without failing
  std::string AlphabetHead;  // the first 64 bytes of the alphabet line
};

// Reads console's input into read and appends the account, one line per
// item, to out; reading, if given, says how the reading went. read and
// scratch must be all zero on entry (they are large: the caller gives them
// static storage).
TVerdict ExplainInput(rt::TConsole& console, TAutomaton& read, TAutomaton& scratch,
                      std::string& out, TReading* reading = nullptr);

}  // namespace lexcount::check

#endif  // LEXCOUNT_TOOLS_CHECK_EXPLAIN_H_
