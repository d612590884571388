// lexcount-check's account: one table of inputs, each mistake a new user makes,
// a clean input and each failure lexcount reports, with the exact account and
// verdict. The input is served through the system-call fake, so the reads are
// lexcount's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automaton.h"
#include "dot.h"
#include "explain.h"
#include "rt/console.h"
#include "support/fake_sys.h"

namespace lexcount::check {
namespace {

// Feeds small text inputs to ExplainInput and compares the account it writes, and the verdict it
// returns, with expected values. A table row carries an input and its two expected results; a
// single parameterised test body runs the table, and the last macro joins the two. In that body
// the input goes into a TFakeSys, ExplainInput reads it by way of a TConsole and fills an
// automaton and the account string. Two tests stand outside the table because they need more than
// a row can hold: one passes the automaton and the TReading on to DotGraph, the other closes
// standard input. The tests share no mutable state: each builds its own fake, console and automata
// before the call.
struct TCheckCase {
  // Becomes the last part of the googletest name through CaseName, which turns every character
  // other than a letter or digit into an underscore. Names must therefore stay distinct after that
  // change: "a-b" and "a b" would both become "a_b", and googletest demands unique names.
  const char* Name;
  // The exact bytes served, line ends included. A row given as a plain literal is converted from a
  // C string, so it would stop at the first zero byte; an input that holds one needs a std::string
  // built with an explicit length.
  std::string Input;
  // The whole text, compared byte for byte, so the order of the lines counts too. Work it out by
  // placing the numbers in their fields. In "a row one number short" the targets become 2 1, 1 3,
  // 3 0 and the flags 0 1, 0 0, 0 3, with nothing left for the word length. So state 1, letter 2
  // has flag 1 and target 1, a cycle on itself, and state 3, letter 2 has the flag 3: these are
  // the two later warnings.
  std::string Account;
  // Goes with the text in every row: Fails where the account has an "error:" line, Warnings where
  // it has a "warning:" line and no error, Clean where it has neither. A new row should keep to
  // this.
  TVerdict Verdict;
};

// Joins copies of a text of any length, where the std::string(n, c) constructor repeats a single
// character only. Each copy keeps its trailing blank, so the next number can follow directly:
// Repeat("1 ", 3) + "9" is "1 1 1 9". With times at 0 or below the result is empty.
std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int k = 0; k < times; ++k) all += text;
  return all;
}

// Shared by the LF and the CR LF row, which must give the same account. State 2 on "a" has target
// 1 with flag 1, and state 1 on "a" has the ordinary target 2, hence "resolves to state 2". Cases
// copies this string while it is being initialised, and objects at namespace scope are initialised
// in the order they are defined in the file, so it has to stay above the table.
const std::string ContainsAbAccount =
    "letters: 2 (alphabet line \"ab\")\n"
    "states: 3, start state 1\n"
    "accepting states: 3\n"
    "word length: 3\n"
    "pass-through: state 2, letter 1 (\"a\") passes through to state 1, resolves to state 2\n";

