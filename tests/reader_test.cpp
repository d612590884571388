// ReadAutomaton on standard input served from a byte string.
//
// Each case compares a canonical dump of what was read (the counts, the accepting
// states, the non-zero targets and the set pass flags) and the failure raised, and
// for failures also the I/O error still pending and the number that the input
// yields next, which shows how far reading got. The order of the checks decides
// which failure a bad input reports, so it is tested case by case: the state count
// fails before any accepting state is read, an accepting state after its own
// input check, a 27th letter after its number was read and before its input check.
#include "reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "automaton.h"
#include "input_writer.h"
#include "rt/console.h"
#include "rt/failure_report.h"
#include "support/fake_sys.h"
#include "support/hex_spelling.h"
#include "support/outcome.h"

namespace lexcount {
namespace {

using lexcount::testing::FailureOf;
using lexcount::testing::TFakeSys;
using lexcount::testing::TFdKind;

// "L2 S3 start1 F1 len3 final{3} trans{1.1:2 1.2:1} pass{2.1}"
std::string Dump(const TAutomaton& a) {
  std::string text = "L" + std::to_string(a.LetterCount) + " S" + std::to_string(a.StateCount) +
                     " start" + std::to_string(a.StartState) + " F" + std::to_string(a.FinalCount) +
                     " len" + std::to_string(a.WordLength);
  std::string final;
  std::string trans;
  std::string pass;
  for (int32_t i = 1; i <= MaxStates; ++i) {
    if (a.IsFinal[i]) final += (final.empty() ? "" : " ") + std::to_string(i);
    for (int32_t j = 1; j <= MaxLetters; ++j) {
      std::string at = std::to_string(i) + "." + std::to_string(j);
      if (a.Trans[i][j] != 0)
        trans += (trans.empty() ? "" : " ") + at + ":" + std::to_string(a.Trans[i][j]);
      if (a.Pass[i][j]) pass += (pass.empty() ? "" : " ") + at;
    }
  }
  return text + " final{" + final + "} trans{" + trans + "} pass{" + pass + "}";
}

// The 26 targets 1..26 for one row.
std::string OneToTwentySix() {
  std::string row;
  for (int k = 1; k <= 26; ++k) row += std::to_string(k) + " ";
  return row;
}

// The same targets for each of rows rows, one row a line.
std::string Rows(int rows) {
  std::string text;
  for (int i = 0; i < rows; ++i) text += OneToTwentySix() + "\n";
  return text;
}

// The dump of targets 1..26 for the first of the given letters of each row.
std::string TargetsDump(const std::vector<int>& letters) {
  std::string dump;
  for (std::size_t i = 0; i < letters.size(); ++i)
    for (int j = 1; j <= letters[i]; ++j)
      dump += (dump.empty() ? "" : " ") + std::to_string(i + 1) + "." + std::to_string(j) + ":" +
              std::to_string(j);
  return "trans{" + dump + "}";
}

const std::string Alphabet26 = "abcdefghijklmnopqrstuvwxyz\n";
const std::string Alphabet27 = "abcdefghijklmnopqrstuvwxyz0\n";
const std::string Row26Dump =
    "trans{1.1:1 1.2:2 1.3:3 1.4:4 1.5:5 1.6:6 1.7:7 1.8:8 1.9:9 1.10:10 1.11:11 1.12:12 "
    "1.13:13 1.14:14 1.15:15 1.16:16 1.17:17 1.18:18 1.19:19 1.20:20 1.21:21 1.22:22 1.23:23 "
    "1.24:24 1.25:25 1.26:26}";

constexpr const char* NoFailure = "no failure";
constexpr const char* RangeError = "ERangeError: Range check error";
constexpr const char* BadNumber = "EInOutError: Invalid numeric input";

struct TReadCase {
  const char* Name;
  std::string Input;
  std::string Read;  // Dump() afterwards; empty: not compared (a bad token's value is
                     // meaningless)
  const char* Failure = NoFailure;
  int32_t Pending = 0;     // the I/O error number left pending
  int32_t NextNumber = 0;  // what a further number read yields
};

const std::vector<TReadCase> ReadCases = {
    {"worked example", "ab\n3 1 1 3\n2 1\n1 3\n3 3\n0 0\n1 0\n0 0\n3\n",
     "L2 S3 start1 F1 len3 final{3} trans{1.1:2 1.2:1 2.1:1 2.2:3 3.1:3 3.2:3} pass{2.1}"},
    {"numbers spread over lines, tabs and blank lines",
     "ab\r\n3\n\n\n1\t1\r\n3 2\t\t1 1\n3\n3\n3 0 0 1\n\n0 0 0 3",
     "L2 S3 start1 F1 len3 final{3} trans{1.1:2 1.2:1 2.1:1 2.2:3 3.1:3 3.2:3} pass{2.1}"},
    {"empty input", "", "L0 S0 start0 F0 len0 final{} trans{} pass{}"},
    {"first line only", "abc", "L3 S0 start0 F0 len0 final{} trans{} pass{}"},
    {"description that stops early", "ab\n2 1 1 2 2",
     "L2 S2 start1 F1 len0 final{2} trans{1.1:2} pass{}"},
    {"trailing blanks are letters", "abc  \r\n0 0 0 4",
     "L5 S0 start0 F0 len4 final{} trans{} pass{}"},
    {"numbers on the first line are letters", "1 2\n0 0 0 7",
     "L3 S0 start0 F0 len7 final{} trans{} pass{}"},
    {"empty first line: no targets", "\n1 1 1 1 4", "L0 S1 start1 F1 len4 final{1} trans{} pass{}"},
    {"targets are stored unchecked", "ab\n2 5 0 -5 1001 0 2147483647 0 0 0 0 9",
     "L2 S2 start5 F0 len9 final{} trans{1.1:-5 1.2:1001 2.2:2147483647} pass{}"},
    {"pass flags other than 1 are ordinary", "abc\n1 1 1 1 1 1 1 2 -1 1 5",
     "L3 S1 start1 F1 len5 final{1} trans{1.1:1 1.2:1 1.3:1} pass{1.3}"},
    {"hexadecimal and signed numbers", "a\n$1 0x1 +1 X1 $0 0 -$FFFFFFFF",
     "L1 S1 start1 F1 len1 final{1} trans{} pass{}"},
    {"text after the word length is ignored", "a\n0 0 0 6 junk 1,2",
     "L1 S0 start0 F0 len6 final{} trans{} pass{}", NoFailure, 0, 0},
    {"byte 26 ends the input", "ab\n3 1 1 3 2\x1a 1 1 3",
     "L2 S3 start1 F1 len0 final{3} trans{1.1:2} pass{}"},
    // State count.
    {"state count 1000", "\n1000 1 1 1000 2", "L0 S1000 start1 F1 len2 final{1000} trans{} pass{}"},
    {"state count 1001 at the end of the input", "ab\n1001 1 1",
     "L2 S1001 start1 F1 len0 final{} trans{} pass{}", RangeError},
    {"state count 1001 before the accepting states", "ab\n1001 1 1 x 8",
     "L2 S1001 start1 F1 len0 final{} trans{} pass{}", RangeError, 0, 0},
    {"no states, two accepting states", "ab\n0 1 2 5 6 9 7",
     "L2 S0 start1 F2 len9 final{5 6} trans{} pass{}", NoFailure, 0, 7},
    {"no states, accepting state 0", "ab\n0 1 2 5 0 9",
     "L2 S0 start1 F2 len0 final{5} trans{} pass{}", RangeError, 0, 9},
    // Accepting states.
    {"negative accepting-state count", "a\n1 1 -3 7 0 4",
     "L1 S1 start1 F-3 len4 final{} trans{1.1:7} pass{}"},
    {"accepting state 7 of 3 states", "a\n3 1 2 7 7 1 1 1 0 0 0 2",
     "L1 S3 start1 F2 len2 final{7} trans{1.1:1 2.1:1 3.1:1} pass{}"},
    {"accepting state 0", "a\n3 1 1 0 5", "L1 S3 start1 F1 len0 final{} trans{} pass{}", RangeError,
     0, 5},
    {"accepting state 1001", "a\n3 1 1 1001 5", "L1 S3 start1 F1 len0 final{} trans{} pass{}",
     RangeError, 0, 5},
    {"accepting state -1", "a\n3 1 1 -1 5", "L1 S3 start1 F1 len0 final{} trans{} pass{}",
     RangeError, 0, 5},
    // Letters.
    {"27 letters and no states", Alphabet27 + "0 1 0 3",
     "L27 S0 start1 F0 len3 final{} trans{} pass{}"},
    {"27 letters fail on the 27th target", Alphabet27 + "1 1 0 " + OneToTwentySix() + "27 9",
     "L27 S1 start1 F0 len0 final{} " + Row26Dump + " pass{}", RangeError, 0, 9},
    {"27 letters with an unconvertible 27th target",
     Alphabet27 + "1 1 0 " + OneToTwentySix() + "zz 9",
     "L27 S1 start1 F0 len0 final{} " + Row26Dump + " pass{}", RangeError, 106, 9},
    // Rows long enough to be read a block at a time, the failure within a row.
    {"27 letters, a long row", Alphabet27 + "1 1 0 " + Rows(1) + "zz 9 " + Rows(4),
     "L27 S1 start1 F0 len0 final{} " + Row26Dump + " pass{}", RangeError, 106, 9},
    {"reading stops at a bad target within long rows",
     Alphabet26 + "4 1 0 " + Rows(2) + "1 2 3 4 5 6 7 8 9 1,2 11 12 " + Rows(2),
     "L26 S4 start1 F0 len0 final{} " + TargetsDump({26, 26, 9}) + " pass{}", BadNumber, 0, 11},
    {"reading stops at a bad pass flag within long rows",
     Alphabet26 + "2 1 0 " + Rows(2) +
         "1 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n0 1 1 1 $ 1 1 1 " + Rows(2),
     "L26 S2 start1 F0 len0 final{} " + TargetsDump({26, 26}) + " pass{1.1 1.7 2.2 2.3 2.4}",
     BadNumber, 0, 1},
    // Tokens that do not convert, in every field.
    {"bad state count", "a\n2147483648 1", "", BadNumber, 0, 1},
    {"bad accepting state", "a\n1 1 1 1,2 5", "", BadNumber, 0, 5},
    {"bad target", "a\n1 1 0 $ 5", "", BadNumber, 0, 5},
    {"bad pass flag", "a\n1 1 0 1 +-1 5", "", BadNumber, 0, 5},
    {"bad word length", "a\n0 0 0 1.5 5", "", BadNumber, 0, 5},
};

struct TReaderUnderTest {
  explicit TReaderUnderTest(std::string input) : Stdio(std::move(input)) {}
  TFakeSys Stdio;
  std::unique_ptr<rt::TConsole> Console = std::make_unique<rt::TConsole>();
  std::unique_ptr<TAutomaton> Automaton = std::make_unique<TAutomaton>();
};

TEST(ReadAutomatonTest, ReadsTheDescriptionAndChecksInOrder) {
  for (const TReadCase& c : ReadCases) {
    SCOPED_TRACE(c.Name);
    TReaderUnderTest r(c.Input);
    EXPECT_EQ(FailureOf([&] { ReadAutomaton(*r.Console, *r.Automaton); }), c.Failure);
    if (!c.Read.empty()) {
      EXPECT_EQ(Dump(*r.Automaton), c.Read);
    }
    EXPECT_EQ(r.Console->Io.Pending(), c.Pending);
    EXPECT_EQ(r.Console->Input.ReadNumber(), c.NextNumber);
  }
}

// One automaton, written plainly, with every number spelled with leading zeros
// to 27 bytes, and so in hexadecimal with every prefix and mixed blanks and
// tabs, reads as the same tables: rows of long tokens go through the in-place
// reads, and those that cross the 64 KiB buffer's end through the byte-wise
// one.
TEST(ReadAutomatonTest, LongSpellingsReadAsThePlainOne) {
  auto a = std::make_unique<TAutomaton>();
  std::mt19937 rng(27);  // NOLINT(cert-msc51-cpp): a fixed automaton
  std::uniform_int_distribution<int32_t> target(0, MaxStates);
  a->LetterCount = MaxLetters;
  a->StateCount = 600;
  a->StartState = 1;
  for (int32_t i = 1; i <= a->StateCount; ++i) {
    a->IsFinal[i] = i % 3 == 0;
    for (int32_t j = 1; j <= MaxLetters; ++j) {
      a->Trans[i][j] = target(rng);
      a->Pass[i][j] = rng() % 2 == 0;
    }
  }
  a->FinalCount = a->StateCount / 3;
  a->WordLength = 2147483647;
  const std::string expected = Dump(*a);
  for (const std::string& input :
       {InputText(*a), InputText(*a, 27), testing::HexSpelled(InputText(*a), 27)}) {
    SCOPED_TRACE(input.substr(0, 80));
    TReaderUnderTest r(input);
    EXPECT_EQ(FailureOf([&] { ReadAutomaton(*r.Console, *r.Automaton); }), NoFailure);
    EXPECT_EQ(Dump(*r.Automaton), expected);
  }
}

TEST(ReadAutomatonTest, ReadFailuresCarryTheirErrorNumber) {
  {
    TReaderUnderTest r("ab\n2 1 ");
    r.Stdio.FailReadsAtEnd(ENXIO);
    EXPECT_EQ(FailureOf([&] { ReadAutomaton(*r.Console, *r.Automaton); }),
              "EInOutError: I/O error 6");
    EXPECT_EQ(Dump(*r.Automaton), "L2 S2 start1 F0 len0 final{} trans{} pass{}");
  }
  {
    // The check after the line read and skip is the first one.
    TReaderUnderTest r("ab\n2 1");
    r.Stdio.SetKind(0, TFdKind::Closed);
    EXPECT_EQ(FailureOf([&] { ReadAutomaton(*r.Console, *r.Automaton); }),
              "EInOutError: I/O error 104");
    EXPECT_EQ(Dump(*r.Automaton), "L0 S0 start0 F0 len0 final{} trans{} pass{}");
  }
}

TEST(ReadAutomatonTest, PendingErrorOfThe27thTargetIsWhatTheReportNames) {
  struct TPendingCase {
    std::string Tail;  // what follows the 26 good targets
    int FailReadWith;
    std::string Message;
  };
  const std::vector<TPendingCase> cases = {
      {"zz", 0, "Invalid numeric input"},
      // The read of the 27th number fails: its error is pending at the index check.
      {"", ENXIO, "I/O error 6"},
  };
  for (const TPendingCase& c : cases) {
    SCOPED_TRACE(c.Message);
    TReaderUnderTest r(Alphabet27 + "1 1 0 " + OneToTwentySix() + c.Tail);
    r.Stdio.FailReadsAtEnd(c.FailReadWith);
    try {
      ReadAutomaton(*r.Console, *r.Automaton);
      ADD_FAILURE() << "no failure";
    } catch (const rt::ERangeError& failure) {
      rt::ReportFailure(failure, *r.Console);
    }
    EXPECT_TRUE(r.Stdio.Written(1).empty());
    EXPECT_TRUE(std::regex_match(r.Stdio.Written(2),
                                 std::regex("Exception EInOutError in module lexcount at "
                                            "[0-9A-F]{8}\\.\r\n" +
                                            c.Message + "\\.\r\n\r\n")))
        << r.Stdio.Written(2);
  }
}

}  // namespace
}  // namespace lexcount
