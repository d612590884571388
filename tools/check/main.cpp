// lexcount-check: reads a lexcount input from standard input and says what
// lexcount makes of it, with a warning for whatever looks like a mistake.
//
// Exit status 0 when nothing looks wrong, 1 when the account holds a warning,
// 2 when lexcount would fail on the input.
#include <new>
#include <string>
#include <string_view>

#include "automaton.h"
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
    "Usage: lexcount-check < FILE\n"
    "Reads a lexcount input as lexcount does and prints what it reads: letters,\n"
    "states, accepting states, word length, pass-through moves and where they\n"
    "resolve, with a warning for what looks like a mistake and the failure that\n"
    "lexcount would report.\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "Exit status: 0 nothing looks wrong, 1 a warning, 2 lexcount would fail.\n";

}  // namespace

int main(int argc, char** argv) {
  lexcount::rt::SysIgnoreBrokenPipe();
  if (argc > 1) {
    const std::string_view arg = argv[1];
    const bool help = arg == "-h" || arg == "--help";
    const bool version = arg == "--version";
    const std::string text = help ? std::string(Usage)
                             : version
                                 ? "lexcount-check " + std::string(lexcount::Version) + "\n"
                                 : "lexcount-check: unexpected argument '" + std::string(arg) +
                                       "'; the input comes from standard input (see --help)\n";
    lexcount::rt::SysWriteAll(help || version ? 1 : 2, text.data(), text.size());
    return help || version ? 0 : 2;
  }
  std::string account;
  lexcount::check::TVerdict verdict = lexcount::check::TVerdict::Fails;
  try {
    verdict = lexcount::check::ExplainInput(Console, Read, Scratch, account);
  } catch (const std::bad_alloc&) {
    account += "lexcount-check: out of memory\n";
  }
  if (lexcount::rt::SysWriteAll(1, account.data(), account.size()) != 0) return 2;
  return static_cast<int>(verdict);
}
