// lexcount-regex: writes lexcount's input for the minimal automaton of a
// regular expression, so that `lexcount-regex -a ab -n 20 '(a|b)*abb' | lexcount`
// counts the words of length 20 that the expression matches; with --count it
// counts them itself, with lexcount's engine, for one length or a range.
//
// Exit status 0 with the input (or the counts) on standard output; 1 when a
// count fails as lexcount would fail on the input, with one line on standard
// error; 2 with one line on standard error, and nothing on standard output,
// for any error of the expression or the options.
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "automaton.h"
#include "bignum.h"
#include "compile.h"
#include "count_words.h"
#include "regex_syntax.h"
#include "rt/errors.h"
#include "rt/io_status.h"
#include "rt/memory.h"
#include "rt/sys.h"
#include "rt/text_output.h"
#include "version.h"

namespace {

using lexcount::regex::ERegexError;

constexpr std::string_view Usage =
    "Usage: lexcount-regex -a ALPHABET -n LENGTH [-c] REGEX\n"
    "       lexcount-regex -a ALPHABET -n FROM..TO -c REGEX\n"
    "Writes the input of lexcount for the minimal automaton of REGEX over ALPHABET\n"
    "and the word length LENGTH: `lexcount-regex ... | lexcount` counts the words\n"
    "of length LENGTH that REGEX matches. With -c it prints that count itself,\n"
    "and for a range FROM..TO a line LENGTH<TAB>COUNT for each length.\n"
    "\n"
    "  -a, --alphabet ALPHABET  1 to 26 distinct characters; letter j is the j-th one\n"
    "  -n, --length LENGTH      the word length, a decimal number 0 to 2147483647,\n"
    "                           or with -c a range FROM..TO of them\n"
    "  -c, --count              print the count, computed as lexcount computes it\n"
    "  -h, --help               print this help and exit\n"
    "      --version            print the version and exit\n"
    "\n"
    "REGEX matches whole words. ALPHABET and REGEX are UTF-8: each character is a\n"
    "letter, blanks included. A letter matches itself, \\ makes the next character a\n"
    "literal, . matches any letter; [abc], [a-c] and [^...] are sets of letters.\n"
    "From the loosest binding: | (or), & (and), concatenation, prefix ~ (all other\n"
    "words: ~a* is ~(a*)), and the repeats *, +, ?, {m}, {m,}, {m,n} (n <= 1000),\n"
    "each optionally lazy (a+? matches what a+ does). ( ) groups; the empty\n"
    "expression matches the empty word. Refused by name, as other dialects mean\n"
    "them otherwise: \\ before an ASCII letter or digit (\\w \\d \\s \\b \\1 ...:\n"
    "write a set such as [a-z]), (?, and ^ and $ where they are not letters.\n"
    "\n"
    "A part that matches no word is named in a warning.\n"
    "\n"
    "Limits: the result has at most 1000 states (what lexcount reads), else the\n"
    "automaton of the reversed expression is taken, which has as many words of each\n"
    "length, if it fits (with a note); no intermediate automaton may pass 100000\n"
    "states, no subset construction hold 16000000 state numbers, nor the compilation\n"
    "take 200000000 steps of work; groups, ~ and repeats of repeats nest at most\n"
    "1000 deep.\n"
    "Exit status: 0 on success; 1 when a count fails as lexcount would (it needs\n"
    "more than 99 digits); 2 on any other error. Errors are one line on standard\n"
    "error.\n";

// The word lengths asked for: one, or with --count a range FROM..TO.
struct TLengths {
  int32_t From = 0;
  int32_t To = 0;
  bool Range = false;
};

struct TOptions {
  std::optional<std::string> Alphabet;
  std::optional<TLengths> Lengths;
  std::optional<std::string> Regex;
  bool Count = false;
  bool Help = false;
  bool Version = false;
};

int32_t ParseLength(const std::string& text, const std::string& shown) {
  int64_t value = 0;
  bool good = !text.empty() && text.size() <= 10;
  for (char c : text) {
    good = good && c >= '0' && c <= '9';
    if (good) value = value * 10 + (c - '0');
  }
  if (!good || value > INT32_MAX)
    throw ERegexError("bad length '" + shown +
                      "': give a decimal number 0 to 2147483647 (or FROM..TO with --count)");
  return static_cast<int32_t>(value);
}

TLengths ParseLengths(const std::string& text) {
  const std::size_t dots = text.find("..");
  if (dots == std::string::npos) {
    const int32_t length = ParseLength(text, text);
    return {length, length, false};
  }
  const TLengths range{ParseLength(text.substr(0, dots), text),
                       ParseLength(text.substr(dots + 2), text), true};
  if (range.From > range.To) throw ERegexError("bad length range '" + text + "': FROM is above TO");
  return range;
}

TOptions ParseOptions(const std::vector<std::string>& args) {
  TOptions options;
  bool only_operands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_operands || arg.size() < 2 || arg[0] != '-') {
      if (options.Regex) throw ERegexError("more than one REGEX: '" + arg + "' (see --help)");
      options.Regex = arg;
      continue;
    }
    if (arg == "--") {
      only_operands = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options.Help = true;
      continue;
    }
    if (arg == "--version") {
      options.Version = true;
      continue;
    }
    if (arg == "-c" || arg == "--count") {
      options.Count = true;
      continue;
    }
    // -a X, -aX, --alphabet X, --alphabet=X; the same for -n.
    std::string name = arg;
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0) {
      const std::size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
    }
    const bool alphabet = name == "-a" || name == "--alphabet";
    if (!alphabet && name != "-n" && name != "--length")
      throw ERegexError("unknown option '" + name + "' (see --help)");
    if (!value) {
      if (i + 1 == args.size()) throw ERegexError("option '" + name + "' needs a value");
      value = args[++i];
    }
    if (alphabet)
      options.Alphabet = *value;
    else
      options.Lengths = ParseLengths(*value);
  }
  return options;
}

