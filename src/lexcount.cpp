#include "lexcount.h"

#include "bignum.h"
#include "count_words.h"
#include "pass_through.h"
#include "reader.h"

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

}  // namespace lexcount
