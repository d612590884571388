#include "rt/text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rt/number_syntax.h"
#include "rt/sys.h"

namespace lexcount::rt {
void TTextInput::EndInput() {
  // A byte 26 that stands for bytes a mapped window lost: where the file was
  // cut short, it is the file's end, as a read would find it; where the file
  // still holds them, they could not be read, and that is a read's I/O error.
  if (const std::optional<off_t> lost = Window_.LostAt(Data_ + Pos_)) {
    const std::optional<off_t> size = SysFileSize(Fd_);
    if (!size || *size > *lost) Io_.Fail(EIO);
  }
  Ended_ = true;
  Mapping_ = false;
  Window_.Unmap();
  Data_ = Buffer_.data();
  Pos_ = Len_ = 0;
  Buffer_[0] = EndOfText;
  SetInPlaceEnd();
}

void TTextInput::SetInPlaceEnd() {
  InPlaceEnd_ = Observer_ == nullptr && Len_ >= TokenMax ? Len_ - TokenMax + 1 : 0;
}

void TTextInput::Open() {
  Opened_ = true;
  if (const std::optional<TFileRest> rest = SysFileRest(Fd_)) {
    if (static_cast<uint64_t>(rest->Size) > Map_.Least) {
      Mapping_ = true;
      MapNext_ = rest->Offset;
      MapEnd_ = rest->Offset + rest->Size - 1;
    }
    return;
  }
  if (SysFileKind(Fd_) == TFileKind::Invalid) {
    Io_.Fail(IoInputNotOpen);
    EndInput();
  }
}

bool TTextInput::MapWindow() {
  const std::size_t size =
      std::min<uint64_t>(static_cast<uint64_t>(MapEnd_ - MapNext_), Map_.Window);
  // Bytes that the file loses while it is mapped read as its end.
  unsigned char* bytes = Window_.Map(Fd_, MapNext_, size, EndOfText);
  if (bytes == nullptr) return false;
  MapNext_ += static_cast<off_t>(size);
  Data_ = bytes;
  Pos_ = 0;
  Len_ = size;
  Data_[Len_] = EndOfText;
  SetInPlaceEnd();
  return true;
}

bool TTextInput::Fill() {
  if (!Opened_) Open();
  if (Ended_) return false;
  if (Mapping_) {
    if (MapNext_ < MapEnd_ && MapWindow()) return true;
    // The rest is read from where the windows stop: the file's last byte and
    // what it has gained, or all of it when the system maps none.
    Mapping_ = false;
    Window_.Unmap();
    if (const int error = SysSeek(Fd_, MapNext_); error != 0) {
      Io_.Fail(error);
      EndInput();
      return false;
    }
  }
  int error = 0;
  ssize_t n = SysRead(Fd_, Buffer_.data(), ChunkSize, error);
  if (n > 0) {
    Data_ = Buffer_.data();
    Pos_ = 0;
    Len_ = static_cast<std::size_t>(n);
    Buffer_[Len_] = EndOfText;
    SetInPlaceEnd();
    return true;
  }
  // A pipe whose writer has gone is the end of the input, not a failure.
  if (n < 0 && error != EPIPE) Io_.Fail(error);
  EndInput();
  return false;
}

int TTextInput::Peek() {
  if (Pos_ == Len_ && !Fill()) return -1;
  int b = Data_[Pos_];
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
      unsigned char b = Data_[Pos_];
      if (b == '\n' || b == '\r' || b == EndOfText) break;
      ++Pos_;
    }
    length += static_cast<int64_t>(Pos_ - start);
    if (Observer_ != nullptr) [[unlikely]]
      Observer_->LineBytes({reinterpret_cast<const char*>(&Data_[start]), Pos_ - start});
    if (length > limit) return length;
    if (Pos_ == Len_) continue;
    if (Data_[Pos_] == '\n') return length;  // the line feed stays for SkipLine
    if (Data_[Pos_] == EndOfText) {
      EndInput();
      return length;
    }
    ++Pos_;  // a carriage return ends the line only before a line feed
    if (Peek() == '\n') return length;
    if (Observer_ != nullptr) [[unlikely]]
      Observer_->LoneCarriageReturn();
  }
}

void TTextInput::SkipLine() {
  for (int b = Peek(); b >= 0; b = Peek()) {
    ++Pos_;
    if (b == '\n') return;
  }
}

