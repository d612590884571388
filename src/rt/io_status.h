// The pending I/O error number shared by standard input and standard output.
//
// A failed read, write or open does not throw: it leaves its error number here,
// and the input/output check that the program runs after every read or write
// statement turns it into EInOutError. A number can therefore stay pending past
// another failure, and the failure report looks here once more before it names
// the failure (see failure_report.h).
#ifndef LEXCOUNT_RT_IO_STATUS_H_
#define LEXCOUNT_RT_IO_STATUS_H_

#include <cstdint>

#include "rt/errors.h"

namespace lexcount::rt {

// I/O error numbers that the program itself produces, beside the system's.
inline constexpr int32_t IoInputNotOpen = 104;
inline constexpr int32_t IoOutputNotOpen = 105;
inline constexpr int32_t IoInvalidNumber = 106;

class TIoStatus {
 public:
  // Records a failure; the last one recorded is what the next check reports.
  void Fail(int32_t error_code) { Pending_ = error_code; }

  int32_t Pending() const { return Pending_; }

  // The input/output check: raises EInOutError and clears the number if one is
  // pending. Kept inline so the failure names the code that ran the check.
  [[gnu::always_inline]] void Check() {
    if (Pending_ != 0) [[unlikely]] {
      int32_t code = Pending_;
      Pending_ = 0;
      RaiseInOutError(code);
    }
  }

 private:
  int32_t Pending_ = 0;
};

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_IO_STATUS_H_
