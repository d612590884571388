// Text input on standard input: line read, line skip and number read, served by a
// stand-in for read, fstat, lseek and mmap.
//
// The line cases run with every read returning the whole input and again with reads
// of 1, 2 and 3 bytes, so every line end and every carriage return also falls on a
// refill of the input buffer; and again from a regular file mapped whole and in
// windows of 1, 2 and 3 bytes, so that they also fall on the move to the next window. What the line
// read leaves behind is shown by the number read after the line skip. The number cases cover the
// separators, the 32-byte token cut, the end of the input (for good), byte 26, and the I/O error
// numbers that a bad token, a failed read and a closed descriptor leave pending.
#include "rt/text_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/io_status.h"
#include "rt/sys.h"
#include "support/fake_sys.h"
#include "support/outcome.h"

namespace lexcount::rt {
namespace {

using lexcount::testing::FailureOf;
using lexcount::testing::TCallFault;
using lexcount::testing::TFakeSys;
using lexcount::testing::TFdKind;
using namespace std::string_literals;

// Where standard input comes from: a pipe that serves reads of at most Piece bytes
// (0: as many as asked), or a regular file mapped in windows of Piece bytes (0: whole),
// however short it is.
struct TSource {
  bool Mapped = false;
  std::size_t Piece = 0;
};
constexpr TSource Reads(std::size_t piece) { return {false, piece}; }
constexpr TSource Windows(std::size_t piece) { return {true, piece}; }

std::ostream& operator<<(std::ostream& out, const TSource& source) {
  return out << (source.Mapped ? "windows of " : "reads of ") << source.Piece;
}

// Standard input over the stand-in, with the pending I/O error it shares.
struct TInputUnderTest {
  explicit TInputUnderTest(std::string bytes, TSource source = {}) : Stdio(std::move(bytes)) {
    if (source.Mapped) {
      Stdio.SetKind(0, TFdKind::RegularFile);
      Input = std::make_unique<TTextInput>(
          0, Io, TTextInput::TMapSizes{0, source.Piece == 0 ? SIZE_MAX : source.Piece});
    } else if (source.Piece != 0) {
      Stdio.SetReadSizes({source.Piece});
    }
  }
  TFakeSys Stdio;
  TIoStatus Io;
  std::unique_ptr<TTextInput> Input = std::make_unique<TTextInput>(0, Io);
};

struct TLineCase {
  std::string Bytes;
  int64_t Length;      // what the line read counts
  int32_t NextNumber;  // the number read after the line skip
};

const std::vector<TLineCase> LineCases = {
    {"abc\n5", 3, 5},
    {"abc\r\n5", 3, 5},
    {"abc", 3, 0},
    {"", 0, 0},
    {"\n5", 0, 5},
    {"\r\n5", 0, 5},
    {"abc  \n5", 5, 5},              // trailing blanks count
    {"a\tb\0c\n5"s, 5, 5},           // tabs and NUL bytes count
    {"\xc3\xa9t\xc3\xa9\n5", 5, 5},  // bytes, not characters
    {"12 34\n5", 5, 5},              // numbers on the first line are letters
    {"a\rbc\n5", 3, 5},              // a lone carriage return is dropped
    {"ab\r\rc\r\n5", 3, 5},
    {"abc\r\r\n5", 3, 5},
    {"abc\r", 3, 0},
    {"\r", 0, 0},
    {"abc\n\r\n5", 3, 5},  // only one line end is skipped
    {"ab\032c\n5", 2, 0},  // byte 26 ends the line and the input
    {"ab\r\0325", 2, 0},
    {"ab\n\0325", 2, 0},
    {std::string(200000, 'a') + "\r\n7", 200000, 7},
};

TEST(TextInputTest, LineReadCountsTheBytesUpToTheLineEnd) {
  for (TSource source :
       {Reads(0), Reads(1), Reads(2), Reads(3), Windows(0), Windows(1), Windows(2), Windows(3)}) {
    for (const TLineCase& c : LineCases) {
      SCOPED_TRACE(::testing::Message() << source << ", input \"" << c.Bytes.substr(0, 20) << "\"");
      TInputUnderTest in(c.Bytes, source);
      EXPECT_EQ(in.Input->ReadLine(INT32_MAX), c.Length);
      in.Input->SkipLine();
      EXPECT_EQ(in.Input->ReadNumber(), c.NextNumber);
      EXPECT_EQ(in.Io.Pending(), 0);
    }
  }
}

TEST(TextInputTest, LineSkipMovesPastOneLineEnd) {
  for (TSource source : {Reads(0), Reads(1), Windows(1)}) {
    SCOPED_TRACE(::testing::Message() << source);
    {
      TInputUnderTest in("ab\r\ncde\nf\rg\n\nhij", source);
      std::vector<int64_t> lengths;
      for (int line = 0; line < 6; ++line) {
        lengths.push_back(in.Input->ReadLine(INT32_MAX));
        in.Input->SkipLine();
      }
      EXPECT_EQ(lengths, (std::vector<int64_t>{2, 3, 2, 0, 3, 0}));
    }

    // Without a line read first, the skip drops the rest of the line, bytes and all.
    TInputUnderTest rest("1 2 x\ry\r\n3 4", source);
    rest.Input->SkipLine();
    EXPECT_EQ(rest.Input->ReadNumber(), 3);
    rest.Input->SkipLine();  // at the end of the input: nothing happens
    EXPECT_EQ(rest.Input->ReadNumber(), 0);
    EXPECT_EQ(rest.Io.Pending(), 0);
  }
}

struct TNumberReadCase {
  std::string Bytes;
  std::vector<int32_t> Numbers;  // what successive number reads give
};

const std::vector<TNumberReadCase> NumberReadCases = {
    {"1 -2\t+3\r\n\n\n$1F\v\f0x10", {1, -2, 3, 31, 16, 0}},
    {"1\0012\0003\0374 "s, {1, 2, 3, 4, 0}},    // every byte up to 32 separates
    {std::string(32, '0') + "12", {0, 12, 0}},  // a token is cut after 32 bytes
    {std::string(31, '0') + "12", {1, 2, 0}},
    {std::string(30, '0') + "12 5", {12, 5, 0}},
    {std::string(64, '0') + "3", {0, 0, 3, 0}},
    {std::string(31, '0') + "9", {9, 0}},  // ends the input: no byte after the cut
    {"7 " + std::string(31, '0') + "8", {7, 8, 0}},
    // The cut falls in hexadecimal forms as anywhere: after the prefix, in the
    // zeros, among the significant digits, within the prefix.
    {"$" + std::string(31, '0') + "12", {0, 12, 0}},
    {"-0x" + std::string(28, '0') + "F9", {-15, 9, 0}},
    {"x" + std::string(23, '0') + "FFFFFFFF5", {-1, 5, 0}},
    {std::string(31, '0') + "0x1", {0, 1, 0}},
    {"5", {5, 0, 0, 0}},  // the end reads 0, again and again
    {"", {0, 0}},
    {"   \r\n\t ", {0, 0}},
    {"1 \x1a 2 3", {1, 0, 0}},  // byte 26 ends the input
    {"12\0323", {12, 0}},
    {"\0324", {0, 0}},
};

TEST(TextInputTest, NumberReadSkipsSeparatorsAndCutsLongTokens) {
  for (TSource source : {Reads(0), Reads(1), Reads(5), Windows(0), Windows(1), Windows(5)}) {
    for (const TNumberReadCase& c : NumberReadCases) {
      SCOPED_TRACE(::testing::Message() << source << ", input \"" << c.Bytes.substr(0, 40) << "\"");
      TInputUnderTest in(c.Bytes, source);
      std::vector<int32_t> numbers;
      for (std::size_t k = 0; k < c.Numbers.size(); ++k) numbers.push_back(in.Input->ReadNumber());
      EXPECT_EQ(numbers, c.Numbers);
      EXPECT_EQ(in.Io.Pending(), 0);
    }
  }
}

// What an observer is told of the number reads: each token and whether it
// was cut.
class TTokenLog final : public TInputObserver {
 public:
  void LineBytes(std::string_view /*bytes*/) override {}
  void LoneCarriageReturn() override {}
  void Token(std::string_view token, bool cut) override { Tokens.emplace_back(token, cut); }
  std::vector<std::pair<std::string, bool>> Tokens;
};

// Number reads over whole buffers take each token in place; over reads of a
// byte or a few they go byte by byte, and over reads or mapped windows of a few
// dozen bytes they switch between the two wherever a token nears the end of
// the bytes at hand. All must
// give the same numbers, leave the same errors pending and show an observer
// the same tokens, on any bytes: random token soups of digit runs up to 40
// long, signs, hexadecimal prefixes, junk, every separator and now and then a
// byte 26, some longer than the 64 KiB buffer. An observer changes nothing
// that the reads give.
TEST(TextInputTest, NumberReadInPlaceAgreesWithByteByByte) {
  std::mt19937 rng(8);  // NOLINT(cert-msc51-cpp): a fixed soup
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const std::string pieces[] = {"-", "+", "$", "0x", "X", "fF", ",", ".", "\x7f", "\x80", "\xff"};
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const int tokens = round % 50 == 0 ? 20000 : pick(40);
    for (int t = 0; t < tokens; ++t) {
      const int shape = pick(12);
      if (shape < 6) {
        const int digits = pick(4) == 0 ? pick(41) : pick(11);
        for (int d = 0; d < digits; ++d)
          bytes += static_cast<char>('0' + (pick(3) == 0 ? pick(10) : 0));
      } else if (shape >= 10) {
        // A long hexadecimal form: a sign now and then, a prefix, zeros, and 1
        // to 9 significant digits.
        const char* prefixes[] = {"$", "x", "X", "0x", "0X"};
        if (pick(4) == 0) bytes += pick(2) == 0 ? '-' : '+';
        bytes += prefixes[pick(5)];
        bytes += std::string(static_cast<std::size_t>(pick(31)), '0');
        for (int d = 1 + pick(9); d > 0; --d) bytes += "0123456789abcdefABCDEF"[pick(22)];
      } else {
        bytes += pieces[pick(static_cast<int>(std::size(pieces)))];
        if (shape < 9) bytes += std::to_string(pick(100000));
      }
      const int separator = pick(40);
      if (separator == 0 && pick(20) == 0)
        bytes += '\x1a';
      else
        bytes += separator < 20 ? ' ' : static_cast<char>(pick(33) == 26 ? 0 : pick(33));
    }
    // Each read's number and the error it leaves pending (cleared by a check),
    // and what an observer, if one is set, is told.
    struct TReads {
      std::vector<std::pair<int32_t, int32_t>> Numbers;
      std::vector<std::pair<std::string, bool>> Observed;
      bool operator==(const TReads&) const = default;
    };
    auto read_all = [&](TSource source, bool observe) {
      TInputUnderTest in(bytes, source);
      TTokenLog log;
      if (observe) in.Input->Observe(&log);
      TReads reads;
      for (int k = 0; k <= tokens + 2; ++k) {
        const int32_t number = in.Input->ReadNumber();
        reads.Numbers.emplace_back(number, in.Io.Pending());
        if (in.Io.Pending() != 0) FailureOf([&] { in.Io.Check(); });
      }
      reads.Observed = log.Tokens;
      return reads;
    };
    const TReads in_place = read_all(Reads(0), false);
    const TReads observed = read_all(Reads(0), true);
    ASSERT_EQ(in_place.Numbers, observed.Numbers) << "round " << round;
    for (TSource source : {Reads(1), Reads(3), Reads(37), Reads(64), Windows(0), Windows(37)}) {
      ASSERT_EQ(in_place, read_all(source, false)) << "round " << round << ", " << source;
      ASSERT_EQ(observed, read_all(source, true)) << "round " << round << ", " << source;
    }
  }
}

// Rows of number reads find the short tokens of a block together; they must
// give what single reads give: the same numbers, and the same error pending
// after the read that leaves one, where the row stops. The soups are mostly
// short plain tokens, so that blocks take them, with now and then a long run
// of digits (cut after 32 bytes), a value at 2^31 - 1 or past it, a sign, a
// prefix or junk, runs of separators of every kind, and a byte 26; some are
// longer than the 64 KiB buffer. In every third soup most tokens are long
// hexadecimal forms instead (any prefix, now and then a sign, up to 31 zeros,
// 1 to 9 significant digits, now and then a stray byte among them), so that
// rows start with a prefix and are taken as spelled in hexadecimal; in
// another third, long decimal ones (up to 31 zeros, then a value, now and then
// past 2^31 - 1 or with a stray byte). Rows are 1
// to 27 reads long, and the input comes whole and in reads of 37, 100 and 1000
// bytes, and from a file mapped whole and in windows of 100 bytes.
TEST(TextInputTest, NumberRowsAgreeWithSingleReads) {
  std::mt19937 rng(26);  // NOLINT(cert-msc51-cpp): a fixed soup
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const std::string specials[] = {"2147483647",
                                  "2147483648",
                                  "000000002147483647",
                                  "99999999",
                                  "100000000",
                                  "-7",
                                  "+7",
                                  "$1F",
                                  "0x10",
                                  "$00000000000000000000000001F",
                                  "-0X0000000000000000000FFFFFFFF",
                                  "x00000000000000000000123456789",
                                  "+00000000000000000000000000042",
                                  "1,2",
                                  "\x80",
                                  "7a"};
  for (int round = 0; round < 120; ++round) {
    std::string bytes;
    const int tokens = round % 20 == 0 ? 30000 : 50 + pick(400);
    const bool hexadecimal = round % 3 == 2;
    const bool long_decimal = round % 3 == 1;
    for (int t = 0; t < tokens; ++t) {
      const int shape = pick(100);
      if (long_decimal && shape < 80) {
        bytes += std::string(static_cast<std::size_t>(pick(32)), '0');
        bytes += std::to_string(shape < 75 ? pick(INT32_MAX) : int64_t{pick(2000000000)} * 3);
        if (pick(50) == 0) bytes += "g.,x$"[pick(5)];
      } else if (hexadecimal && shape < 80) {
        const char* prefixes[] = {"$", "x", "X", "0x", "0X"};
        if (pick(10) == 0) bytes += pick(2) == 0 ? '-' : '+';
        bytes += prefixes[pick(5)];
        bytes += std::string(static_cast<std::size_t>(pick(32)), '0');
        for (int d = 1 + pick(9); d > 0; --d)
          bytes += pick(50) == 0 ? "g.,x$"[pick(5)] : "0123456789abcdefABCDEF"[pick(22)];
      } else if (shape < 90) {
        bytes += std::to_string(pick(shape < 45 ? 2 : 100000000));
      } else if (shape < 95) {
        bytes += std::string(static_cast<std::size_t>(pick(40)), '0') + std::to_string(pick(1000));
      } else {
        bytes += specials[pick(static_cast<int>(std::size(specials)))];
      }
      const int separator = pick(100);
      if (separator == 0 && pick(10) == 0)
        bytes += '\x1a';
      else if (separator < 80)
        bytes += ' ';
      else
        bytes += std::string(static_cast<std::size_t>(1 + pick(separator < 98 ? 2 : 70)),
                             static_cast<char>(pick(33) == 26 ? 0 : pick(33)));
    }
    // Each read's number and the error it leaves pending (cleared by a check).
    using TReads = std::vector<std::pair<int32_t, int32_t>>;
    const int reads = tokens + 30;
    auto read_singly = [&]() {
      TInputUnderTest in(bytes);
      TReads got;
      for (int k = 0; k < reads; ++k) {
        const int32_t number = in.Input->ReadNumber();
        got.emplace_back(number, in.Io.Pending());
        if (in.Io.Pending() != 0) FailureOf([&] { in.Io.Check(); });
      }
      return got;
    };
    auto read_rows = [&](TSource source) {
      TInputUnderTest in(bytes, source);
      TReads got;
      std::array<int32_t, 27> row{};
      while (got.size() < static_cast<std::size_t>(reads)) {
        const std::size_t size = 1 + static_cast<std::size_t>(pick(static_cast<int>(row.size())));
        const std::size_t count = in.Input->ReadNumbers(std::span(row).first(size));
        for (std::size_t k = 0; k < count; ++k)
          got.emplace_back(row[k], k + 1 == count ? in.Io.Pending() : 0);
        if (in.Io.Pending() != 0)
          FailureOf([&] { in.Io.Check(); });
        else
          EXPECT_EQ(count, size) << "round " << round;
      }
      got.resize(static_cast<std::size_t>(reads));
      return got;
    };
    const TReads singly = read_singly();
    for (TSource source : {Reads(0), Reads(37), Reads(100), Reads(1000), Windows(0), Windows(100)})
      ASSERT_EQ(singly, read_rows(source)) << "round " << round << ", " << source;
  }
}

// An observer set between reads is shown every token from there on, also
// those that would be taken in place, and none once it is unset.
TEST(TextInputTest, ObserverSeesTheTokensReadWhileItIsSet) {
  TInputUnderTest in("1 22 333 4444 55555" + std::string(40, ' ') + "6");
  TTokenLog log;
  EXPECT_EQ(in.Input->ReadNumber(), 1);
  in.Input->Observe(&log);
  EXPECT_EQ(in.Input->ReadNumber(), 22);
  EXPECT_EQ(in.Input->ReadNumber(), 333);
  in.Input->Observe(nullptr);
  EXPECT_EQ(in.Input->ReadNumber(), 4444);
  in.Input->Observe(&log);
  EXPECT_EQ(in.Input->ReadNumber(), 55555);
  const std::vector<std::pair<std::string, bool>> shown = {
      {"22", false}, {"333", false}, {"55555", false}};
  EXPECT_EQ(log.Tokens, shown);
}

TEST(TextInputTest, InputIsReadOnceAndEndsForGood) {
  {
    TInputUnderTest in("4 5", Reads(1));
    EXPECT_EQ(in.Input->ReadNumber(), 4);
    EXPECT_EQ(in.Input->ReadNumber(), 5);
    EXPECT_EQ(in.Input->ReadNumber(), 0);
    const int calls = in.Stdio.ReadCalls();
    // More bytes arriving after the end are never looked at.
    in.Stdio.AppendInput(" 6");
    EXPECT_EQ(in.Input->ReadNumber(), 0);
    EXPECT_EQ(in.Input->ReadLine(INT32_MAX), 0);
    EXPECT_EQ(in.Stdio.ReadCalls(), calls);
  }

  TInputUnderTest ctrl_z("1\x1a 2 3");
  EXPECT_EQ(ctrl_z.Input->ReadNumber(), 1);
  EXPECT_EQ(ctrl_z.Input->ReadNumber(), 0);
  EXPECT_EQ(ctrl_z.Input->ReadLine(INT32_MAX), 0);
  EXPECT_EQ(ctrl_z.Input->ReadNumber(), 0);
}

// A regular file with more to read than the least mapped is mapped front to back
// from the offset it is opened at, one window at a time; its last byte, and what the
// file gains once it is open, come by reads from where the windows stop, and so does
// the rest wherever the system refuses a mapping. A smaller rest, an empty file and
// a pipe are only read. Files end on a window's edge, a byte before and after it.
// Every way gives the numbers that a pipe of the same bytes gives, and no mapping
// outlives the end of the input.
TEST(TextInputTest, RegularFileIsMappedAndReadOnWhereTheWindowsStop) {
  constexpr int64_t Window = 4096;
  constexpr TTextInput::TMapSizes Sizes{1000, Window};
  std::string numbers;
  for (int k = 1; k <= 2600; ++k) numbers += std::to_string(k) + (k % 26 == 0 ? "\n" : " ");
  const auto size = static_cast<int64_t>(numbers.size());
  // The windows that a file of bytes bytes opened at offset is mapped in.
  auto windows = [](int64_t bytes, int64_t offset) {
    return static_cast<int>((bytes - 1 - offset + Window - 1) / Window);
  };
  const int64_t windows_end = size - 1;
  struct TCase {
    const char* Name;
    TFdKind Kind;
    int RefusedMap;       // the mapping that the system refuses: 0 none, -1 every one
    int64_t Size;         // the file's bytes, the first of the numbers
    int64_t OpenedAt;     // the file's offset when it is opened
    std::string Gained;   // what the file gains once the first number is read
    int64_t FirstReadAt;  // where the reads begin
    int Maps;             // mappings asked for
  };
  constexpr TFdKind File = TFdKind::RegularFile;
  const TCase cases[] = {
      {"mapped", File, 0, size, 0, "", windows_end, windows(size, 0)},
      {"opened within a number", File, 0, size, 11, "", windows_end, windows(size, 11)},
      {"opened with the least to map", File, 0, size, size - 1000, "", size - 1000, 0},
      {"opened with a byte more", File, 0, size, size - 1001, "", windows_end, 1},
      {"grown once open", File, 0, size, 0, "2601 2602", windows_end, windows(size, 0)},
      {"windows end on a window's edge", File, 0, 2 * Window + 1, 0, "", 2 * Window, 2},
      {"windows end a byte before it", File, 0, 2 * Window, 0, "", 2 * Window - 1, 2},
      {"windows end a byte after it", File, 0, 2 * Window + 2, 0, "", 2 * Window + 1, 3},
      {"empty", File, 0, 0, 0, "", 0, 0},
      {"no mapping", File, -1, size, 0, "", 0, 1},
      {"second mapping refused", File, 2, size, 0, "", Window, 2},
      {"last mapping refused", File, windows(size, 0), size, 0, "",
       int64_t{windows(size, 0) - 1} * Window, windows(size, 0)},
      {"pipe", TFdKind::Pipe, 0, size, 0, "", 0, 0},
  };
  constexpr std::size_t Numbers = 2603;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = numbers.substr(0, static_cast<std::size_t>(c.Size));
    std::vector<int32_t> expected;
    {
      TInputUnderTest pipe(file.substr(static_cast<std::size_t>(c.OpenedAt)) + c.Gained);
      while (expected.size() < Numbers) expected.push_back(pipe.Input->ReadNumber());
    }
    TInputUnderTest in(file);
    in.Input = std::make_unique<TTextInput>(0, in.Io, Sizes);
    in.Stdio.SetKind(0, c.Kind);
    if (c.OpenedAt != 0) {
      ASSERT_EQ(SysSeek(0, c.OpenedAt), 0);
    }
    if (c.RefusedMap > 0) in.Stdio.ScriptMap(c.RefusedMap, ENOMEM);
    if (c.RefusedMap < 0) in.Stdio.FailMaps(ENOMEM);

    std::vector<int32_t> got{in.Input->ReadNumber()};
    in.Stdio.AppendInput(c.Gained);
    std::array<int32_t, 26> row{};
    while (got.size() < Numbers) {
      const std::size_t count =
          in.Input->ReadNumbers(std::span(row).first(std::min(row.size(), Numbers - got.size())));
      got.insert(got.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(count));
      EXPECT_LE(in.Stdio.LiveMaps(), 1u);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(in.Io.Pending(), 0);
    EXPECT_EQ(in.Stdio.MapCalls(), c.Maps);
    EXPECT_EQ(in.Stdio.LiveMaps(), 0u);
    ASSERT_FALSE(in.Stdio.Reads().empty());
    EXPECT_EQ(static_cast<int64_t>(in.Stdio.Reads().front().Offset), c.FirstReadAt);
  }
}

// The numbers of count reads in rows of 26, and the error left pending.
std::pair<std::vector<int32_t>, int32_t> ReadRows(TTextInput& input, const TIoStatus& io,
                                                  std::size_t count) {
  std::vector<int32_t> got;
  std::array<int32_t, 26> row{};
  while (got.size() < count) {
    const std::size_t n =
        input.ReadNumbers(std::span(row).first(std::min(row.size(), count - got.size())));
    got.insert(got.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return {got, io.Pending()};
}

// The size that fstat reports for a file whose bytes are gone, as if the
// system still held them: 0 to report the size as it is.
off_t ReportedSize = 0;
int FstatReportingSize(int fd, struct stat* status) {
  const int result = ::fstat(fd, status);
  if (result == 0 && ReportedSize != 0) status->st_size = ReportedSize;
  return result;
}

// A mapped file whose pages the system can no longer give, served by the
// system itself: a real file cut with ftruncate once the first number is read.
// The process goes on where it would stop with SIGBUS. Cut short, the file
// ends where it was cut, with no more than zeros after its new end, which
// separate: it reads as the bytes that are left, through a pipe. Where the
// file still holds the bytes (fstat says so, as for a disk that fails), the
// first lost page is a failed read with EIO, as a pipe's read would fail
// after the bytes before that page. Cuts fall within a number, at a page's
// start, and in a later window.
TEST(TextInputTest, MappedFileThatLosesPagesEndsOrFailsWhereTheyAreLost) {
  std::string bytes;
  for (int k = 1; k <= 20000; ++k) bytes += std::to_string(k) + (k % 26 == 0 ? "\n" : " ");
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  struct TCase {
    const char* Name;
    std::size_t Kept;    // the bytes the file keeps
    std::size_t Window;  // the mapped window
    bool Unreadable;     // the bytes are still there but cannot be read
  };
  const TCase cases[] = {
      {"cut within a number", 3 * page + 1001, SIZE_MAX, false},
      {"cut at a page", 5 * page, SIZE_MAX, false},
      {"cut in a later window", 9 * page + 7, 2 * page, false},
      {"unreadable within a number", 3 * page + 1001, SIZE_MAX, true},
      {"unreadable at a page", 5 * page, SIZE_MAX, true},
      {"unreadable in a later window", 9 * page + 7, 2 * page, true},
  };
  constexpr std::size_t Numbers = 20002;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The bytes up to the first lost page: the kept ones, then zeros.
    const std::size_t lost = (c.Kept + page - 1) / page * page;
    TInputUnderTest pipe(bytes.substr(0, c.Kept) + std::string(lost - c.Kept, '\0'));
    if (c.Unreadable) pipe.Stdio.FailReadsAtEnd(EIO);
    const auto expected = ReadRows(*pipe.Input, pipe.Io, Numbers);
    EXPECT_EQ(expected.second, c.Unreadable ? EIO : 0);

    char path[] = "/tmp/lexcount-cut.XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    TSysCalls calls = RealSysCalls();
    calls.Fstat = &FstatReportingSize;
    const TScopedSysCalls scoped(calls);
    ReportedSize = 0;
    TIoStatus io;
    TTextInput input(fd, io, TTextInput::TMapSizes{0, c.Window});
    ASSERT_EQ(input.ReadNumber(), 1);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.Kept)), 0);
    if (c.Unreadable) ReportedSize = static_cast<off_t>(bytes.size());
    auto got = ReadRows(input, io, Numbers - 1);
    got.first.insert(got.first.begin(), 1);
    EXPECT_EQ(got, expected);
    ::close(fd);
  }
}

