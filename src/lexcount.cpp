#include "lexcount.h"

#include <new>

#include "bignum.h"
#include "count_words.h"
#include "pass_through.h"
#include "reader.h"
#include "rt/errors.h"
#include "rt/failure_report.h"
#include "rt/memory.h"

namespace lexcount {

void RunLexcount(rt::TConsole& console, TAutomaton& automaton) {
  ReadAutomaton(console, automaton);
  ResolvePassThrough(automaton);
  const TBigNum total = CountWords(automaton);
  WriteBig(console, total);
  // Output to a file or pipe is still buffered here. A failure to write it out
  // must not pass for success.
  console.Output.Close();
  console.Io.Check();
}

int RunMain(rt::TConsole& console, TAutomaton& automaton) {
  rt::RouteAllocators();
  rt::ClearRaisedFailure();
  const rt::TLastChanceReport last_chance(console);
  int status = 1;
  try {
    RunLexcount(console, automaton);
    status = 0;
  } catch (const rt::EException& failure) {
    rt::ReportFailure(failure, console);
  } catch (const std::bad_alloc&) {
    rt::ReportFailure(rt::EOutOfMemory(), console);
  }
  rt::ClearRaisedFailure();
  return status;
}

}  // namespace lexcount