// After the alphabet line the numbers are the state count, the start state, the count of accepting
// states, those states, one target per state and letter, one pass flag per state and letter, and
// the word length. This gives the shortfalls in the accounts. "forgotten pass-flag table" has 3
// states and 2 letters, so it needs 4 + 6 + 6 + 1 = 17 numbers and has 11: 6 short. "the alphabet
// line missing" reads 7 letters and 2 states, needs 4 + 14 + 14 + 1 = 33 and has 13: 20 short, the
// ninth target being the last one present.
const std::vector<TCheckCase> Cases = {
    {"clean input", "ab\n3 1 1 3\n2 1\n1 3\n3 3\n0 0\n1 0\n0 0\n3\n", ContainsAbAccount,
     TVerdict::Clean},
    {"clean input with CR LF", "ab\r\n3 1 1 3\r\n2 1 1 3 3 3\r\n0 0 1 0 0 0\r\n3\r\n",
     ContainsAbAccount, TVerdict::Clean},
    {"forgotten pass-flag table", "ab\n3 1 1 3\n2 1\n1 3\n3 3\n3\n",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 3, start state 1\n"
     "accepting states: 3\n"
     "word length: 0\n"
     "warning: the input ends 6 number(s) short, before the pass flag of state 1, letter 2 "
     "(\"b\"): the missing numbers read as 0, and a row that is short shifts every field after "
     "it\n"
     "warning: the pass-flag table looks missing: its first flag took the number meant as the word "
     "length, which now reads as 0\n"
     "warning: the pass flag of state 1, letter 1 (\"a\") is \"3\": only 1 marks a pass-through "
     "move, so it is read as an ordinary transition\n",
     TVerdict::Warnings},
    {"forgotten word length", "ab\n3 1 1 3\n2 1 1 3 3 3\n0 0 1 0 0 0\n",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 3, start state 1\n"
     "accepting states: 3\n"
     "word length: 0\n"
     "warning: the input ends 1 number(s) short, before the word length: the missing numbers "
     "read as 0, and a row that is short shifts every field after it\n"
     "pass-through: state 2, letter 1 (\"a\") passes through to state 1, resolves to state 2\n",
     TVerdict::Warnings},
    {"blank between letters", "a b\n1 1 1 1 1 1 1 0 0 0 2",
     "letters: 3 (alphabet line \"a b\")\n"
     "warning: the alphabet line holds 1 blank(s) or tab(s): every byte of the line is a letter\n"
     "states: 1, start state 1\n"
     "accepting states: 1\n"
     "word length: 2\n",
     TVerdict::Warnings},
    {"trailing blank", "ab \n1 1 1 1 1 1 1 0 0 0 2",
     "letters: 3 (alphabet line \"ab \")\n"
     "warning: the alphabet line holds 1 blank(s) or tab(s), trailing ones too: every byte of the "
     "line is a letter\n"
     "states: 1, start state 1\n"
     "accepting states: 1\n"
     "word length: 2\n",
     TVerdict::Warnings},
    {"byte-order mark",
     "\xEF"
     "\xBB"
     "\xBF"
     "ab\n1 1 1 1 1 1 0 0 2",
     "letters: 5 (alphabet line \"\\xEF\\xBB\\xBFab\")\n"
     "warning: the alphabet line starts with a UTF-8 byte-order mark: its 3 bytes are letters\n"
     "states: 1, start state 1\n"
     "accepting states: 1\n"
     "word length: 0\n"
     "warning: the input ends 6 number(s) short, before the pass flag of state 1, letter 1 "
     "(\"\\xEF\"): the missing numbers read as 0, and a row that is short shifts every field "
     "after it\n"
     "warning: state 1, letter 5 (\"b\") goes to state 2, above the state count: a state without "
     "moves that is never counted\n",
     TVerdict::Warnings},
    {"letter count written as a number", "2\n1 1 1 1 1 1 0 0 2",
     "letters: 1 (alphabet line \"2\")\n"
     "warning: the alphabet line is \"2\": only its length counts, so that is 1 letter(s); write "
     "one byte per letter\n"
     "states: 1, start state 1\n"
     "accepting states: 1\n"
     "word length: 0\n"
     "warning: the input goes on after the word length (\"0\"): lexcount ignores it\n"
     "warning: state 1, letter 1 (\"2\") passes through to state 1 in a cycle of pass-through "
     "moves: the letter goes to the dead state\n",
     TVerdict::Warnings},
    {"CR-only line ends", "ab\r3 1 1 3\r2 1\r1 3\r3 3\r0 0\r1 0\r0 0\r3\r",
     "letters: 28 (alphabet line \"ab3 1 1 32 11 33 30 01 00 03\")\n"
     "warning: the alphabet line holds 9 blank(s) or tab(s): every byte of the line is a letter\n"
     "warning: the alphabet line has 9 carriage return(s) without a line feed: they are dropped "
     "and the line goes on; with CR-only line ends the whole input is one line\n"
     "states: 0, start state 0\n"
     "accepting states: none\n"
     "word length: 0\n"
     "warning: the input ends 4 number(s) short, before the state count: the missing numbers "
     "read as 0\n",
     TVerdict::Warnings},
    {"token cut after 32 bytes", "ab\n1 1 1 1 1 1 0 0 " + std::string(32, '0') + "5",
     "letters: 2 (alphabet line \"ab\")\n"
     "warning: number \"00000000000000000000000000000000\" (the word length) is cut after 32 "
     "bytes: the bytes after it read as the next number\n"
     "states: 1, start state 1\n"
     "accepting states: 1\n"
     "word length: 0\n"
     "warning: the input goes on after the word length (\"5\"): lexcount ignores it\n",
     TVerdict::Warnings},
    {"target above the state count", "ab\n2 1 1 2 1 3 2 2 0 0 0 0 2",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 2, start state 1\n"
     "accepting states: 2\n"
     "word length: 2\n"
     "warning: state 1, letter 2 (\"b\") goes to state 3, above the state count: a state without "
     "moves that is never counted\n",
     TVerdict::Warnings},
    {"accepting state above the state count", "a\n1 1 2 1 7 1 0 4",
     "letters: 1 (alphabet line \"a\")\n"
     "states: 1, start state 1\n"
     "accepting states: 1\n"
     "word length: 4\n"
     "warning: accepting state 7 is above the state count: it has no effect\n",
     TVerdict::Warnings},
    {"text after the word length", "ab\n1 1 1 1 1 1 0 0 3 garbage 1,2\n",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 1, start state 1\n"
     "accepting states: 1\n"
     "word length: 3\n"
     "warning: the input goes on after the word length (\"garbage\"): lexcount ignores it\n",
     TVerdict::Warnings},
    {"pass-through cycle", "ab\n2 1 1 1 2 1 1 1 1 0 1 0 2",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 2, start state 1\n"
     "accepting states: 1\n"
     "word length: 2\n"
     "warning: state 1, letter 1 (\"a\") passes through to state 2 in a cycle of pass-through "
     "moves: the letter goes to the dead state\n"
     "warning: state 2, letter 1 (\"a\") passes through to state 1 in a cycle of pass-through "
     "moves: the letter goes to the dead state\n",
     TVerdict::Warnings},
    {"non-ASCII letters",
     "\xC3"
     "\xA9"
     "b\n1 1 1 1 1 1 1 0 0 0 2",
     "letters: 3 (alphabet line \"\\xC3\\xA9b\")\n"
     "warning: the alphabet line holds 2 byte(s) above 127: each byte of a multi-byte character is "
     "a letter\n"
     "states: 1, start state 1\n"
     "accepting states: 1\n"
     "word length: 2\n",
     TVerdict::Warnings},
    {"empty input", "",
     "letters: 0 (alphabet line \"\")\n"
     "states: 0, start state 0\n"
     "accepting states: none\n"
     "word length: 0\n"
     "warning: the input ends 4 number(s) short, before the state count: the missing numbers "
     "read as 0\n",
     TVerdict::Warnings},
    {"26 pass-through cycles, five listed",
     "abcdefghijklmnopqrstuvwxyz\n1 1 0 " + Repeat("1 ", 26) + Repeat("1 ", 26) + "3",
     "letters: 26 (alphabet line \"abcdefghijklmnopqrstuvwxyz\")\n"
     "states: 1, start state 1\n"
     "accepting states: none\n"
     "word length: 3\n"
     "warning: state 1, letter 1 (\"a\") passes through to state 1 in a cycle of "
     "pass-through moves: the letter goes to the dead state\n"
     "warning: state 1, letter 2 (\"b\") passes through to state 1 in a cycle of "
     "pass-through moves: the letter goes to the dead state\n"
     "warning: state 1, letter 3 (\"c\") passes through to state 1 in a cycle of "
     "pass-through moves: the letter goes to the dead state\n"
     "warning: state 1, letter 4 (\"d\") passes through to state 1 in a cycle of "
     "pass-through moves: the letter goes to the dead state\n"
     "warning: state 1, letter 5 (\"e\") passes through to state 1 in a cycle of "
     "pass-through moves: the letter goes to the dead state\n"
     "warning: 21 more pass-through move(s) in cycles, to the dead state\n",
     TVerdict::Warnings},
    {"start state 0", "ab\n1 0 1 1 1 1 0 0 2",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 1, start state 0\n"
     "accepting states: 1\n"
     "word length: 2\n"
     "warning: the start state is 0, the dead state: no word is counted\n",
     TVerdict::Warnings},
    {"state count 1001", "ab\n1001 1 1",
     "letters: 2 (alphabet line \"ab\")\n"
     "error: lexcount fails while reading: ERangeError: Range check error: the state count 1001 is "
     "above 1000\n",
     TVerdict::Fails},
    {"state count 1001 at the end of the input", "ab\n1001",
     "letters: 2 (alphabet line \"ab\")\n"
     "error: lexcount fails while reading: ERangeError: Range check error: the state count 1001 is "
     "above 1000\n",
     TVerdict::Fails},
    {"accepting state 0", "ab\n1 1 1 0",
     "letters: 2 (alphabet line \"ab\")\n"
     "error: lexcount fails while reading: ERangeError: Range check error: accepting state 1 is "
     "\"0\", outside 1..1000\n",
     TVerdict::Fails},
    {"27 letters", std::string(27, 'a') + "\n1 1 0 " + Repeat("1 ", 27) + "9",
     "letters: 27 (alphabet line \"aaaaaaaaaaaaaaaaaaaaaaaaaaa\")\n"
     "error: lexcount fails while reading: ERangeError: Range check error: the alphabet line has "
     "27 bytes: more than 26 letters\n",
     TVerdict::Fails},
    {"27 letters with an unconvertible 27th target",
     std::string(27, 'a') + "\n1 1 0 " + Repeat("1 ", 26) + "9z",
     "letters: 27 (alphabet line \"aaaaaaaaaaaaaaaaaaaaaaaaaaa\")\n"
     "error: lexcount fails while reading: EInOutError: Invalid numeric input: \"9z\" (the target "
     "of state 1, letter 27 (\"a\")) is not a number\n",
     TVerdict::Fails},
    {"number with a comma", "ab\n1 1 1 1,2",
     "letters: 2 (alphabet line \"ab\")\n"
     "error: lexcount fails while reading: EInOutError: Invalid numeric input: \"1,2\" (accepting "
     "state 1) is not a number\n",
     TVerdict::Fails},
    {"start state 1001", "ab\n1 1001 0 1 1 0 0 0",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 1, start state 1001\n"
     "accepting states: none\n"
     "word length: 0\n"
     "error: lexcount fails before counting: ERangeError: Range check error: the start state 1001 "
     "is outside 0..1000\n",
     TVerdict::Fails},
    {"unreachable target 1001", "ab\n2 1 1 1 1 1 1001 1 0 0 0 0 1",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 2, start state 1\n"
     "accepting states: 1\n"
     "word length: 1\n"
     "error: lexcount fails before counting: ERangeError: Range check error: a target of state 2 "
     "is 1001, outside 0..1000\n",
     TVerdict::Fails},
    {"target 1001 with word length 0", "ab\n2 1 1 1 1 1 1001 1 0 0 0 0 0",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 2, start state 1\n"
     "accepting states: 1\n"
     "word length: 0\n"
     "warning: state 2, letter 1 (\"a\") goes to 1001, outside 0..1000: lexcount checks it only "
     "for a word length of 1 or more\n",
     TVerdict::Warnings},
    {"pass flags other than 0 and 1", "ab\n2 1 1 2\n2 1\n1 2\n0 2\n-1 0\n2\n",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 2, start state 1\n"
     "accepting states: 2\n"
     "word length: 2\n"
     "warning: the pass flag of state 1, letter 2 (\"b\") is \"2\": only 1 marks a pass-through "
     "move, so it is read as an ordinary transition\n"
     "warning: the pass flag of state 2, letter 1 (\"a\") is \"-1\": only 1 marks a pass-through "
     "move, so it is read as an ordinary transition\n",
     TVerdict::Warnings},
    // Row 2 of the targets one number short: every later field moves up one.
    {"a row one number short", "ab\n3 1 1 3\n2 1\n1\n3 3\n0 0\n1 0\n0 0\n3\n",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 3, start state 1\n"
     "accepting states: 3\n"
     "word length: 0\n"
     "warning: the input ends 1 number(s) short, before the word length: the missing numbers "
     "read as 0, and a row that is short shifts every field after it\n"
     "warning: the pass flag of state 3, letter 2 (\"b\") is \"3\": only 1 marks a pass-through "
     "move, so it is read as an ordinary transition\n"
     "warning: state 1, letter 2 (\"b\") passes through to state 1 in a cycle of pass-through "
     "moves: the letter goes to the dead state\n",
     TVerdict::Warnings},
    {"the alphabet line missing", "3 1 1 3\n2 1 1 3 3 3\n0 0 1 0 0 0\n3\n",
     "letters: 7 (alphabet line \"3 1 1 3\")\n"
     "warning: the alphabet line \"3 1 1 3\" holds only numbers: is the alphabet line missing? "
     "Its 7 bytes are read as letters, and the numbers start on the next line\n"
     "states: 2, start state 1\n"
     "accepting states: none\n"
     "word length: 0\n"
     "warning: the input ends 20 number(s) short, before the target of state 2, letter 3 "
     "(\"1\"): the missing numbers read as 0, and a row that is short shifts every field after "
     "it\n"
     "warning: state 1, letter 1 (\"3\") goes to state 3, above the state count: a state without "
     "moves that is never counted\n"
     "warning: state 1, letter 2 (\" \") goes to state 3, above the state count: a state without "
     "moves that is never counted\n"
     "warning: state 2, letter 2 (\" \") goes to state 3, above the state count: a state without "
     "moves that is never counted\n"
     "warning: accepting state 3 is above the state count: it has no effect\n",
     TVerdict::Warnings},
    {"negative word length", "ab\n1 1 1 1 1 1 0 0 -4\n",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 1, start state 1\n"
     "accepting states: 1\n"
     "word length: -4\n"
     "warning: the word length -4 is below 0: lexcount counts as for length 0, the empty word "
     "alone, 1 if the start state is accepting, else 0\n",
     TVerdict::Warnings},
    {"the empty language as lexcount-regex writes it", "ab\n0 0 0\n7\n",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 0, start state 0\n"
     "accepting states: none\n"
     "word length: 7\n",
     TVerdict::Clean},
    {"number out of range, no line break after it", "ab\n3000000000",
     "letters: 2 (alphabet line \"ab\")\n"
     "error: lexcount fails while reading: EInOutError: Invalid numeric input: \"3000000000\" (the "
     "state count) is out of range: numbers are -2147483648 to 2147483647\n",
     TVerdict::Fails},
    {"hexadecimal number out of range", "ab\n1 1 1 -$123456789\n",
     "letters: 2 (alphabet line \"ab\")\n"
     "error: lexcount fails while reading: EInOutError: Invalid numeric input: \"-$123456789\" "
     "(accepting state 1) is out of range: numbers are -2147483648 to 2147483647\n",
     TVerdict::Fails},
    {"pass-through target 0", "ab\n2 1 1 1 1 1 0 2 0 0 1 0 0",
     "letters: 2 (alphabet line \"ab\")\n"
     "states: 2, start state 1\n"
     "accepting states: 1\n"
     "word length: 0\n"
     "error: lexcount fails resolving pass-through moves: ERangeError: Range check error: state 2, "
     "letter 1 (\"a\") passes through to 0, outside 1..1000\n",
     TVerdict::Fails},
};

