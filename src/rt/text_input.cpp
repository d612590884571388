#include "rt/text_input.h"

#include <cerrno>
#include <string_view>

#include "rt/number_syntax.h"
#include "rt/sys.h"

namespace lexcount::rt {

void TTextInput::EndInput() {
  Ended_ = true;
  Pos_ = Len_ = 0;
}

bool TTextInput::Fill() {
  if (!Opened_) {
    Opened_ = true;
    if (SysFileKind(Fd_) == TFileKind::Invalid) {
      Io_.Fail(IoInputNotOpen);
      EndInput();
    }
  }
  if (Ended_) return false;
  int error = 0;
  ssize_t n = SysRead(Fd_, Buffer_.data(), Buffer_.size(), error);
  if (n > 0) {
    Pos_ = 0;
    Len_ = static_cast<std::size_t>(n);
    return true;
  }
  // A pipe whose writer has gone is the end of the input, not a failure.
  if (n < 0 && error != EPIPE) Io_.Fail(error);
  EndInput();
  return false;
}

int TTextInput::Peek() {
  if (Pos_ == Len_ && !Fill()) return -1;
  int b = Buffer_[Pos_];
  if (b == EndOfText) {
    EndInput();
    return -1;
  }
  return b;
}

int64_t TTextInput::ReadLine(int64_t limit) {
  int64_t length = 0;
  for (;;) {
    if (Peek() < 0) return length;
    // Count the run of plain bytes in the buffer at once: the line may be huge.
    std::size_t start = Pos_;
    while (Pos_ < Len_) {
      unsigned char b = Buffer_[Pos_];
      if (b == '\n' || b == '\r' || b == EndOfText) break;
      ++Pos_;
    }
    length += static_cast<int64_t>(Pos_ - start);
    if (length > limit) return length;
    if (Pos_ == Len_) continue;
    if (Buffer_[Pos_] == '\n') return length;  // the line feed stays for SkipLine
    if (Buffer_[Pos_] == EndOfText) {
      EndInput();
      return length;
    }
    ++Pos_;  // a carriage return ends the line only before a line feed
    if (Peek() == '\n') return length;
  }
}

void TTextInput::SkipLine() {
  for (int b = Peek(); b >= 0; b = Peek()) {
    ++Pos_;
    if (b == '\n') return;
  }
}

int32_t TTextInput::ReadNumber() {
  int b = Peek();
  while (b >= 0 && b <= ' ') {
    ++Pos_;
    b = Peek();
  }
  if (b < 0) return 0;
  // A longer run of bytes is cut here and read as further tokens.
  char token[32];
  std::size_t size = 0;
  do {
    token[size++] = static_cast<char>(b);
    ++Pos_;
  } while (size < sizeof token && (b = Peek()) > ' ');
  int32_t value = 0;
  if (!ParseNumber(std::string_view(token, size), value)) {
    Io_.Fail(IoInvalidNumber);
    return 0;
  }
  return value;
}

}  // namespace lexcount::rt
