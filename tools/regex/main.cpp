// lexcount-regex: writes lexcount's input for the minimal automaton of a
// regular expression, so that `lexcount-regex -a ab -n 20 '(a|b)*abb' | lexcount`
// counts the words of length 20 that the expression matches.
//
// Exit status 0 with the input on standard output; 2 with one line on standard
// error, and nothing on standard output, for any error.
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile.h"
#include "regex_syntax.h"
#include "rt/sys.h"
#include "version.h"

namespace {

using lexcount::regex::ERegexError;

constexpr std::string_view Usage =
    "Usage: lexcount-regex -a ALPHABET -n LENGTH REGEX\n"
    "Writes the input of lexcount for the minimal automaton of REGEX over ALPHABET\n"
    "and the word length LENGTH: `lexcount-regex ... | lexcount` counts the words\n"
    "of length LENGTH that REGEX matches.\n"
    "\n"
    "  -a, --alphabet ALPHABET  1 to 26 distinct bytes; letter j is the j-th byte\n"
    "  -n, --length LENGTH      the word length, a decimal number 0 to 2147483647\n"
    "  -h, --help               print this help and exit\n"
    "      --version            print the version and exit\n"
    "\n"
    "REGEX matches whole words. A letter matches itself, \\ makes the next byte a\n"
    "literal, . matches any letter; [abc], [a-c] and [^...] are sets of letters.\n"
    "From the loosest binding: | (or), & (and), concatenation, prefix ~ (all other\n"
    "words: ~a* is ~(a*)), and the repeats *, +, ?, {m}, {m,}, {m,n} (n <= 1000).\n"
    "( ) groups; the empty expression matches the empty word.\n"
    "\n"
    "Limits: the result has at most 1000 states (what lexcount reads); no\n"
    "intermediate automaton may pass 100000 states, no subset construction hold\n"
    "16000000 state numbers, nor the compilation take 200000000 steps of work;\n"
    "groups, ~ and repeats of repeats nest at most 1000 deep.\n"
    "Exit status: 0 on success, 2 on any error, with one line on standard error.\n";

struct TOptions {
  std::optional<std::string> Alphabet;
  std::optional<int32_t> Length;
  std::optional<std::string> Regex;
  bool Help = false;
  bool Version = false;
};

int32_t ParseLength(const std::string& text) {
  int64_t value = 0;
  bool good = !text.empty() && text.size() <= 10;
  for (char c : text) {
    good = good && c >= '0' && c <= '9';
    if (good) value = value * 10 + (c - '0');
  }
  if (!good || value > INT32_MAX)
    throw ERegexError("bad length '" + text + "': give a decimal number 0 to 2147483647");
  return static_cast<int32_t>(value);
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
      options.Length = ParseLength(*value);
  }
  return options;
}

void Write(int fd, std::string_view text) {
  if (const int error = lexcount::rt::SysWriteAll(fd, text.data(), text.size()); error != 0)
    throw ERegexError(std::string("cannot write ") +
                      (fd == 1 ? "standard output" : "standard error") + ": error " +
                      std::to_string(error));
}

int Run(const std::vector<std::string>& args) {
  const TOptions options = ParseOptions(args);
  if (options.Help) {
    Write(1, Usage);
    return 0;
  }
  if (options.Version) {
    Write(1, "lexcount-regex " + std::string(lexcount::Version) + "\n");
    return 0;
  }
  if (!options.Alphabet) throw ERegexError("missing -a ALPHABET (see --help)");
  if (!options.Length) throw ERegexError("missing -n LENGTH (see --help)");
  if (!options.Regex) throw ERegexError("missing REGEX (see --help)");
  const lexcount::regex::TAlphabet alphabet(*options.Alphabet);
  lexcount::regex::TWorkBudget budget;
  const lexcount::regex::TDfa canonical =
      lexcount::regex::CompileToCanonical(alphabet, *options.Regex, budget);
  Write(1, lexcount::regex::WriteLexcountInput(alphabet, canonical, *options.Length));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  lexcount::rt::SysIgnoreBrokenPipe();
  std::string message;
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ERegexError& error) {
    message = error.what();
  } catch (const std::bad_alloc&) {
    message = "out of memory";
  }
  message = "lexcount-regex: " + message + "\n";
  lexcount::rt::SysWriteAll(2, message.data(), message.size());
  return 2;
}
