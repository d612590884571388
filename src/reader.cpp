#include "reader.h"

#include <cstdint>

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

  for (int64_t i = 1; i <= a.StateCount; ++i) {
    for (int64_t j = 1; j <= a.LetterCount; ++j) {
      int32_t target = input.ReadNumber();
      rt::CheckIndex(j, 1, MaxLetters);
      rt::CheckIndex(i, 1, MaxStates);
      a.Trans.Unchecked(i).Unchecked(j) = target;
      io.Check();
    }
  }

  for (int64_t i = 1; i <= a.StateCount; ++i) {
    for (int64_t j = 1; j <= a.LetterCount; ++j) {
      int32_t flag = input.ReadNumber();
      io.Check();
      a.Pass[i][j] = flag == 1;
    }
  }

  a.WordLength = input.ReadNumber();
  io.Check();
}

}  // namespace lexcount
