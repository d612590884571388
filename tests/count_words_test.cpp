// CountWords: the count for a table of small automata whose answer is known, and
// the failures it must raise.
//
// Only results and failures are compared, never how they are reached, so any
// counting engine behind CountWords must pass. The cases are the ones that catch
// real faults: lengths of 0 and below, start states that are not counted,
// missing states or letters, counts at the edge of the 99-digit capacity in a
// counted state, in Total, in the dead state and in an entry above StateCount
// that is never cleared, and targets out of range that fail only once a length
// is counted.
#include "count_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automaton.h"
#include "support/outcome.h"
#include "types.h"

namespace lexcount {
namespace {

using lexcount::testing::Decimal;
using lexcount::testing::FailureOf;

using TSetup = std::function<void(TAutomaton&)>;

// One state, accepting and the start state, looping on every one of letters letters.
TSetup Loop(int32_t letters, int32_t length) {
  return [=](TAutomaton& a) {
    a.StateCount = 1;
    a.LetterCount = letters;
    a.StartState = 1;
    a.IsFinal[1] = true;
    for (int32_t j = 1; j <= letters; ++j) a.Trans[1][j] = 1;
    a.WordLength = length;
  };
}

// Words over {a, b} that contain ab, with state 2's pass-through already resolved.
TSetup ContainsAb(int32_t length) {
  return [=](TAutomaton& a) {
    a.StateCount = 3;
    a.LetterCount = 2;
    a.StartState = 1;
    a.IsFinal[3] = true;
    a.Trans[1][1] = 2, a.Trans[1][2] = 1;
    a.Trans[2][1] = 2, a.Trans[2][2] = 3;
    a.Trans[3][1] = 3, a.Trans[3][2] = 3;
    a.WordLength = length;
  };
}

TSetup With(const TSetup& base, const TSetup& change) {
  return [=](TAutomaton& a) {
    base(a);
    change(a);
  };
}

// Two accepting states, both entered by every word of its last letter: each holds
// 2^(length-1) words and Total 2^length.
TSetup TwoAccepting(int32_t length) {
  return [=](TAutomaton& a) {
    a.StateCount = 2;
    a.LetterCount = 2;
    a.StartState = 1;
    a.IsFinal[1] = a.IsFinal[2] = true;
    a.Trans[1][1] = a.Trans[2][1] = 1;
    a.Trans[1][2] = a.Trans[2][2] = 2;
    a.WordLength = length;
  };
}

// Words over {a, b} with exactly one b: the count grows linearly with the length.
TSetup OneB(int32_t length) {
  return [=](TAutomaton& a) {
    a.StateCount = 2;
    a.LetterCount = 2;
    a.StartState = 1;
    a.IsFinal[2] = true;
    a.Trans[1][1] = 1, a.Trans[1][2] = 2;
    a.Trans[2][1] = 2, a.Trans[2][2] = 0;
    a.WordLength = length;
  };
}

// One accepting state looping on letters 1 and 2, the other 24 letters going to sink.
TSetup TwoOf26(int32_t sink, int32_t length) {
  return With(Loop(26, length), [=](TAutomaton& a) {
    for (int32_t j = 3; j <= 26; ++j) a.Trans[1][j] = sink;
  });
}

const std::string Pow324 =
    "34175792574734561318320347298712833833643272357706444319152665725155515612490248800367393"
    "390985216";
const std::string Pow325 =
    "68351585149469122636640694597425667667286544715412888638305331450311031224980497600734786"
    "781970432";
const std::string Pow328 =
    "546812681195752981093125556779405341338292357723303109106442651602488249799843980805878294"
    "255763456";

constexpr const char* RangeError = "ERangeError: Range check error";
constexpr const char* Overflow = "EAssertionFailed: Assertion failure (lexcount, line 49)";

struct TCountCase {
  const char* Name;
  TSetup Setup;
  std::string Count;  // empty when it fails
  const char* Failure = "no failure";
};

const std::vector<TCountCase> CountCases = {
    {"worked example", ContainsAb(3), "4"},
    {"worked example, length 10", ContainsAb(10), "1013"},
    {"length 0, accepting start", Loop(2, 0), "1"},
    {"negative length, accepting start", Loop(2, -3), "1"},
    {"length 0, start not accepting", ContainsAb(0), "0"},
    {"length 0, start accepting above the state count",
     With(ContainsAb(0),
          [](TAutomaton& a) { a.StartState = a.StateCount + 1, a.IsFinal[4] = true; }),
     "0"},
    {"no states", With(Loop(2, 4), [](TAutomaton& a) { a.StateCount = 0; }), "0"},
    {"no states, length 0", With(Loop(2, 0), [](TAutomaton& a) { a.StateCount = 0; }), "0"},
    {"no letters", Loop(0, 1), "0"},
    {"no letters, length 0", Loop(0, 0), "1"},
    {"start state 0", With(ContainsAb(4), [](TAutomaton& a) { a.StartState = 0; }), "0"},
    {"start state above the state count",
     With(ContainsAb(4), [](TAutomaton& a) { a.StartState = 4; }), "0"},
    {"start state 1000", With(ContainsAb(4), [](TAutomaton& a) { a.StartState = 1000; }), "0"},
    {"start state 1001", With(ContainsAb(0), [](TAutomaton& a) { a.StartState = 1001; }), "",
     RangeError},
    {"start state -1", With(ContainsAb(0), [](TAutomaton& a) { a.StartState = -1; }), "",
     RangeError},
    {"26 letters, length 7", Loop(26, 7), "8031810176"},
    {"one letter, length 1000", Loop(1, 1000), "1"},
    {"one letter to the dead state", With(Loop(1, 1), [](TAutomaton& a) { a.Trans[1][1] = 0; }),
     "0"},
    {"one letter to the dead state, length 5",
     With(Loop(1, 5), [](TAutomaton& a) { a.Trans[1][1] = 0; }), "0"},
    {"2^328 fits", Loop(2, 328), Pow328},
    {"2^329 does not", Loop(2, 329), "", Overflow},
    {"two accepting states, sum 2^328", TwoAccepting(328), Pow328},
    {"two accepting states, sum 2^329", TwoAccepting(329), "", Overflow},
    {"dead state count below 100 digits", TwoOf26(0, 325), Pow325},
    {"dead state count of 100 digits", TwoOf26(0, 326), "", Overflow},
    {"entry above the state count accumulates", TwoOf26(2, 324), Pow324},
    {"entry above the state count overflows", TwoOf26(2, 325), "", Overflow},
    {"unreachable target 1001, length 0",
     With(ContainsAb(0), [](TAutomaton& a) { a.StateCount = 4, a.Trans[4][2] = 1001; }), "0"},
    {"unreachable target 1001, length 1",
     With(ContainsAb(1), [](TAutomaton& a) { a.StateCount = 4, a.Trans[4][2] = 1001; }), "",
     RangeError},
    {"target -1, length 1", With(Loop(2, 1), [](TAutomaton& a) { a.Trans[1][2] = -1; }), "",
     RangeError},
    {"accepting state above the state count is not summed",
     With(Loop(2, 3), [](TAutomaton& a) { a.Trans[1][2] = 7, a.IsFinal[7] = true; }), "1"},
    {"words with one b, length 10000", OneB(10000), "10000"},
    {"words with two b's, length 10000",
     With(OneB(10000),
          [](TAutomaton& a) {
            a.StateCount = 3, a.IsFinal[2] = false, a.IsFinal[3] = true;
            a.Trans[2][2] = 3, a.Trans[3][1] = 3;
          }),
     "49995000"},
    {"target 1000 collects", With(Loop(2, 3), [](TAutomaton& a) { a.Trans[1][2] = 1000; }), "1"},
};

TEST(CountWordsTest, CountsTheAcceptedWords) {
  for (const TCountCase& c : CountCases) {
    SCOPED_TRACE(c.Name);
    auto automaton = std::make_unique<TAutomaton>();
    c.Setup(*automaton);
    std::string count;
    EXPECT_EQ(FailureOf([&] { count = Decimal(CountWords(*automaton)); }), c.Failure);
    EXPECT_EQ(count, c.Count);
  }
}

TEST(CountWordsTest, LeavesTheAutomatonAsItIs) {
  auto automaton = std::make_unique<TAutomaton>();
  ContainsAb(5)(*automaton);
  auto copy = std::make_unique<TAutomaton>(*automaton);
  EXPECT_EQ(Decimal(CountWords(*automaton)), "26");
  EXPECT_EQ(Decimal(CountWords(*automaton)), "26");
  for (int32_t i = 1; i <= MaxStates; ++i) {
    ASSERT_EQ(automaton->IsFinal[i], copy->IsFinal[i]);
    ASSERT_EQ(automaton->Trans[i].Raw(), copy->Trans[i].Raw());
  }
}

}  // namespace
}  // namespace lexcount
