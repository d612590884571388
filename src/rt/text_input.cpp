#include "rt/text_input.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rt/number_syntax.h"
#include "rt/sys.h"

namespace lexcount::rt {
namespace {

// The bytes above 32 at the front of 32 readable bytes.
#if defined(__SSE2__)
// 16 at a time: a byte is above 32 where the larger of it and 33 is itself.
std::size_t TokenLength(const unsigned char* bytes) {
  const __m128i low = _mm_set1_epi8(33);
  const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
  const auto above =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(front, low), front))) |
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(back, low), back))) << 16;
  return above == 0xFFFFFFFF ? 32 : static_cast<std::size_t>(__builtin_ctz(~above));
}
#else
// 8 at a time.
std::size_t TokenLength(const unsigned char* bytes) {
  for (std::size_t k = 0; k < 32; k += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + k, 8);
    const std::size_t end = TokenEndInWord(word);
    if (end < 8) return k + end;
  }
  return 32;
}
#endif

}  // namespace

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
    if (Observer_ != nullptr) [[unlikely]]
      Observer_->LineBytes({reinterpret_cast<const char*>(&Buffer_[start]), Pos_ - start});
    if (length > limit) return length;
    if (Pos_ == Len_) continue;
    if (Buffer_[Pos_] == '\n') return length;  // the line feed stays for SkipLine
    if (Buffer_[Pos_] == EndOfText) {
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

int32_t TTextInput::ReadNumber() {
  // Skip the separators in the buffer at once; a byte 26 among them ends the
  // input like any other. The position stays in a register meanwhile: each
  // token's start depends on the end of the one before.
  for (;;) {
    std::size_t pos = Pos_;
    while (pos < Len_ && Buffer_[pos] <= ' ' && Buffer_[pos] != EndOfText) ++pos;
    Pos_ = pos;
    if (pos < Len_) break;
    if (!Fill()) return 0;
  }
  if (Buffer_[Pos_] == EndOfText) {
    EndInput();
    return 0;
  }
  auto convert = [this](std::string_view token) {
    int32_t value = 0;
    const bool converts = ParseNumber(token, value);
    if (Observer_ != nullptr) [[unlikely]]
      ObserveToken(token);  // may refill the buffer that token lies in: last
    if (converts) return value;
    Io_.Fail(IoInvalidNumber);
    return int32_t{0};
  };
  // A longer run of bytes is cut here and read as further tokens.
  constexpr std::size_t TokenMax = 32;
  if (Len_ - Pos_ >= TokenMax) {
    // The whole token, and the byte after it unless it is cut, is in the
    // buffer: take it in place. Every byte that ends a token (byte 26
    // included) is one of 0..32.
    const unsigned char* start = &Buffer_[Pos_];
    int32_t value = 0;
    if (Observer_ == nullptr) [[likely]] {
      const std::size_t size = ParseShortDecimal(start, value);
      if (size != 0) {
        Pos_ += size;
        return value;
      }
    }
    const std::size_t size = TokenLength(start);
    Pos_ += size;
    if (Observer_ == nullptr && ParsePlainDecimal(start, size, value)) [[likely]]
      return value;
    return convert(std::string_view(reinterpret_cast<const char*>(start), size));
  }
  char token[TokenMax];
  std::size_t size = 0;
  int b = Buffer_[Pos_];
  do {
    token[size++] = static_cast<char>(b);
    ++Pos_;
  } while (size < TokenMax && (b = Peek()) > ' ');
  return convert(std::string_view(token, size));
}

void TTextInput::ObserveToken(std::string_view token) {
  std::array<char, 32> copy{};
  const std::size_t size = token.copy(copy.data(), copy.size());
  // Looking past a token's 32nd byte, as the next read would, may refill the
  // buffer: hence the copy.
  const bool cut = size == copy.size() && Peek() > ' ';
  Observer_->Token(std::string_view(copy.data(), size), cut);
}

}  // namespace lexcount::rt
