// Buffered text output on standard output, served by a stand-in for write and fstat.
//
// The buffer goes out in one write call each time its 128 bytes fill; the end of a
// write statement passes it on only to a character device; a descriptor that fstat
// rejects, and a failed write, leave their error number pending instead of throwing.
#include "rt/text_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "rt/io_status.h"
#include "support/fake_sys.h"

namespace lexcount::rt {
namespace {

using lexcount::testing::TFakeSys;
using lexcount::testing::TFdKind;

TEST(TextOutputTest, FullBufferGoesOutIn128BytePieces) {
  for (TFdKind mode : {TFdKind::Pipe, TFdKind::RegularFile, TFdKind::CharDevice}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TFakeSys stdio;
    stdio.SetKind(1, mode);
    TIoStatus io;
    TTextOutput output(1, io);
    const std::string text(300, 'x');
    output.Write(text);
    EXPECT_EQ(stdio.WritePieces(1),
              (std::vector<std::string>{text.substr(0, 128), text.substr(128, 128)}));
    output.Close();
    EXPECT_EQ(stdio.Written(1), text);
    EXPECT_EQ(stdio.WritePieces(1).size(), 3u);
    EXPECT_EQ(io.Pending(), 0);
  }
}

TEST(TextOutputTest, EndOfStatementPassesBytesOnOnlyToADevice) {
  for (bool device : {true, false}) {
    SCOPED_TRACE(device ? "device" : "pipe");
    TFakeSys stdio;
    stdio.SetKind(1, device ? TFdKind::CharDevice : TFdKind::Pipe);
    TIoStatus io;
    TTextOutput output(1, io);
    output.Write("12");
    output.EndWrite();
    output.Write("345");
    output.EndWrite();
    EXPECT_EQ(stdio.WritePieces(1),
              device ? (std::vector<std::string>{"12", "345"}) : std::vector<std::string>{});
    output.Close();
    output.Close();  // nothing left: no empty write
    EXPECT_EQ(stdio.WritePieces(1),
              device ? (std::vector<std::string>{"12", "345"}) : std::vector<std::string>{"12345"});
  }
}

TEST(TextOutputTest, ClosedDescriptorAndFailedWriteLeaveErrorsPending) {
  {
    TFakeSys stdio;
    stdio.SetKind(1, TFdKind::Closed);
    TIoStatus io;
    TTextOutput output(1, io);
    output.Write("1");
    EXPECT_EQ(io.Pending(), IoOutputNotOpen);
    output.Close();
    EXPECT_TRUE(stdio.WritePieces(1).empty());
  }
  {
    TFakeSys stdio;
    stdio.FailWrites(1, EPIPE);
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