// Standard output, buffered by the runtime layer; a failed write stays
// pending in Io until the check at the end of the run.
lexcount::rt::TIoStatus Io;
lexcount::rt::TTextOutput Output{1, Io};

std::string Decimal(const lexcount::TBigNum& value) {
  std::string digits;
  lexcount::ForEachDecimalGroup(value, [&digits](std::string_view group) { digits += group; });
  return digits;
}

void WriteError(const std::string& line) {
  const std::string text = "lexcount-regex: " + line + "\n";
  lexcount::rt::SysWriteAll(2, text.data(), text.size());
}

// A count that lexcount fails on: it needs more than 99 digits.
class ECountTooLarge : public std::runtime_error {
 public:
  explicit ECountTooLarge(int32_t length)
      : std::runtime_error("the count for length " + std::to_string(length) +
                           ", or a count on the way to it, needs more than 99 digits") {}
};

// The counts of automaton's words, as lexcount counts them: the count alone
// for one length, else a line "LENGTH<TAB>COUNT" for each length.
void PrintCounts(lexcount::TAutomaton& automaton, const TLengths& lengths) {
  int32_t next = lengths.From;  // the length being counted
  try {
    if (!lengths.Range) {
      automaton.WordLength = lengths.From;
      Output.Write(Decimal(lexcount::CountWords(automaton)) + "\n");
      return;
    }
    lexcount::CountLengths(automaton, lengths.From, lengths.To,
                           [&next](int32_t length, const lexcount::TBigNum& count) {
                             Output.Write(std::to_string(length) + "\t" + Decimal(count) + "\n");
                             next = length + 1;
                           });
  } catch (const lexcount::rt::EAssertionFailed&) {
    // The one failure of counting that the tables of a compiled expression
    // can reach: their targets and start state are always in range.
    throw ECountTooLarge(next);
  }
}

void Run(const std::vector<std::string>& args) {
  const TOptions options = ParseOptions(args);
  if (options.Help) {
    Output.Write(Usage);
    return;
  }
  if (options.Version) {
    Output.Write("lexcount-regex " + std::string(lexcount::Version) + "\n");
    return;
  }
  if (!options.Alphabet) throw ERegexError("missing -a ALPHABET (see --help)");
  if (!options.Lengths) throw ERegexError("missing -n LENGTH (see --help)");
  if (!options.Regex) throw ERegexError("missing REGEX (see --help)");
  if (options.Lengths->Range && !options.Count)
    throw ERegexError("a range of lengths needs --count: lexcount reads one length");
  const lexcount::regex::TAlphabet alphabet(*options.Alphabet);
  lexcount::regex::TWorkBudget budget;
  lexcount::regex::TCompileNotes notes;
  const lexcount::regex::TDfa canonical =
      lexcount::regex::CompileToCanonical(alphabet, *options.Regex, budget, &notes);
  for (const std::string& warning : notes.Warnings) WriteError("warning: " + warning);
  if (!notes.Reversal.empty()) WriteError("note: " + notes.Reversal);
  if (options.Count) {
    const auto automaton = std::make_unique<lexcount::TAutomaton>();  // large: off the stack
    lexcount::regex::ToAutomaton(canonical, options.Lengths->From, *automaton);
    PrintCounts(*automaton, *options.Lengths);
  } else {
    Output.Write(lexcount::regex::WriteLexcountInput(alphabet, canonical, options.Lengths->From));
  }
}

}  // namespace

int main(int argc, char** argv) {
  lexcount::rt::SysIgnoreBrokenPipe();
  lexcount::rt::RouteAllocators();
  try {
    Run(std::vector<std::string>(argv + 1, argv + argc));
    Output.Close();
    Io.Check();
    return 0;
  } catch (const ERegexError& error) {
    WriteError(error.what());
  } catch (const ECountTooLarge& error) {
    // The counts before it stand: they go out first.
    Output.Flush();
    WriteError(error.what());
    return 1;
  } catch (const lexcount::rt::EInOutError& error) {
    WriteError("cannot write standard output: " + std::string(error.Message()));
  } catch (const lexcount::rt::EException& error) {
    WriteError(std::string(error.ClassName()) + ": " + error.Message());
  } catch (const std::bad_alloc&) {
    WriteError("out of memory");
  }
  return 2;
}
