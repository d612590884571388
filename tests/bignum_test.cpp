// AddBig (the literal algorithm's addition) and WriteBig on TBigNum.
//
// AddBig: carries within and across limbs, the largest sums that still fit, and the
// assertion on a carry out of the top limb with the target left reduced modulo
// 10^99. WriteBig: the exact bytes for values whose limbs need padding or not, and
// how they reach standard output: one write per limb on a character device, one
// write of everything at the close on a pipe or file, and a failed write reported
// by the check that follows its statement.
#include "bignum.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "reference/add_big.h"
#include "rt/console.h"
#include "support/fake_sys.h"
#include "support/outcome.h"
#include "types.h"

namespace lexcount {
namespace {

using lexcount::testing::FailureOf;
using lexcount::testing::TFakeSys;
using lexcount::testing::TFdKind;

constexpr int32_t Nines = 999999999;
constexpr const char* AssertionFailure = "EAssertionFailed: Assertion failure (lexcount, line 49)";

// A value from its limbs, least significant first; the rest are 0.
TBigNum Big(std::initializer_list<int32_t> limbs) {
  TBigNum value{};
  std::size_t i = 0;
  for (int32_t limb : limbs) value[i++] = limb;
  return value;
}

TBigNum AllLimbs(int32_t limb) {
  TBigNum value;
  value.fill(limb);
  return value;
}

struct TAddCase {
  const char* Name;
  TBigNum Target;
  TBigNum Addend;
  TBigNum Sum;  // the target afterwards, reduced modulo 10^99 on overflow
  bool Overflows;
};

const TBigNum AllButTopNines =
    Big({Nines, Nines, Nines, Nines, Nines, Nines, Nines, Nines, Nines, Nines});

const std::vector<TAddCase> AddCases = {
    {"zero plus zero", Big({}), Big({}), Big({}), false},
    {"no carry", Big({5, 7}), Big({6, 8}), Big({11, 15}), false},
    {"limb reaches the base", Big({Nines}), Big({1}), Big({0, 1}), false},
    {"halves make a carry", Big({500000000}), Big({500000000}), Big({0, 1}), false},
    {"carry meets the largest sum of a limb", Big({Nines, Nines}), Big({1, Nines}),
     Big({0, Nines, 1}), false},
    {"carry through ten limbs", AllButTopNines, Big({1}), Big({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
     false},
    {"largest value", AllButTopNines, Big({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Nines}), AllLimbs(Nines),
     false},
    {"one past the largest value", AllLimbs(Nines), Big({1}), Big({}), true},
    {"largest plus largest", AllLimbs(Nines), AllLimbs(Nines),
     Big({999999998, Nines, Nines, Nines, Nines, Nines, Nines, Nines, Nines, Nines, Nines}), true},
    {"carry out of the top limb alone", Big({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 600000000}),
     Big({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 400000000}), Big({7}), true},
};

TEST(AddBigTest, AddsInPlaceWithCarries) {
  for (const TAddCase& c : AddCases) {
    SCOPED_TRACE(c.Name);
    TBigNum target = c.Target;
    const TBigNum addend = c.Addend;
    EXPECT_EQ(FailureOf([&] { AddBig(target, addend); }),
              c.Overflows ? AssertionFailure : "no failure");
    EXPECT_EQ(target, c.Sum);
    EXPECT_EQ(addend, c.Addend);
  }
}

TEST(AddBigTest, AddendMayBeTheTarget) {
  // Each limb of the addend is read before the same limb of the target is written.
  TBigNum value = Big({600000000, 700000000, 1});
  AddBig(value, value);
  EXPECT_EQ(value, Big({200000000, 400000001, 3}));
}

struct TWriteCase {
  TBigNum Value;
  std::string Bytes;
};

const std::vector<TWriteCase> WriteCases = {
    {Big({}), "0"},
    {Big({1}), "1"},
    {Big({Nines}), "999999999"},
    {Big({0, 1}), "1000000000"},
    {Big({5, 1}), "1000000005"},
    {Big({5, 0, 1}), "1000000000000000005"},
    {Big({234567890, 345678901, 12}), "12345678901234567890"},
    {Big({255763456, 805878294, 799843980, 602488249, 106442651, 723303109, 338292357, 779405341,
          93125556, 195752981, 546812681}),
     "546812681195752981093125556779405341338292357723303109106442651602488249799843980805878294"
     "255763456"},
    {AllLimbs(Nines), std::string(99, '9')},
    {Big({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "1" + std::string(90, '0')},
};

// The pieces a character device receives: the top limb, then nine digits per limb.
std::vector<std::string> DevicePieces(const std::string& bytes) {
  std::vector<std::string> pieces;
  std::size_t top = (bytes.size() - 1) % 9 + 1;
  pieces.push_back(bytes.substr(0, top));
  for (std::size_t at = top; at < bytes.size(); at += 9) pieces.push_back(bytes.substr(at, 9));
  return pieces;
}

TEST(WriteBigTest, CharacterDeviceGetsOneWritePerLimb) {
  for (const TWriteCase& c : WriteCases) {
    SCOPED_TRACE(c.Bytes);
    TFakeSys stdio;
    stdio.SetKind(1, TFdKind::CharDevice);
    rt::TConsole console;
    WriteBig(console, c.Value);
    EXPECT_EQ(stdio.WritePieces(1), DevicePieces(c.Bytes));
    console.Output.Close();
    EXPECT_EQ(stdio.WritePieces(1).size(), DevicePieces(c.Bytes).size());
    EXPECT_EQ(console.Io.Pending(), 0);
  }
}

TEST(WriteBigTest, PipeOrFileGetsEverythingAtCloseInOneWrite) {
  for (TFdKind mode : {TFdKind::Pipe, TFdKind::RegularFile}) {
    for (const TWriteCase& c : WriteCases) {
      SCOPED_TRACE(c.Bytes);
      TFakeSys stdio;
      stdio.SetKind(1, mode);
      rt::TConsole console;
      WriteBig(console, c.Value);
      EXPECT_TRUE(stdio.WritePieces(1).empty());
      console.Output.Close();
      EXPECT_EQ(stdio.WritePieces(1), std::vector<std::string>{c.Bytes});
      EXPECT_EQ(console.Io.Pending(), 0);
    }
  }
}

TEST(WriteBigTest, FailedWriteIsReportedByTheCheckAfterIt) {
  const TBigNum value = Big({5, 0, 1});
  {
    // A device takes each statement at once: the first failed write stops the output.
    TFakeSys stdio;
    stdio.SetKind(1, TFdKind::CharDevice);
    stdio.FailWrites(1, ENOSPC);
    rt::TConsole console;
    EXPECT_EQ(FailureOf([&] { WriteBig(console, value); }), "EInOutError: I/O error 28");
  }
  {
    TFakeSys stdio;
    stdio.SetKind(1, TFdKind::Closed);
    rt::TConsole console;
    EXPECT_EQ(FailureOf([&] { WriteBig(console, value); }), "EInOutError: I/O error 105");
  }
  {
    // A pipe fails only when the buffer goes out at the close.
    TFakeSys stdio;
    stdio.FailWrites(1, EPIPE);
    rt::TConsole console;
    WriteBig(console, value);
    console.Output.Close();
    EXPECT_EQ(FailureOf([&] { console.Io.Check(); }), "EInOutError: I/O error 32");
  }
}

}  // namespace
}  // namespace lexcount
