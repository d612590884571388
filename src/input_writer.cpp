/*
 * Builds the text in one string, each number passing through a local helper that pads it and
 * appends its separator; the shorter overload makes up an alphabet line and delegates.
 */
#include "input_writer.h"

#include <cstddef>

namespace lexcount {

std::string InputText(const TAutomaton& automaton, std::string_view alphabet_line,
                      int32_t spelled_width) {
  const TAutomaton& a = automaton;
  std::string text(alphabet_line);
  text.push_back('\n');
  // Appends piece by piece: GCC 12 warns wrongly (-Wrestrict) on chains of
  // string operator+ at -O3.
  auto put = [&text, spelled_width](int64_t number, char after) {
    const std::string digits = std::to_string(number);
    // The size test also keeps the unsigned subtraction from wrapping: width 3 turns 7 into 007
    // and leaves 1234 alone.
    if (number >= 0 && static_cast<int32_t>(digits.size()) < spelled_width)
      text.append(static_cast<std::size_t>(spelled_width) - digits.size(), '0');
    text.append(digits);
    text.push_back(after);
  };
  // Counted from the flags, not taken from FinalCount, over the same range as the listing loop, so
  // the number written matches the entries listed.
  int32_t finals = 0;
  for (int32_t i = 1; i <= MaxStates; ++i) finals += a.IsFinal[i] ? 1 : 0;
  put(a.StateCount, ' ');
  put(a.StartState, ' ');
  put(finals, '\n');
  int32_t listed = 0;
  for (int32_t i = 1; i <= MaxStates; ++i)
    if (a.IsFinal[i]) put(i, ++listed < finals ? ' ' : '\n');
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 1; i <= a.StateCount; ++i) {
      for (int32_t j = 1; j <= a.LetterCount; ++j)
        put(pass == 0 ? a.Trans[i][j] : (a.Pass[i][j] ? 1 : 0), j < a.LetterCount ? ' ' : '\n');
    }
  }
  put(a.WordLength, '\n');
  return text;
}

std::string InputText(const TAutomaton& automaton, int32_t spelled_width) {
  std::string letters;
  // Reading keeps only the line's length, so repeats are harmless: j = 26 gives 'a' again.
  for (int32_t j = 0; j < automaton.LetterCount; ++j)
    letters.push_back(static_cast<char>('a' + j % 26));
  return InputText(automaton, letters, spelled_width);
}

}  // namespace lexcount
