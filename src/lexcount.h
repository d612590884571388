// One run of the program, from reading standard input to the last byte of
// standard output, and the driver that turns its outcome into the exit status.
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

// The program: RunLexcount, and for a failure the report on standard error.
// Returns the exit status, 0 after a complete run and 1 after a failure. Every
// allocator reports running out of memory (rt/memory.h), and a failure that
// the C++ runtime has no memory left to throw is still reported, by the
// last-chance report, which then ends the process with status 1 itself.
int RunMain(rt::TConsole& console, TAutomaton& automaton);

}  // namespace lexcount

#endif  // LEXCOUNT_LEXCOUNT_H_
