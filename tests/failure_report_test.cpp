// The failure report: its exact text for every failure class, the "." rule, the
// cut at 1024 characters, and what ReportFailure does before it writes the report:
// standard output still buffered goes out first, and an I/O error still pending,
// or left by that last write, replaces the failure that ended the run.
#include "rt/failure_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt/console.h"
#include "rt/errors.h"
#include "support/fake_sys.h"

namespace lexcount::rt {
namespace {

using lexcount::testing::TFakeSys;
using lexcount::testing::TFdKind;

struct TReportCase {
  std::shared_ptr<EException> Failure;
  uint32_t Offset;
  std::string Text;
};

template <typename E, typename... Args>
std::shared_ptr<EException> Make(Args... args) {
  return std::make_shared<E>(args...);
}

const std::vector<TReportCase> ReportCases = {
    {Make<ERangeError>(uintptr_t{0}), 0x1A2B,
     "Exception ERangeError in module lexcount at 00001A2B.\r\nRange check error.\r\n"},
    {Make<EIntOverflow>(uintptr_t{0}), 0,
     "Exception EIntOverflow in module lexcount at 00000000.\r\nInteger overflow.\r\n"},
    {Make<EInOutError>(106, uintptr_t{0}), 0xFFFFFFFF,
     "Exception EInOutError in module lexcount at FFFFFFFF.\r\nInvalid numeric input.\r\n"},
    {Make<EInOutError>(104, uintptr_t{0}), 0xABCDEF,
     "Exception EInOutError in module lexcount at 00ABCDEF.\r\nI/O error 104.\r\n"},
    {Make<EAssertionFailed>("Assertion failure", "lexcount", 49, uintptr_t{0}), 0x10,
     "Exception EAssertionFailed in module lexcount at 00000010.\r\n"
     "Assertion failure (lexcount, line 49).\r\n"},
    {Make<EOutOfMemory>(), 0x2000,
     "Exception EOutOfMemory in module lexcount at 00002000.\r\nOut of memory.\r\n"},
    // A message that ends with "." gets no second one; an empty one gets none.
    {Make<EException>("EDone", "Finished.", uintptr_t{0}), 1,
     "Exception EDone in module lexcount at 00000001.\r\nFinished.\r\n"},
    {Make<EException>("EQuiet", "", uintptr_t{0}), 1,
     "Exception EQuiet in module lexcount at 00000001.\r\n\r\n"},
    {Make<EException>("EDots", "..", uintptr_t{0}), 1,
     "Exception EDots in module lexcount at 00000001.\r\n..\r\n"},
};

TEST(FailureReportTest, FormatsClassModuleAddressAndMessage) {
  for (const TReportCase& c : ReportCases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FormatFailureReport(*c.Failure, "lexcount", c.Offset).View(), c.Text);
  }
}

TEST(FailureReportTest, IoErrorMessagesByNumber) {
  const std::vector<std::pair<int32_t, std::string>> messages = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {104, "I/O error 104"},
      {105, "I/O error 105"},
      {21, "I/O error 21"},
      {28, "I/O error 28"},
      {32, "I/O error 32"},
      {1, "I/O error 1"},
      {102, "I/O error 102"},
      {103, "I/O error 103"},
      {107, "I/O error 107"},
  };
  for (const auto& [number, message] : messages) {
    EXPECT_EQ(std::string(EInOutError(number, 0).Message()), message) << number;
    EXPECT_EQ(EInOutError(number, 0).ErrorCode(), number);
  }
}

TEST(FailureReportTest, TextIsCutAt1024Characters) {
  // Module, message, ".", CR LF: a text of exactly 1024 characters stays whole...
  const auto head = [](const std::string& module) {
    return "Exception ERangeError in module " + module + " at 00000000.\r\n";
  };
  const std::string tail = "Range check error.\r\n";
  const std::string fits(1024 - head("").size() - tail.size(), 'n');
  EXPECT_EQ(FormatFailureReport(ERangeError(0), fits, 0).View(), head(fits) + tail);
  // ...and one more character cuts the line end.
  const std::string over = fits + "n";
  EXPECT_EQ(FormatFailureReport(ERangeError(0), over, 0).View(),
            head(over) + tail.substr(0, tail.size() - 1));
  const std::string long_module(2000, 'n');
  EXPECT_EQ(FormatFailureReport(ERangeError(0), long_module, 0).View(),
            head(long_module).substr(0, 1024));
}

// A failure holds its message in itself; one longer than any the program has is cut.
TEST(FailureReportTest, MessageIsHeldInTheFailure) {
  const std::string long_message(5000, 'x');
  EXPECT_EQ(std::string(EException("ETest", long_message, 0).Message()),
            long_message.substr(0, MaxMessageLength));
  EXPECT_EQ(FormatFailureReport(EException("ETest", "", 0), "lexcount", 0).View(),
            "Exception ETest in module lexcount at 00000000.\r\n\r\n");
}

struct TReportUnderTest {
  TFakeSys Stdio;
  std::unique_ptr<TConsole> Console = std::make_unique<TConsole>();
};

TEST(FailureReportTest, ReportGoesToStandardErrorWithAFinalEmptyLine) {
  TReportUnderTest r;
  ReportFailure(ERangeError(0), *r.Console);
  EXPECT_EQ(r.Stdio.Written(2),
            "Exception ERangeError in module lexcount at 00000000.\r\nRange check error.\r\n\r\n");
  EXPECT_TRUE(r.Stdio.WritePieces(1).empty());
}

TEST(FailureReportTest, BufferedOutputGoesOutFirst) {
  TReportUnderTest r;
  r.Console->Output.Write("123");
  ReportFailure(EAssertionFailed("Assertion failure", "lexcount", 49, 0), *r.Console);
  EXPECT_EQ(r.Stdio.WritePieces(1), std::vector<std::string>{"123"});
  EXPECT_EQ(r.Stdio.Written(2),
            "Exception EAssertionFailed in module lexcount at 00000000.\r\n"
            "Assertion failure (lexcount, line 49).\r\n\r\n");
}

TEST(FailureReportTest, PendingIoErrorReplacesTheFailure) {
  {
    TReportUnderTest r;
    r.Console->Io.Fail(106);
    ReportFailure(ERangeError(0), *r.Console);
    EXPECT_EQ(r.Stdio.Written(2),
              "Exception EInOutError in module lexcount at 00000000.\r\n"
              "Invalid numeric input.\r\n\r\n");
  }
  {
    // The last write of buffered output fails: that is what the run failed on.
    TReportUnderTest r;
    r.Stdio.FailWrites(1, EPIPE);
    r.Console->Output.Write("123");
    ReportFailure(ERangeError(0), *r.Console);
    EXPECT_EQ(r.Stdio.Written(2),
              "Exception EInOutError in module lexcount at 00000000.\r\nI/O error 32.\r\n\r\n");
  }
}

TEST(FailureReportTest, FailedReportWriteIsIgnored) {
  TReportUnderTest r;
  r.Stdio.SetKind(2, TFdKind::Closed);
  EXPECT_NO_THROW(ReportFailure(ERangeError(0), *r.Console));
}

}  // namespace
}  // namespace lexcount::rt
