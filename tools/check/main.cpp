// lexcount-check: reads a lexcount input from standard input and says what
// lexcount makes of it, with a warning for whatever looks like a mistake;
// with --dot it draws the automaton instead, in Graphviz's DOT language.
//
// Exit status 0 when nothing looks wrong, 1 when the account holds a warning,
// 2 when lexcount would fail on the input.
#include <new>
#include <string>
#include <string_view>

#include "automaton.h"
#include "dot.h"
#include "explain.h"
#include "rt/console.h"
#include "rt/sys.h"
#include "version.h"

namespace {

// Static storage, as in lexcount: zero at start, and no large allocation.
lexcount::TAutomaton Read;
lexcount::TAutomaton Scratch;
lexcount::rt::TConsole Console;

constexpr std::string_view Usage =
    "Usage: lexcount-check [--dot] < FILE\n"
    "Reads a lexcount input as lexcount does and prints what it reads: letters,\n"
    "states, accepting states, word length, pass-through moves and where they\n"
    "resolve, with a warning for what looks like a mistake and the failure that\n"
    "lexcount would report.\n"
    "  --dot       print the automaton as read in Graphviz's DOT language instead\n"
    "              (lexcount-check --dot < FILE | dot -Tsvg > FILE.svg), and the\n"
    "              account on standard error\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "Exit status: 0 nothing looks wrong, 1 a warning, 2 lexcount would fail.\n";

void Write(int fd, const std::string& text) {
  lexcount::rt::SysWriteAll(fd, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  lexcount::rt::SysIgnoreBrokenPipe();
  const std::string_view arg = argc > 1 ? argv[1] : "";
  const bool dot = arg == "--dot";
  if (argc > 2 || (argc == 2 && !dot)) {
    if (arg == "-h" || arg == "--help") {
      Write(1, std::string(Usage));
      return 0;
    }
    if (arg == "--version") {
      Write(1, "lexcount-check " + std::string(lexcount::Version) + "\n");
      return 0;
    }
    Write(2, "lexcount-check: unexpected argument '" +
                 std::string(argc > 2 && dot ? argv[2] : arg) +
                 "'; the input comes from standard input (see --help)\n");
    return 2;
  }
  std::string account;
  lexcount::check::TReading reading;
  lexcount::check::TVerdict verdict = lexcount::check::TVerdict::Fails;
  try {
    verdict = lexcount::check::ExplainInput(Console, Read, Scratch, account, &reading);
  } catch (const std::bad_alloc&) {
    account += "lexcount-check: out of memory\n";
  }
  if (dot) {
    // The picture on standard output, where a pipe takes it to dot; the
    // account beside it on standard error. No picture of an input that
    // lexcount cannot read.
    Write(2, account);
    if (!reading.Complete) return 2;
    const std::string graph = lexcount::check::DotGraph(Read, reading.AlphabetHead);
    if (lexcount::rt::SysWriteAll(1, graph.data(), graph.size()) != 0) return 2;
  } else if (lexcount::rt::SysWriteAll(1, account.data(), account.size()) != 0) {
    return 2;
  }
  return static_cast<int>(verdict);
}
