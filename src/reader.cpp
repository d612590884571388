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

  // The clear above held the state count to its bound, so a row's state index
  // is checked once; the letter index is checked for every target, after its
  // read and before its input check, as a 27th letter must fail. The counts
  // are held in locals: the stores into the tables could otherwise change them.
  const int64_t states = a.StateCount;
  const int64_t letters = a.LetterCount;
  for (int64_t i = 1; i <= states; ++i) {
    TLetterRow& targets = a.Trans[i];
    for (int64_t j = 1; j <= letters; ++j) {
      int32_t target = input.ReadNumber();
      rt::CheckIndex(j, 1, MaxLetters);
      targets.Unchecked(j) = target;
      io.Check();
    }
  }

  // The targets passed the same indexes: none is above its bound here.
  for (int64_t i = 1; i <= states; ++i) {
    TPassRow& flags = a.Pass.Unchecked(i);
    for (int64_t j = 1; j <= letters; ++j) {
      int32_t flag = input.ReadNumber();
      io.Check();
      flags.Unchecked(j) = flag == 1;
    }
  }

  a.WordLength = input.ReadNumber();
  io.Check();
}

}  // namespace lexcount
