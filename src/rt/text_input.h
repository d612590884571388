// Buffered text input on a file descriptor: line read, line skip, number read.
//
// The input is read once, front to back, in fixed chunks, and opened at the
// first operation. A regular file is mapped instead, a window at a time, and
// looked at where it lies; its last byte, and whatever the file has gained
// since it was opened, are read as from any other input, and so is all of it
// when the system maps nothing; a file cut short while it is mapped ends
// where its bytes are gone, the rest of its last page read as zeros. The end of the input, a byte
// 26 (Ctrl-Z) anywhere, and a failed read all end the input for good; the read error is left
// pending in the shared TIoStatus rather than thrown. Reading past the end is never an error: a
// number read there yields 0.
#ifndef LEXCOUNT_RT_TEXT_INPUT_H_
#define LEXCOUNT_RT_TEXT_INPUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "rt/io_status.h"
#include "rt/number_syntax.h"
#include "rt/sys.h"

namespace lexcount::rt {

// What the reads see, for a tool that explains an input to its author
// (lexcount-check). lexcount itself sets no observer; unset, it costs one test
// per run of line bytes and per token.
class TInputObserver {
 public:
  // Bytes that a line read counts, in order, in one or more pieces.
  virtual void LineBytes(std::string_view bytes) = 0;
  // A carriage return that a line read dropped: no line feed follows it.
  virtual void LoneCarriageReturn() = 0;
  // A number token as read, before it is converted; cut when a byte above 32
  // follows it at once, to be read as the next token.
  virtual void Token(std::string_view token, bool cut) = 0;

 protected:
  ~TInputObserver() = default;
};

class TTextInput {
 public:
  static constexpr std::size_t ChunkSize = std::size_t{64} * 1024;
  static constexpr int EndOfText = 26;  // Ctrl-Z

  // Which regular files are mapped: those with more than Least bytes to read,
  // Window bytes at a time (any sizes from 1 up). A small file takes one read;
  // a window's pages are resident only until the next window replaces it.
  struct TMapSizes {
    std::size_t Least;
    std::size_t Window;
  };
  static constexpr TMapSizes MapSizes{ChunkSize, std::size_t{1} << 20};

  TTextInput(int fd, TIoStatus& io, TMapSizes map = MapSizes) : Fd_(fd), Io_(io), Map_(map) {
    Buffer_[0] = EndOfText;
  }
  TTextInput(const TTextInput&) = delete;
  TTextInput& operator=(const TTextInput&) = delete;

  // Consumes the text of the current line and returns its length in bytes,
  // without holding it. The line ends before a line feed, a carriage return
  // that a line feed follows, a byte 26, or the end of the input; any other
  // carriage return is dropped and not counted. Once the count passes limit the
  // read stops there and leaves the rest of the line unread, so that an endless
  // line ends too.
  int64_t ReadLine(int64_t limit);

  // Moves past the rest of the current line and its line end, if any.
  void SkipLine();

  // Skips bytes 0..32, then converts the next token: the following bytes above
  // 32, at most 32 of them. Yields 0 at the end of the input; a token that does
  // not convert yields 0 and leaves I/O error 106 pending. A token that lies
  // whole in the buffer is found and converted in place (ScanToken), unless an
  // observer is set. Inline: this path runs once for every number of the input.
  int32_t ReadNumber();

  // Successive number reads into values, as many as it holds, but stops after
  // the first that leaves an I/O error pending; returns how many it made. The
  // values past them are left as they were. Where several tokens lie in a
  // block of the buffer, they are found and converted together
  // (ScanTokenBlock); a row of tokens spelled long is taken by
  // ScanLongTokens.
  std::size_t ReadNumbers(std::span<int32_t> values);

  // Reports the reads from here on to observer (nullptr: to nobody).
  void Observe(TInputObserver* observer) {
    Observer_ = observer;
    SetInPlaceEnd();
  }