// Adds nothing to the googletest base: it only ties the row type to the suite, so that GetParam
// returns a TCheckCase. Googletest builds a new fixture object for each row.
class CheckTest : public ::testing::TestWithParam<TCheckCase> {};

// Runs once per row of Cases. Everything it uses is local, so a row can't see what an earlier one
// read, and rows may be reordered or run alone.
TEST_P(CheckTest, Accounts) {
  const TCheckCase& c = GetParam();
  // Declared first and so destroyed last: locals go in reverse order, which keeps the fake in
  // being until the console and the automata are gone.
  lexcount::testing::TFakeSys sys;
  sys.SetInput(c.Input);
  auto console = std::make_unique<rt::TConsole>();
  // Held on the heap, so the size of an automaton doesn't weigh on the stack of the test.
  // ExplainInput takes two, and they must be separate objects; the first is the one that holds the
  // automaton as read, which the DOT test below draws.
  auto read = std::make_unique<TAutomaton>();
  auto scratch = std::make_unique<TAutomaton>();
  std::string account;
  // The optional fifth argument, a pointer to a TReading, is left out here, since the table checks
  // only the text and the verdict.
  const TVerdict verdict = ExplainInput(*console, *read, *scratch, account);
  // EXPECT and not ASSERT, so that a wrong account doesn't hide a wrong verdict: both checks
  // report for the same row.
  EXPECT_EQ(account, c.Account);
  // Cast to int so that a mismatch prints as two plain numbers.
  EXPECT_EQ(static_cast<int>(verdict), static_cast<int>(c.Verdict));
  // Not covered by the comparison above: a row whose expected text lacks its last line feed would
  // match an account with the same lack, and this check would still fail.
  EXPECT_EQ(account.back(), '\n') << "every line ends with a line break";
}

