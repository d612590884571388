// Buffered text output on a file descriptor.
//
// Bytes collect in a 128-byte buffer, which goes out in one write call each
// time it fills. On a character device (a terminal) the end of every write
// statement also passes the buffered bytes on, so text appears piece by piece;
// for a file or pipe it stays buffered until Flush or Close. The descriptor is
// examined at the first write. A failed write or open does not throw: its error
// number is left pending in the shared TIoStatus for the next check.
#ifndef LEXCOUNT_RT_TEXT_OUTPUT_H_
#define LEXCOUNT_RT_TEXT_OUTPUT_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "rt/io_status.h"

namespace lexcount::rt {

class TTextOutput {
 public:
  static constexpr std::size_t BufferSize = 128;

  TTextOutput(int fd, TIoStatus& io) : Fd_(fd), Io_(io) {}
  TTextOutput(const TTextOutput&) = delete;
  TTextOutput& operator=(const TTextOutput&) = delete;

  void Write(std::string_view text);
  // Ends a write statement: passes the buffer on when writing to a device.
  void EndWrite();
  // Passes every buffered byte on in one write call.
  void Flush();
  // The end of the run: flushes what is left; the descriptor stays open.
  void Close() { Flush(); }

 private:
  enum class TState { NotOpen, Device, Stream, Failed };
  void Open();

  int Fd_;
  TIoStatus& Io_;
  TState State_ = TState::NotOpen;
  std::size_t Len_ = 0;
  std::array<char, BufferSize> Buffer_{};
};

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_TEXT_OUTPUT_H_
