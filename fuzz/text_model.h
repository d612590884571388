// A plain model of the program's text input, for the reader fuzzer to compare against.
//
// It works on the whole input at once, byte by byte, with no buffer and no chunks, and
// converts number tokens with its own small parser. It is meant to be obviously right
// rather than fast: where it and rt::TTextInput disagree on any input and any chunking
// of that input, the program is wrong. A byte 26 ends the input for good, here as in
// the program.
#ifndef LEXCOUNT_FUZZ_TEXT_MODEL_H_
#define LEXCOUNT_FUZZ_TEXT_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lexcount::fuzz {

// The value of a number token, or nothing when it does not convert.
inline std::optional<int32_t> ModelParseNumber(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  bool hex = false;
  if (token.starts_with("0x") || token.starts_with("0X")) {
    hex = true;
    token.remove_prefix(2);
  } else if (token.starts_with("$") || token.starts_with("x") || token.starts_with("X")) {
    hex = true;
    token.remove_prefix(1);
  }
  if (token.empty()) return std::nullopt;
  const int base = hex ? 16 : 10;
  int64_t magnitude = 0;  // below 10^10: at most 10 significant digits are taken
  int significant = 0;
  for (const char c : token) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    if (significant == 0 && digit == 0) continue;
    if (++significant > (hex ? 8 : 10)) return std::nullopt;
    magnitude = magnitude * base + digit;
  }
  if (hex) {
    // A 32-bit pattern in two's complement; the sign negates it modulo 2^32.
    auto pattern = static_cast<uint32_t>(magnitude);
    if (negative) pattern = ~pattern + 1;
    return static_cast<int32_t>(pattern);
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

class TModelInput {
 public:
  explicit TModelInput(std::string_view data) : Data_(data) {}

  // The line's length in bytes: up to LF, CR LF, byte 26 or the end; a lone CR is dropped.
  int64_t ReadLine() {
    int64_t length = 0;
    for (int b = Peek(); b >= 0 && b != '\n'; b = Peek()) {
      if (b == '\r') {
        if (Pos_ + 1 < Data_.size() && Data_[Pos_ + 1] == '\n') break;
      } else {
        ++length;
      }
      ++Pos_;
    }
    return length;
  }

  void SkipLine() {
    for (int b = Peek(); b >= 0; b = Peek()) {
      ++Pos_;
      if (b == '\n') return;
    }
  }

  // The next number; 0 at the end. A token that does not convert gives nothing.
  std::optional<int32_t> ReadNumber() {
    int b = Peek();
    while (b >= 0 && b <= ' ') {
      ++Pos_;
      b = Peek();
    }
    if (b < 0) return 0;
    const std::size_t start = Pos_;
    while (Pos_ - start < 32 && Peek() > ' ') ++Pos_;
    return ModelParseNumber(Data_.substr(start, Pos_ - start));
  }

 private:
  int Peek() {
    if (Ended_ || Pos_ >= Data_.size()) return -1;
    const auto b = static_cast<unsigned char>(Data_[Pos_]);
    if (b == 26) {
      Ended_ = true;
      return -1;
    }
    return b;
  }

  std::string_view Data_;
  std::size_t Pos_ = 0;
  bool Ended_ = false;
};

}  // namespace lexcount::fuzz

#endif  // LEXCOUNT_FUZZ_TEXT_MODEL_H_
