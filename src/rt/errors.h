// The failure classes of the program and the functions that raise them.
//
// A failure is a C++ exception derived from EException. Each carries the class
// name and message that the failure report prints, and the address of the code
// that detected it, so the report can name where the run stopped. Code raises
// failures only through the Raise* functions: they are kept out of line so that
// their return address is the detecting code, never the raise helper itself.
//
// A failure must be reported even when no heap memory is left, so a failure
// object holds its message in itself, and every raise first records a copy of
// the failure in static (thread-local) storage: should the C++ runtime find no memory for the
// exception object, the last-chance report (failure_report.h) reports that copy.
#ifndef LEXCOUNT_RT_ERRORS_H_
#define LEXCOUNT_RT_ERRORS_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "rt/fixed_text.h"

namespace lexcount::rt {

// Room for the longest message of the program, with some to spare.
inline constexpr std::size_t MaxMessageLength = 120;
using TMessage = TFixedText<MaxMessageLength>;

class EException : public std::exception {
 public:
  EException(const char* class_name, std::string_view message, uintptr_t address)
      : ClassName_(class_name), Message_(message), Address_(address) {}

  const char* ClassName() const { return ClassName_; }
  const char* Message() const { return Message_.CString(); }
  // Absolute address of the code that detected the failure (0 if unknown).
  uintptr_t Address() const { return Address_; }
  const char* what() const noexcept override { return Message_.CString(); }

 private:
  const char* ClassName_;
  TMessage Message_;
  uintptr_t Address_;
};

class ERangeError : public EException {
 public:
  explicit ERangeError(uintptr_t address)
      : EException("ERangeError", "Range check error", address) {}
};

class EIntOverflow : public EException {
 public:
  explicit EIntOverflow(uintptr_t address)
      : EException("EIntOverflow", "Integer overflow", address) {}
};

// An input/output failure, identified by its I/O error number.
class EInOutError : public EException {
 public:
  EInOutError(int32_t error_code, uintptr_t address)
      : EException("EInOutError", InOutErrorMessage(error_code).View(), address),
        ErrorCode_(error_code) {}

  int32_t ErrorCode() const { return ErrorCode_; }

  // "File not found" for 2, ..., "I/O error N" for numbers without a text.
  static TMessage InOutErrorMessage(int32_t error_code);

 private:
  int32_t ErrorCode_;
};

class EAssertionFailed : public EException {
 public:
  EAssertionFailed(const char* text, const char* module, int line, uintptr_t address)
      : EException("EAssertionFailed", AssertionMessage(text, module, line).View(), address) {}

  // "text (module, line N)".
  static TMessage AssertionMessage(const char* text, const char* module, int line);
};

class EOutOfMemory : public EException {
 public:
  EOutOfMemory() : EException("EOutOfMemory", "Out of memory", 0) {}
};

[[noreturn]] void RaiseRangeError();
[[noreturn]] void RaiseIntOverflow();
[[noreturn]] void RaiseInOutError(int32_t error_code);
[[noreturn]] void RaiseAssertionFailed(const char* text, const char* module, int line);

// The failure last raised on this thread, as recorded before its exception was
// thrown; none when none was raised since the last ClearRaisedFailure.
std::optional<EException> RaisedFailure();
void ClearRaisedFailure();
// Records out of memory as the failure raised, for an allocator that cannot
// raise it itself (see memory.h).
void RecordOutOfMemory();

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_ERRORS_H_
