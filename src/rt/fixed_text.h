// Text held in a buffer of fixed capacity, for what must be formed without heap
// memory: failure messages and the failure report, which have to work when an
// allocation is what failed.
//
// Appending beyond the capacity cuts the text there; the text is always followed
// by a NUL byte, so it can stand where a C string is expected.
#ifndef LEXCOUNT_RT_FIXED_TEXT_H_
#define LEXCOUNT_RT_FIXED_TEXT_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace lexcount::rt {

template <std::size_t Capacity>
class TFixedText {
 public:
  TFixedText() = default;
  explicit TFixedText(std::string_view text) { Append(text); }

  void Append(std::string_view text) {
    const std::size_t take = std::min(text.size(), Capacity - Size_);
    std::copy_n(text.data(), take, Text_.data() + Size_);
    Size_ += take;
    Text_[Size_] = '\0';
  }

  // Appends the decimal digits of value.
  void AppendNumber(long long value) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%lld", value);
    Append(std::string_view(digits, static_cast<std::size_t>(length)));
  }

  std::string_view View() const { return {Text_.data(), Size_}; }
  const char* CString() const { return Text_.data(); }
  std::size_t Size() const { return Size_; }
  bool Empty() const { return Size_ == 0; }

 private:
  std::array<char, Capacity + 1> Text_{};
  std::size_t Size_ = 0;
};

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_FIXED_TEXT_H_
