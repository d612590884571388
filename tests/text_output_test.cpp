// Buffered text output on standard output, served by a stand-in for write and fstat.
//
// The buffer goes out in one write call each time its 128 bytes fill; the end of a
// write statement passes it on only to a character device; a descriptor that fstat
// rejects, and a failed write, leave their error number pending instead of throwing.
#include "rt/text_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "rt/io_status.h"
#include "unit_stdio.h"

namespace lexcount::rt {
namespace {

using lexcount::testing::TUnitStdio;

TEST(TextOutputTest, FullBufferGoesOutIn128BytePieces) {
  for (mode_t mode : {S_IFIFO, S_IFREG, S_IFCHR}) {
    SCOPED_TRACE(mode);
    TUnitStdio stdio;
    stdio.Mode[1] = mode;
    TIoStatus io;
    TTextOutput output(1, io);
    const std::string text(300, 'x');
    output.Write(text);
    EXPECT_EQ(stdio.Writes[1],
              (std::vector<std::string>{text.substr(0, 128), text.substr(128, 128)}));
    output.Close();
    EXPECT_EQ(stdio.Written(1), text);
    EXPECT_EQ(stdio.Writes[1].size(), 3u);
    EXPECT_EQ(io.Pending(), 0);
  }
}

TEST(TextOutputTest, EndOfStatementPassesBytesOnOnlyToADevice) {
  for (bool device : {true, false}) {
    SCOPED_TRACE(device ? "device" : "pipe");
    TUnitStdio stdio;
    stdio.Mode[1] = device ? S_IFCHR : S_IFIFO;
    TIoStatus io;
    TTextOutput output(1, io);
    output.Write("12");
    output.EndWrite();
    output.Write("345");
    output.EndWrite();
    EXPECT_EQ(stdio.Writes[1],
              device ? (std::vector<std::string>{"12", "345"}) : std::vector<std::string>{});
    output.Close();
    output.Close();  // nothing left: no empty write
    EXPECT_EQ(stdio.Writes[1],
              device ? (std::vector<std::string>{"12", "345"}) : std::vector<std::string>{"12345"});
  }
}

TEST(TextOutputTest, ClosedDescriptorAndFailedWriteLeaveErrorsPending) {
  {
    TUnitStdio stdio;
    stdio.Mode[1] = TUnitStdio::Closed;
    TIoStatus io;
    TTextOutput output(1, io);
    output.Write("1");
    EXPECT_EQ(io.Pending(), IoOutputNotOpen);
    output.Close();
    EXPECT_TRUE(stdio.Writes[1].empty());
  }
  {
    TUnitStdio stdio;
    stdio.FailWriteWith = EPIPE;
    TIoStatus io;
    TTextOutput output(1, io);
    output.Write("1");
    EXPECT_EQ(io.Pending(), 0);
    output.Close();
    EXPECT_EQ(io.Pending(), EPIPE);
  }
}

}  // namespace
}  // namespace lexcount::rt
