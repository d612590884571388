// lexcount: counts the words of a given length that a finite automaton read
// from standard input accepts, and writes the count to standard output.
//
// This is the only place that turns a failure into the report on standard error
// and exit status 1.
#include <new>

#include "automaton.h"
#include "lexcount.h"
#include "rt/console.h"
#include "rt/errors.h"
#include "rt/failure_report.h"
#include "rt/sys.h"

namespace {

// Static storage: zero at start, and no allocation on the way to a result.
lexcount::TAutomaton Automaton;
lexcount::rt::TConsole Console;
// Exists before any allocation can fail.
const lexcount::rt::EOutOfMemory OutOfMemory;

}  // namespace

int main() {
  lexcount::rt::SysIgnoreBrokenPipe();
  try {
    lexcount::RunLexcount(Console, Automaton);
    return 0;
  } catch (const lexcount::rt::EException& failure) {
    lexcount::rt::ReportFailure(failure, Console);
  } catch (const std::bad_alloc&) {
    lexcount::rt::ReportFailure(OutOfMemory, Console);
  }
  return 1;
}
