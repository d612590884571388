// The standard streams of one run: input on descriptor 0, output on 1, and
// the I/O error number they share.
#ifndef LEXCOUNT_RT_CONSOLE_H_
#define LEXCOUNT_RT_CONSOLE_H_

#include "rt/io_status.h"
#include "rt/text_input.h"
#include "rt/text_output.h"

namespace lexcount::rt {

struct TConsole {
  static constexpr int InputFd = 0;
  static constexpr int OutputFd = 1;
  static constexpr int ErrorFd = 2;

  // map says which regular files standard input maps (tests and fuzzers map
  // tiny windows).
  explicit TConsole(TTextInput::TMapSizes map = TTextInput::MapSizes) : Input(InputFd, Io, map) {}

  TIoStatus Io;
  TTextInput Input;
  TTextOutput Output{OutputFd, Io};
};

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_CONSOLE_H_