TEST(TextInputTest, UnconvertibleTokenLeavesErrorPending) {
  TInputUnderTest in("12a 5 1,2 6 7\x7f");
  in.Input->ReadNumber();
  EXPECT_EQ(in.Io.Pending(), IoInvalidNumber);
  EXPECT_EQ(FailureOf([&] { in.Io.Check(); }), "EInOutError: Invalid numeric input");
  EXPECT_EQ(in.Io.Pending(), 0);
  // The bad token is consumed whole; reading goes on after it.
  EXPECT_EQ(in.Input->ReadNumber(), 5);
  in.Input->ReadNumber();
  EXPECT_EQ(in.Io.Pending(), IoInvalidNumber);
  EXPECT_EQ(FailureOf([&] { in.Io.Check(); }), "EInOutError: Invalid numeric input");
  EXPECT_EQ(in.Input->ReadNumber(), 6);
  in.Input->ReadNumber();  // byte 127 is no separator
  EXPECT_EQ(in.Io.Pending(), IoInvalidNumber);
}

TEST(TextInputTest, FailedReadLeavesItsErrorNumberPending) {
  // After a mapped window too, where the file's last byte is read.
  for (TSource source : {Reads(0), Windows(0)}) {
    SCOPED_TRACE(::testing::Message() << source);
    TInputUnderTest in("7 ", source);
    in.Stdio.FailReadsAtEnd(ENXIO);
    EXPECT_EQ(in.Input->ReadNumber(), 7);
    EXPECT_EQ(in.Io.Pending(), 0);
    EXPECT_EQ(in.Input->ReadNumber(), 0);
    EXPECT_EQ(in.Io.Pending(), ENXIO);
    EXPECT_EQ(FailureOf([&] { in.Io.Check(); }), "EInOutError: I/O error 6");
    // The failure ends the input; it is not retried.
    const int calls = in.Stdio.ReadCalls();
    EXPECT_EQ(in.Input->ReadNumber(), 0);
    EXPECT_EQ(in.Io.Pending(), 0);
    EXPECT_EQ(in.Stdio.ReadCalls(), calls);
  }

  TInputUnderTest line("abc");
  line.Stdio.FailReadsAtEnd(EISDIR);
  EXPECT_EQ(line.Input->ReadLine(INT32_MAX), 3);
  EXPECT_EQ(line.Io.Pending(), EISDIR);
}