// Takes the two steps in the order they depend on each other: ExplainInput fills the automaton and
// the reading, then DotGraph turns both into text. The drawing shows moves as they were read, not
// as resolved: the pass-through move of state 2 points to 1, its target in the input, although it
// resolves to 2.
TEST(CheckDotTest, DrawsTheAutomatonAsRead) {
  // Parallel letters share an edge, a pass-through move is dashed, the dead
  // state is left out, and a letter that is not plainly printable goes by
  // its number.
  lexcount::testing::TFakeSys sys;
  // Three letters, the comma being the second. Row "2 1 0" sends "a" to 2, the comma to 1 and "b"
  // to 0, and that last move gets no edge. Row "1 3 3" has flag 1 on "a", so that edge is dashed,
  // while the comma and "b" share the edge to 3. In row "3 3 3" all three letters share one edge.
  sys.SetInput("a,b\n3 1 1 3\n2 1 0\n1 3 3\n3 3 3\n0 0 0\n1 0 0\n0 0 0\n3\n");
  auto console = std::make_unique<rt::TConsole>();
  auto read = std::make_unique<TAutomaton>();
  auto scratch = std::make_unique<TAutomaton>();
  std::string account;
  TReading reading;
  // The verdict and the account are not looked at here; this call serves to fill the automaton and
  // the reading.
  ExplainInput(*console, *read, *scratch, account, &reading);
  // ASSERT, because the drawing below means something only for an input read to its end; on
  // failure the test stops before DotGraph is called.
  ASSERT_TRUE(reading.Complete);
  // Edges are expected by source state and then by target, so 1 -> 1 comes before 1 -> 2 although
  // "a", the first letter, leads to 2. The comma appears as "#2" since it also separates the
  // letters of a label: written plainly, "#2,b" would read ",,b".
  EXPECT_EQ(DotGraph(*read, reading.AlphabetHead),
            "digraph lexcount {\n"
            "  rankdir=LR;\n"
            "  node [shape=circle];\n"
            "  1;\n"
            "  2;\n"
            "  3 [shape=doublecircle];\n"
            "  start [shape=point];\n"
            "  start -> 1;\n"
            "  1 -> 1 [label=\"#2\"];\n"
            "  1 -> 2 [label=\"a\"];\n"
            "  2 -> 1 [label=\"a\", style=dashed];\n"
            "  2 -> 3 [label=\"#2,b\"];\n"
            "  3 -> 3 [label=\"a,#2,b\"];\n"
            "}\n");
}

