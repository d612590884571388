// lexcount: counts the words of a given length that a finite automaton read
// from standard input accepts, and writes the count to standard output.
#include "automaton.h"
#include "lexcount.h"
#include "rt/console.h"
#include "rt/sys.h"

namespace {

// Static storage: zero at start, and no allocation on the way to a result.
lexcount::TAutomaton Automaton;
lexcount::rt::TConsole Console;

}  // namespace

int main() {
  lexcount::rt::SysIgnoreBrokenPipe();
  return lexcount::RunMain(Console, Automaton);
}
