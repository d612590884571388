// One run of the program, from reading standard input to the last byte of
// standard output.
#ifndef LEXCOUNT_LEXCOUNT_H_
#define LEXCOUNT_LEXCOUNT_H_

#include "automaton.h"
#include "rt/console.h"

namespace lexcount {

// Reads the automaton, resolves its pass-through transitions, counts the
// accepted words and writes the count, then writes out standard output and
// checks that it all arrived. automaton must be all zero on entry. Any failure
// is raised as an rt::EException (or std::bad_alloc); reporting it is the
// caller's job.
void RunLexcount(rt::TConsole& console, TAutomaton& automaton);

}  // namespace lexcount

#endif  // LEXCOUNT_LEXCOUNT_H_