TEST(TextInputTest, InterruptedReadIsRetriedAndBrokenPipeIsTheEnd) {
  {
    TInputUnderTest interrupted("9 8");
    for (int call = 1; call <= 3; ++call)
      interrupted.Stdio.ScriptRead(call, TCallFault::Interrupt());
    EXPECT_EQ(interrupted.Input->ReadNumber(), 9);
    EXPECT_EQ(interrupted.Input->ReadNumber(), 8);
    EXPECT_EQ(interrupted.Io.Pending(), 0);
  }

  TInputUnderTest broken("9 ");
  broken.Stdio.FailReadsAtEnd(EPIPE);
  EXPECT_EQ(broken.Input->ReadNumber(), 9);
  EXPECT_EQ(broken.Input->ReadNumber(), 0);
  EXPECT_EQ(broken.Io.Pending(), 0);
}

TEST(TextInputTest, ClosedDescriptorLeavesError104Pending) {
  {
    TInputUnderTest number("5");
    number.Stdio.SetKind(0, TFdKind::Closed);
    EXPECT_EQ(number.Input->ReadNumber(), 0);
    EXPECT_EQ(number.Io.Pending(), IoInputNotOpen);
    EXPECT_EQ(FailureOf([&] { number.Io.Check(); }), "EInOutError: I/O error 104");
  }

  TInputUnderTest line("abc\n5");
  line.Stdio.SetKind(0, TFdKind::Closed);
  EXPECT_EQ(line.Input->ReadLine(INT32_MAX), 0);
  line.Input->SkipLine();
  EXPECT_EQ(line.Io.Pending(), IoInputNotOpen);
}

}  // namespace
}  // namespace lexcount::rt
