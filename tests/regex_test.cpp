// lexcount-regex's compiler: exact error messages, canonical output, limits, and
// a seeded differential test against the reference in tests/reference/.
//
// The random test draws expressions from the reference's own generator, so the
// parser is checked too. LEXCOUNT_REGEX_SEED (printed; random when unset) and
// LEXCOUNT_REGEX_CASES replay or widen it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "automaton.h"
#include "bignum.h"
#include "compile.h"
#include "count_words.h"
#include "dfa.h"
#include "lexcount.h"
#include "reference/regex_reference.h"
#include "regex_syntax.h"
#include "rt/console.h"
#include "support/fake_sys.h"
#include "support/outcome.h"
#include "support/run_settings.h"

namespace lexcount::regex {
namespace {

using testing::AllWords;
using testing::Matches;
using testing::RandomExpression;
using testing::TRefNode;

// Checks the regex compiler in three ways: the exact text of its errors, the exact bytes of its
// output, and word-by-word agreement with two other matchers on random expressions. Compile gives
// each expression a fresh default budget and lets ERegexError through; ErrorOf turns that
// exception into its message, and Output prints the automaton as lexcount input. The random test
// draws a syntax tree, prints it as text for Compile, then runs words through the resulting table
// with Accepts while the reference matches the same words on the tree itself. Same finally
// compares whole tables, state numbers included.
TDfa Compile(const std::string& alphabet, const std::string& text) {
  TWorkBudget budget;
  return CompileToCanonical(TAlphabet(alphabet), text, budget);
}

std::string Output(const std::string& alphabet, const std::string& text, int32_t length = 5) {
  return WriteLexcountInput(TAlphabet(alphabet), Compile(alphabet, text), length);
}

// The budget comes in by value, so a call works on its own copy. A compile that succeeds returns
// "(no error)", which lets a test assert success with the same EXPECT_EQ as a failure.
std::string ErrorOf(const std::string& alphabet, const std::string& text,
                    TWorkBudget budget = TWorkBudget()) {
  try {
    CompileToCanonical(TAlphabet(alphabet), text, budget);
  } catch (const ERegexError& e) {
    return e.what();
  }
  return "(no error)";
}

// Takes one table step per letter, using c - 'a' as the column, so 'c' reads column 2. This holds
// only when the alphabet is "a", "ab" or another such run in order, and the word keeps to it. The
// empty word takes no step and gives the start state's own answer.
bool Accepts(const TDfa& dfa, const std::string& word) {
  int32_t state = dfa.Start;
  for (char c : word)
    state = dfa.Next[static_cast<std::size_t>(state)][static_cast<std::size_t>(c - 'a')];
  return dfa.Accepting[static_cast<std::size_t>(state)] != 0;
}

// Compares the numbering as well as the language: two automata that differ only in the order of
// their states are not the same here.
bool Same(const TDfa& a, const TDfa& b) {
  return a.Letters == b.Letters && a.Start == b.Start && a.Next == b.Next &&
         a.Accepting == b.Accepting;
}

// Regex is a std::string because the nesting cases are built by repeating a character.
struct TErrorCase {
  const char* Alphabet;
  std::string Regex;
  std::string Message;
};

TEST(RegexSyntax, ErrorsSayWhatAndWhere) {
  const std::vector<TErrorCase> cases = {
      {"ab", "(ab", "missing ')' for the '(' at position 1"},
      {"ab", "a(b(a)", "missing ')' for the '(' at position 2"},
      {"ab", "ab)", "unmatched ')' at position 3"},
      {"ab", "a|b)a", "unmatched ')' at position 4"},
      {"ab", "abc", "'c' is not a letter of the alphabet at position 3"},
      {"ab", "a\\.", "'.' is not a letter of the alphabet at position 2"},
      {"ab", "[ac]", "'c' is not a letter of the alphabet at position 3"},
      {"ab", "a b",
       "' ' at position 2 is not a letter of the alphabet: blanks are letters in an expression, "
       "never spacing (leave it out, or add it to the alphabet)"},
      {"ab", "[a\t]",
       "\\x09 at position 3 is not a letter of the alphabet: blanks are letters in an "
       "expression, never spacing (leave it out, or add it to the alphabet)"},
      // What other dialects mean otherwise is refused by name.
      {"abcdefghijklmnopqrstuvwxyz", R"(\w\w\w)",
       "'\\w' at position 1 (a word character in other dialects) is not supported: write a set "
       "such as [a-z0-9_]"},
      {"ab", "a\\d+",
       "'\\d' at position 2 (a digit in other dialects) is not supported: write a set of letters "
       "such as [0-9]"},
      {"ab", "[a\\s]",
       "'\\s' at position 3 (a blank in other dialects) is not supported: write a set of letters "
       "such as [ ]"},
      {"ab", "\\ba\\B",
       "'\\b' at position 1 (a word boundary in other dialects) is not supported: leave it out: "
       "the expression always matches whole words"},
      {"ab", "a\\Z",
       "'\\Z' at position 2 (an anchor in other dialects) is not supported: leave it out: the "
       "expression always matches whole words"},
      {"ab", "(a)\\1",
       "'\\1' at position 4 (a back-reference in other dialects) is not supported: write the "
       "group out again"},
      {"ab", "a\\t",
       "'\\t' at position 2 (a control character in other dialects) is not supported: write the "
       "character itself"},
      {"ab", "\\q",
       "'\\q' at position 1 (an escape in other dialects) is not supported: write the letter "
       "without '\\', or a set such as [a-z]"},
      {"ab", "(?:ab)",
       "'(?' at position 1 (a group with options, or a lookaround, in other dialects) is not "
       "supported: write a plain group ( )"},
      {"ab", "a(?=b)",
       "'(?' at position 2 (a group with options, or a lookaround, in other dialects) is not "
       "supported: write a plain group ( )"},
      {"ab", "^ab$",
       "'^' at position 1 is not a letter of the alphabet, and no anchor is needed: the "
       "expression always matches whole words"},
      {"ab", "ab$",
       "'$' at position 3 is not a letter of the alphabet, and no anchor is needed: the "
       "expression always matches whole words"},
      {"ab", "a\\$", "'$' is not a letter of the alphabet at position 2"},
      {"ab", "[a$]", "'$' is not a letter of the alphabet at position 3"},
      // Letters are characters of UTF-8.
      {"a\xC3\xA9", "a\xC3\xA8", "'\xC3\xA8' is not a letter of the alphabet at position 2"},
      {"ab",
       "a\xE9"
       "b",
       "the expression is not valid UTF-8: byte \\xE9 at position 2"},
      {"ab", "[\xC3]", "the expression is not valid UTF-8: byte \\xC3 at position 2"},
      {"ab", "a\xC0\xAF", "the expression is not valid UTF-8: byte \\xC0 at position 2"},
      {"ab", "\xED\xA0\x80", "the expression is not valid UTF-8: byte \\xED at position 1"},
      {"a\xE9", "a", "the alphabet is not valid UTF-8: byte \\xE9 at position 2"},
      {"\xF4\x90\x80\x80", "a", "the alphabet is not valid UTF-8: byte \\xF4 at position 1"},
      {"ab", "a\xC2\x85", "U+0085 is not a letter of the alphabet at position 2"},
      {"\xC3\xA9\xC3\xA9", "a", "the alphabet has '\xC3\xA9' twice"},
      {"ab", "*a", "nothing to repeat before '*' at position 1"},
      {"ab", "a|+", "nothing to repeat before '+' at position 3"},
      {"ab", "a&{2}", "nothing to repeat before '{' at position 3"},
      {"ab", "a{2,1}", "bad repeat bounds {2,1} at position 2"},
      {"ab", "a{,3}", "bad repeat bounds {,3} at position 2"},
      {"ab", "a{x}", "bad repeat bounds {x} at position 2"},
      {"ab", "a{1,2,3}", "bad repeat bounds {1,2,3} at position 2"},
      {"ab", "a{1001}", "repeat bound above 1000 in {1001} at position 2"},
      {"ab", "a{0,99999999999}", "repeat bound above 1000 in {0,99999999999} at position 2"},
      {"ab", "ab{2", "unterminated '{' at position 3"},
      {"ab", "a}", "unmatched '}' at position 2"},
      {"ab", "[]", "empty bracket at position 1"},
      {"ab", "a[^]", "empty bracket at position 2"},
      {"ab", "[ab", "unterminated '[' at position 1"},
      {"ab", "a]", "unmatched ']' at position 2"},
      {"ab", "[b-a]", "reversed range 'b'-'a' at position 2"},
      {"ab", "ab\\", "nothing after '\\' at position 3"},
      {"ab", "~", "nothing to complement after '~' at position 1"},
      {"ab", "a(~)", "nothing to complement after '~' at position 3"},
      {"ab", "~|a", "nothing to complement after '~' at position 1"},
      {"ab", std::string(1001, '(') + std::string(1001, ')'),
       "nesting deeper than 1000 levels at position 1001"},
      {"ab", std::string(1001, '~') + "a", "nesting deeper than 1000 levels at position 1001"},
      {"ab", "a" + std::string(1001, '*'), "nesting deeper than 1000 levels at position 1002"},
      {"ab", std::string(600, '(') + "a" + std::string(401, '*') + std::string(600, ')'),
       "nesting deeper than 1000 levels at position 1002"},
      {"", "a", "the alphabet must have 1 to 26 letters, not 0"},
      {"abcdefghijklmnopqrstuvwxyz0", "a", "the alphabet must have 1 to 26 letters, not 27"},
      {"aba", "a", "the alphabet has 'a' twice"},
      {"a\nb", "a", "the alphabet cannot hold \\x0A: lexcount does not read it as a letter"},
      {"a\rb", "a", "the alphabet cannot hold \\x0D: lexcount does not read it as a letter"},
      {"a\x1a", "a", "the alphabet cannot hold \\x1A: lexcount does not read it as a letter"},
      // Too large in both directions: the reversal does not help.
      {"ab", "(a|b)*a(a|b){12}|(a|b){12}a(a|b)*",
       "the minimal automaton has 16384 states; lexcount reads at most 1000"},
      {"a", "a{1000}", "the minimal automaton has 1001 states; lexcount reads at most 1000"},
      {"ab", "(a|b)*a(a|b){30}|(a|b){30}a(a|b)*",
       "an intermediate automaton passes 100000 states, the limit"},
  };
  for (const TErrorCase& c : cases) {
    std::string message;
    try {
      message = ErrorOf(c.Alphabet, c.Regex);
    } catch (const ERegexError& e) {  // the alphabet itself
      message = e.what();
    }
    EXPECT_EQ(message, c.Message) << "alphabet \"" << c.Alphabet << "\", regex \"" << c.Regex
                                  << "\"";
  }
}

// Exactly 1000 levels must pass, where the error table shows 1001 refused. Size() counts the
// rejecting sink too.
TEST(RegexSyntax, DeepestNestingAndLongestRepeatsCompile) {
  EXPECT_EQ(Compile("ab", std::string(1000, '(') + "a" + std::string(1000, ')')).Size(), 3);
  // An even number of complements cancels out, leaving plain a: the start, the accepting state and
  // the sink.
  EXPECT_EQ(Compile("ab", std::string(1000, '~') + "a").Size(), 3);
  // Nested stars collapse to a*: one accepting state that loops on a, and the sink that b leads
  // to.
  EXPECT_EQ(Compile("ab", "a" + std::string(1000, '*')).Size(), 2);
  EXPECT_EQ(Compile("a", "a{999}").Size(), 1001);  // 1000 states and the sink
}

TEST(RegexLimits, WorkBeyondTheBudgetIsRefused) {
  EXPECT_EQ(ErrorOf("ab", "(a|b)*a(a|b){8}", TWorkBudget(1000)),
            "the expression needs more than 1000 steps of work to compile, the limit");
  EXPECT_EQ(
      ErrorOf("ab", "(a|b)*a(a|b){7}|(a|b){7}a(a|b)*", TWorkBudget(TWorkBudget::DefaultUnits, 600)),
      "an intermediate automaton passes 600 states, the limit");
  EXPECT_EQ(
      ErrorOf("ab", "(a|b)*a(a|b){6}|(a|b){6}a(a|b)*", TWorkBudget(TWorkBudget::DefaultUnits, 600)),
      "(no error)");
  // The longest word of a finite language repeated tells at once: 100 * 1000
  // letters need 100002 states.
  TWorkBudget budget;
  EXPECT_EQ(ErrorOf("ab", "(.{0,100}){1000}", budget),
            "an intermediate automaton passes 100000 states, the limit");
  EXPECT_THROW(CompileToCanonical(TAlphabet("ab"), "(.{0,100}){1000}", budget), ERegexError);
  EXPECT_LT(budget.Spent(), 100000);
  EXPECT_EQ(ErrorOf("ab", ".*(.{0,100}){2}b",
                    TWorkBudget(TWorkBudget::DefaultUnits, TWorkBudget::DefaultStates, 5000)),
            "a subset construction holds more than 5000 state numbers, the limit");
}

TEST(RegexOutput, IsLexcountInputForTheCanonicalAutomaton) {
  // Words ending in abb: 4 states in breadth-first order from the start.
  EXPECT_EQ(Output("ab", "(a|b)*abb", 20),
            "ab\n4 1 1\n4\n2 1\n2 3\n2 4\n2 1\n0 0\n0 0\n0 0\n0 0\n20\n");
  // The rejecting sink is state 0, never written as a state of its own.
  EXPECT_EQ(Output("xyz", "xy", 2), "xyz\n3 1 1\n3\n2 0 0\n0 3 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n2\n");
  // No states at all for the empty language; start 0 is the dead state.
  EXPECT_EQ(Output("ab", "a&b", 7), "ab\n0 0 0\n7\n");
  EXPECT_EQ(Output("ab", "", 0), "ab\n1 1 1\n1\n0 0\n0 0\n0\n");
  EXPECT_EQ(Output(" \t", "~()", 2147483647), " \t\n2 1 1\n2\n2 2\n2 2\n0 0\n0 0\n2147483647\n");
  // A letter of several bytes is one byte of the alphabet line: the first of
  // A..Z, a..z that no other letter is.
  EXPECT_EQ(Output("a\xC3\xA9", ".", 1), "aA\n2 1 1\n2\n2 2\n0 0\n0 0\n0 0\n1\n");
  EXPECT_EQ(Output("\xC3\xA9"
                   "A"
                   "\xD0\xB6"
                   "C",
                   "\xD0\xB6", 1),
            "BADC\n2 1 1\n2\n0 0 2 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n1\n");
}

TEST(RegexOutput, EqualLanguagesGiveEqualBytes) {
  struct TGroup {
    const char* Alphabet;
    std::vector<std::string> Regexes;
  };
  const std::vector<TGroup> groups = {
      {"ab", {"(a|b)*", "(a*b*)*", "~(~.*)", ".*", "[ab]*", "(()|a|b)+"}},
      {"abc", {"(a|b)*", "[^c]*", "[a-b]*&.*", "~(.*c.*)"}},
      {"abc", {"a&b", "~.*", "[ab]&c", "(a{2}){3}&a{5}"}},
      {"ab", {"(a|b)*abb", ".*abb", "(.*&.*a)bb", "(a|b|ab)*abb"}},
      {"ab", {"~(.*aa.*)", "(b|ab)*(a|())", "~(.*a{2}.*)&.*"}},
      {"abc", {"a{2,4}", "aa(a|())(a|())", "a{2}a?a?", "(a{2,3}|a{3,4})"}},
      {"abc", {"c*", "c{0,}", "(c+)?", "(c*)*", "c**"}},
      // The lazy mark changes nothing; a repeat after it stacks as ever.
      {"ab", {"a+", "a+?", "(a+?)"}},
      {"ab", {"a{2,3}", "a{2,3}?", "a{2}a??"}},
      {"ab", {"(a{2})?", "a{2}??", "(a{2}?)?"}},
      {"ab", {"a*", "a*?", "a+??", "a*?*"}},
  };
  for (const TGroup& group : groups) {
    for (const std::string& regex : group.Regexes) {
      EXPECT_EQ(Output(group.Alphabet, regex), Output(group.Alphabet, group.Regexes.front()))
          << regex;
    }
  }
}

// The notes of a compilation: its warnings, then its note on reversal.
std::vector<std::string> NotesOf(const std::string& alphabet, const std::string& text) {
  TWorkBudget budget;
  TCompileNotes notes;
  CompileToCanonical(TAlphabet(alphabet), text, budget, &notes);
  std::vector<std::string> all = notes.Warnings;
  if (!notes.Reversal.empty()) all.push_back("note: " + notes.Reversal);
  return all;
}

TEST(RegexNotes, PartsThatMatchNothingAreNamed) {
  struct TNotesCase {
    const char* Alphabet;
    const char* Regex;
    std::vector<std::string> Notes;
  };
  const std::vector<TNotesCase> cases = {
      {"abc",
       ".*abc.*&~.*cc.*",
       {"'~.*' at position 9 matches no word; '~' applies to '.*' alone: did you mean "
        "'~(.*cc.*)'?"}},
      {"abc", ".*abc.*&~(.*cc.*)", {}},
      // Where the emptiness starts, once: not in the parts that hold it.
      {"ab", "(a&b)*b|a", {"'(a&b)' at position 1 matches no word"}},
      {"ab", "[^ab]a", {"'[^ab]' at position 1 matches no word"}},
      {"ab",
       "(a&b)|(b&a)",
       {"'(a&b)' at position 1 matches no word", "'(b&a)' at position 7 matches no word"}},
      // A '~' in parentheses, or with nothing after it, is what it looks like.
      {"ab", "(~.*)a|b", {"'(~.*)' at position 1 matches no word"}},
      {"ab", "a~.*|b", {"'~.*' at position 2 matches no word"}},
      // The whole expression may mean to match nothing.
      {"ab", "a&b", {}},
      {"ab", "(~.*)", {}},
  };
  for (const TNotesCase& c : cases) EXPECT_EQ(NotesOf(c.Alphabet, c.Regex), c.Notes) << c.Regex;
}

TEST(RegexNotes, TheReversedLanguageWhereItFits) {
  // 1024 states one way, 11 the other: the output is that of the reversal.
  EXPECT_EQ(NotesOf("ab", "(a|b)*a(a|b){9}"),
            (std::vector<std::string>{
                "note: the minimal automaton has 1024 states; lexcount reads at most 1000, so the "
                "automaton is that of the reversed language (11 states), which has as many words "
                "of each length"}));
  EXPECT_EQ(Output("ab", "(a|b)*a(a|b){9}", 20), Output("ab", "(a|b){9}a(a|b)*", 20));
  // Past a limit one way, within it the other.
  EXPECT_EQ(NotesOf("ab", "(a|b)*a(a|b){30}"),
            (std::vector<std::string>{
                "note: an intermediate automaton passes 100000 states, the limit, so the "
                "automaton is that of the reversed language (32 states), which has as many words "
                "of each length"}));
  EXPECT_EQ(Output("ab", "(a|b)*a(a|b){30}"), Output("ab", "(a|b){30}a(a|b)*"));
}

// libstdc++'s std::regex backtracks, without bound on a repeat of something
// that matches the empty word: such expressions are left to the matcher.
bool SafeForStdRegex(const TRefNode& node) {
  if (node.Kind == TRefNode::Intersection || node.Kind == TRefNode::Complement) return false;
  // Asks the reference whether the repeated part can match the empty word, which rules out
  // expressions such as (a*)*.
  if (node.Kind == TRefNode::Repeat && Matches(node.Children[0], "")) return false;
  return std::all_of(node.Children.begin(), node.Children.end(), SafeForStdRegex);
}

// The count that `lexcount-regex --count` prints for canonical at length:
// its tables counted in process.
std::string DirectCount(const TDfa& canonical, int32_t length) {
  auto automaton = std::make_unique<TAutomaton>();
  ToAutomaton(canonical, length, *automaton);
  return testing::Decimal(CountWords(*automaton));
}

// What `lexcount-regex ... | lexcount` prints: the written input, run through
// lexcount's own reader, counting and output.
std::string PipedCount(const TAlphabet& alphabet, const TDfa& canonical, int32_t length) {
  testing::TFakeSys sys(WriteLexcountInput(alphabet, canonical, length));
  auto console = std::make_unique<rt::TConsole>();
  auto automaton = std::make_unique<TAutomaton>();
  RunLexcount(*console, *automaton);
  return sys.Written(1);
}

// text with the letters a, b and c spelled as characters of 2, 3 and 4 bytes
// in UTF-8, in the same order of code points: e with acute, zhe, a face.
std::string Widened(const std::string& text) {
  std::string wide;
  for (char c : text) {
    switch (c) {
      case 'a': wide += "\xC3\xA9"; break;
      case 'b': wide += "\xD0\xB6"; break;
      case 'c': wide += "\xF0\x9F\x98\x80"; break;
      default: wide += c; break;
    }
  }
  return wide;
}

TEST(RegexCompile, SeededRandomExpressionsAgainstReference) {
  const uint64_t seed = EnvNumber("LEXCOUNT_REGEX_SEED", DefaultSeed);
  const uint64_t cases = EnvNumber("LEXCOUNT_REGEX_CASES", 1000);
  std::printf("random run: LEXCOUNT_REGEX_SEED=%" PRIu64 " LEXCOUNT_REGEX_CASES=%" PRIu64 "\n",
              seed, cases);
  std::mt19937_64 rng(seed);
  for (uint64_t n = 0; n < cases; ++n) {
    const auto letters = static_cast<int32_t>(1 + n % 3);
    const bool extensions = n % 2 == 1;
    const TRefNode tree =
        RandomExpression(rng, letters, static_cast<int32_t>(1 + n % 4), extensions);
    // Every fourth case spells the letters as characters of 2, 3 and 4
    // bytes, in the same order of code points.
    const bool wide = n % 4 == 3;
    const std::string plain_alphabet =
        std::string("abc").substr(0, static_cast<std::size_t>(letters));
    const std::string text = wide ? Widened(testing::ToRegex(tree)) : testing::ToRegex(tree);
    const std::string alphabet = wide ? Widened(plain_alphabet) : plain_alphabet;
    std::string trace = "case " + std::to_string(n);
    trace += ": alphabet " + alphabet;
    trace += ", regex " + text;
    SCOPED_TRACE(trace);
    TDfa dfa;
    ASSERT_NO_THROW(dfa = Compile(alphabet, text));
    const bool plain = SafeForStdRegex(tree);
    const std::regex ecma(plain ? testing::ToEcmaScript(tree) : std::string("x"),
                          std::regex::ECMAScript);
    // Every word up to a few hundred of them: lengths 10, 7 and 5. The
    // count of each length, by brute force, is what --count and the pipe give.
    const int32_t longest = letters == 1 ? 10 : letters == 2 ? 7 : 5;
    std::vector<int64_t> matching(static_cast<std::size_t>(longest) + 1, 0);
    for (const std::string& word : AllWords(letters, longest)) {
      const bool accepted = Accepts(dfa, word);
      ASSERT_EQ(accepted, Matches(tree, word)) << "word \"" << word << "\"";
      if (plain) {
        ASSERT_EQ(accepted, std::regex_match(word, ecma)) << "word \"" << word << "\"";
      }
      matching[word.size()] += accepted ? 1 : 0;
    }
    const auto length = static_cast<int32_t>(n % static_cast<uint64_t>(longest + 1));
    const std::string expected = std::to_string(matching[static_cast<std::size_t>(length)]);
    ASSERT_EQ(DirectCount(dfa, length), expected) << "length " << length;
    ASSERT_EQ(PipedCount(TAlphabet(alphabet), dfa, length), expected) << "length " << length;
    // Minimal and canonical: minimising and numbering again changes nothing.
    TWorkBudget budget;
    ASSERT_TRUE(Same(Canonical(Minimize(dfa, budget)), dfa));
  }
}

}  // namespace
}  // namespace lexcount::regex