// TEST, unlike TEST_P, doesn't use the CheckTest fixture, only its name. The rows of the table run
// under the suite name Inputs/CheckTest, so the filter CheckTest.* selects this test and not the
// table.
TEST(CheckTest, ClosedStandardInput) {
  lexcount::testing::TFakeSys sys;
  // Descriptor 0 is standard input. It is closed before the call, so the very first read, that of
  // the alphabet line, is the one to fail.
  sys.SetKind(0, lexcount::testing::TFdKind::Closed);
  auto console = std::make_unique<rt::TConsole>();
  auto read = std::make_unique<TAutomaton>();
  auto scratch = std::make_unique<TAutomaton>();
  std::string account;
  // Differs on purpose from the "empty input" row: an input that ends at once is read as missing
  // numbers and gives Warnings, whereas one that can't be read at all gives Fails.
  EXPECT_EQ(ExplainInput(*console, *read, *scratch, account), TVerdict::Fails);
  // The line with the letters is expected even though no byte was read: it comes first with a
  // count of 0, and the error follows it.
  EXPECT_EQ(account,
            "letters: 0 (alphabet line \"\")\n"
            "error: lexcount fails while reading: EInOutError: I/O error 104: reading the "
            "alphabet line\n");
}

// Builds the part of the test name after the last slash. Googletest accepts only ASCII letters,
// digits and underscores there, and the row names have blanks, commas and hyphens: "26
// pass-through cycles, five listed" becomes "26_pass_through_cycles__five_listed", with two
// underscores for the comma and the blank.
std::string CaseName(const ::testing::TestParamInfo<TCheckCase>& info) {
  std::string name;
  // Walks the C string up to its zero byte and adds one character for each, so the length is kept.
  // The cast to unsigned char is needed because std::isalnum is undefined for negative values
  // other than EOF, which a plain char above 127 can give.
  for (const char* p = info.param.Name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
  return name;
}

// Makes one Accounts test for each row, named like Inputs/CheckTest.Accounts/27_letters, so a row
// added to Cases runs without any other change. Without CaseName the tests would go by their
// index, and a row inserted in the middle would rename those after it.
INSTANTIATE_TEST_SUITE_P(Inputs, CheckTest, ::testing::ValuesIn(Cases), CaseName);

}  // namespace
}  // namespace lexcount::check