 private:
  // The next byte, or -1 at the end of the input.
  int Peek();
  bool Fill();
  void Open();
  // The next window of a mapped file in place of the buffer: false when the
  // system maps none.
  bool MapWindow();
  void EndInput();
  void SetInPlaceEnd();
  // The number read from pos in data where its token lies whole before
  // in_place_end (InPlaceEnd_) and converts: true, with its value, and pos
  // past the token. Otherwise false, with pos at the token, or at the byte 26
  // or the buffer's end that the separators before it run to. The caller
  // holds the position, and the buffer's start and bound, in registers: each
  // token's start depends on the end of the one before.
  // With HexLed, as in a row spelled in hexadecimal, a long hexadecimal
  // token is scanned as one at once, not first tried as decimal digits.
  template <bool HexLed = false>
  static bool TakeInPlace(const unsigned char* data, std::size_t in_place_end, std::size_t& pos,
                          int32_t& value);
  // Whether the next token lies before InPlaceEnd_ with a hexadecimal prefix:
  // then the row that it starts is taken as spelled in hexadecimal.
  bool HexadecimalNext() const;
  // The reads of ReadNumbers from count on, one by one.
  template <bool HexLed>
  std::size_t ReadOneByOne(std::span<int32_t> values, std::size_t count);
  // The number read from the position on where TakeInPlace leaves it.
  int32_t ReadNumberPastBuffer();
  // Past any separators, refilling the buffer as needed, to the next token's
  // first byte: false at the end of the input.
  bool SkipToToken();
  // The token at the position, which may run past the buffer's end.
  int32_t ReadTokenByteWise();
  // The token's value, or 0 with I/O error 106 left pending.
  int32_t Convert(std::string_view token);
  void ObserveToken(std::string_view token);

  int Fd_;
  TIoStatus& Io_;
  TMapSizes Map_;
  bool Opened_ = false;
  bool Ended_ = false;
  // Left unset: only the bytes before Len_, which a read wrote, are ever
  // looked at, and zeroing 64 KiB would touch 16 pages on every run, however
  // short its input.
  std::array<unsigned char, ChunkSize + 1> Buffer_;
  // The bytes looked at, Len_ of them: Buffer_'s, or a window of a mapped
  // file. Past them, at Len_, lies a byte 26 written there: it stops the
  // separator skip of a number read at the buffer's end without a test of the
  // position for each byte.
  unsigned char* Data_ = Buffer_.data();
  std::size_t Pos_ = 0;
  std::size_t Len_ = 0;
  // While Mapping_, the file is looked at in windows mapped from MapNext_ on,
  // up to MapEnd_: its last byte as it was opened, which is read, so that a
  // file byte follows every window to take the byte 26.
  bool Mapping_ = false;
  off_t MapNext_ = 0;
  off_t MapEnd_ = 0;
  TSysFileWindow Window_;
  // A token that starts before this lies whole in the buffer, with the byte
  // after it unless it is cut, and is taken in place. 0 while an observer is
  // set: what it is shown is read byte by byte.
  std::size_t InPlaceEnd_ = 0;
  TInputObserver* Observer_ = nullptr;
};

template <bool HexLed>
[[gnu::always_inline]] inline bool TTextInput::TakeInPlace(const unsigned char* data,
                                                           std::size_t in_place_end,
                                                           std::size_t& pos, int32_t& value) {
  // Skip the separators in the buffer at once: the bytes that end a token,
  // but for the one that ends the input, which also follows the buffer's last
  // byte.
  std::size_t at = pos;
  for (unsigned char b; (b = data[at]) < TokenByteMin; ++at) {
    if (b == EndOfText) [[unlikely]] {
      pos = at;
      return false;
    }
  }
  // A token that starts before InPlaceEnd_ is in the buffer whole, with the
  // byte after it unless it is cut. Every byte that ends a token (byte 26
  // included) is one of 0..32.
  if (at >= in_place_end) [[unlikely]] {
    pos = at;
    return false;
  }
  TTokenInPlace token{};
  if (!HexLed || !ScanLongHexToken(data + at, token)) token = ScanToken(data + at);
  if (!token.Converts) [[unlikely]] {
    pos = at;
    return false;
  }
  pos = at + token.Size;
  value = token.Value;
  return true;
}

inline int32_t TTextInput::ReadNumber() {
  int32_t value = 0;
  const bool taken = TakeInPlace(Data_, InPlaceEnd_, Pos_, value);
  if (taken) [[likely]]
    return value;
  return ReadNumberPastBuffer();
}

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_TEXT_INPUT_H_