std::size_t TTextInput::ReadNumbers(std::span<int32_t> values) {
  // Below this many tokens in a block, as where they are long, reading them
  // one by one costs less than finding the tokens of blocks.
  constexpr std::size_t FewInBlock = 4;
  std::size_t count = 0;
  // A block that starts TokenBlockSize bytes or more before InPlaceEnd_ lies
  // in the buffer, TokenMax bytes and more before the byte 26 that follows
  // the buffer's last byte: each token that ends in the block is whole.
  while (count < values.size() && Pos_ + TokenBlockSize <= InPlaceEnd_) {
    const TTokenBlock block = ScanTokenBlock(&Data_[Pos_], values.subspan(count));
    Pos_ += block.Consumed;
    count += block.Taken;
    if (block.Taken < FewInBlock) break;
  }
  if (count == values.size()) return count;
  // Tokens spelled long, as where the numbers are padded to one width, are
  // taken by ScanLongTokens from the windows that lie before InPlaceEnd_
  // where the row starts at a separator with TokenMax bytes of the buffer
  // before it. The row's next token says its form.
  if (Pos_ >= TokenMax && Pos_ + LongTokenWindowSize <= InPlaceEnd_ && Data_[Pos_] < TokenByteMin) {
    const TTokenBlock block =
        ScanLongTokens(&Data_[Pos_], InPlaceEnd_ - Pos_, values.subspan(count), HexadecimalNext());
    Pos_ += block.Consumed;
    count += block.Taken;
    if (count == values.size()) return count;
  }
  // The rest one by one: past the block that held few, or near the buffer's
  // end. Where the next token has a hexadecimal prefix, the row is taken as
  // spelled in hexadecimal throughout.
  if (HexadecimalNext()) return ReadOneByOne<true>(values, count);
  return ReadOneByOne<false>(values, count);
}

bool TTextInput::HexadecimalNext() const {
  std::size_t next = Pos_;
  while (Data_[next] < TokenByteMin && Data_[next] != EndOfText) ++next;
  return next < InPlaceEnd_ && HexPrefixSize(Data_ + next) != 0;
}

template <bool HexLed>
std::size_t TTextInput::ReadOneByOne(std::span<int32_t> values, std::size_t count) {
  const unsigned char* data = Data_;
  std::size_t in_place_end = InPlaceEnd_;
  std::size_t pos = Pos_;
  while (count < values.size()) {
    int32_t value = 0;
    if (TakeInPlace<HexLed>(data, in_place_end, pos, value)) [[likely]] {
      values[count++] = value;
      continue;
    }
    Pos_ = pos;
    values[count++] = ReadNumberPastBuffer();
    // That read may have moved on to the next window of a mapped file.
    data = Data_;
    in_place_end = InPlaceEnd_;
    pos = Pos_;
    if (Io_.Pending() != 0) break;
  }
  Pos_ = pos;
  return count;
}

int32_t TTextInput::ReadNumberPastBuffer() {
  if (!SkipToToken()) return 0;
  // Now at the token's start: in place if it is in the buffer and converts.
  int32_t value = 0;
  if (TakeInPlace(Data_, InPlaceEnd_, Pos_, value)) return value;
  return ReadTokenByteWise();
}

bool TTextInput::SkipToToken() {
  // Peek ends the input at a byte 26.
  for (int b = Peek(); b >= 0; b = Peek()) {
    if (b >= TokenByteMin) return true;
    ++Pos_;
  }
  return false;
}

int32_t TTextInput::ReadTokenByteWise() {
  char token[TokenMax];
  std::size_t size = 0;
  int b = Data_[Pos_];
  do {
    token[size++] = static_cast<char>(b);
    ++Pos_;
  } while (size < TokenMax && (b = Peek()) >= TokenByteMin);
  return Convert(std::string_view(token, size));
}

int32_t TTextInput::Convert(std::string_view token) {
  int32_t value = 0;
  const bool converts = ParseNumber(token, value);
  if (Observer_ != nullptr) [[unlikely]]
    ObserveToken(token);  // may refill the buffer that token lies in: last
  if (converts) return value;
  Io_.Fail(IoInvalidNumber);
  return 0;
}

void TTextInput::ObserveToken(std::string_view token) {
  std::array<char, TokenMax> copy{};
  const std::size_t size = token.copy(copy.data(), copy.size());
  // Looking past a token's 32nd byte, as the next read would, may refill the
  // buffer: hence the copy.
  const bool cut = size == copy.size() && Peek() >= TokenByteMin;
  Observer_->Token(std::string_view(copy.data(), size), cut);
}

}  // namespace lexcount::rt
