#include "reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "rt/errors.h"

namespace lexcount {

void ReadAutomaton(rt::TConsole& console, TAutomaton& automaton) {
  rt::TTextInput& input = console.Input;
  rt::TIoStatus& io = console.Io;
  TAutomaton& a = automaton;

  // The length check comes before the line skip: a line past the bound fails
  // the same way whether it ends or not, and the read stops at the bound.
  a.LetterCount = rt::CheckedNarrow(input.ReadLine(INT32_MAX));
  input.SkipLine();
  io.Check();

  a.StateCount = input.ReadNumber();
  io.Check();
  a.StartState = input.ReadNumber();
  io.Check();
  a.FinalCount = input.ReadNumber();
  io.Check();

  // This clear is where the state count is first held to its bound.
  for (int64_t i = 1; i <= a.StateCount; ++i) a.IsFinal[i] = false;

  for (int64_t k = 1; k <= a.FinalCount; ++k) {
    int32_t state = input.ReadNumber();
    io.Check();
    a.IsFinal[state] = true;
  }

  // The clear above held the state count to its bound, so a row's state index
  // is checked once. A row's numbers are read together, up to the 26th: a read
  // that leaves an I/O error pending ends the row, its value stored, and the
  // check after the row fails as the one after that read would. The counts are
  // held in locals: the stores into the tables could otherwise change them.
  const int64_t states = a.StateCount;
  const int64_t letters = a.LetterCount;
  const auto row_size = static_cast<std::size_t>(std::clamp<int64_t>(letters, 0, MaxLetters));
  for (int64_t i = 1; i <= states; ++i) {
    TLetterRow& targets = a.Trans[i];
    input.ReadNumbers(std::span(targets.Raw()).first(row_size));
    io.Check();
    // A 27th letter fails its index check after its number is read and
    // before its input check.
    if (letters > MaxLetters) {
      input.ReadNumber();
      rt::RaiseRangeError();
    }
  }

  // The targets passed the same indexes: none is above its bound here. A read
  // that fails gives 0, whose flag stays clear.
  std::array<int32_t, MaxLetters> row{};
  for (int64_t i = 1; i <= states; ++i) {
    TPassRow& flags = a.Pass.Unchecked(i);
    const std::size_t read = input.ReadNumbers(std::span(row).first(row_size));
    for (std::size_t j = 0; j < read; ++j) flags.Raw()[j] = row[j] == 1;
    io.Check();
  }

  a.WordLength = input.ReadNumber();
  io.Check();
}

}  // namespace lexcount
