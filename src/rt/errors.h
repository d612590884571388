// The failure classes of the program and the functions that raise them.
//
// A failure is a C++ exception derived from EException. Each carries the class
// name and message that the failure report prints, and the address of the code
// that detected it, so the report can name where the run stopped. Code raises
// failures only through the Raise* functions: they are kept out of line so that
// their return address is the detecting code, never the raise helper itself.
#ifndef LEXCOUNT_RT_ERRORS_H_
#define LEXCOUNT_RT_ERRORS_H_

#include <cstdint>
#include <exception>
#include <string>

namespace lexcount::rt {

class EException : public std::exception {
 public:
  EException(const char* class_name, std::string message, uintptr_t address)
      : ClassName_(class_name), Message_(std::move(message)), Address_(address) {}

  const char* ClassName() const { return ClassName_; }
  const std::string& Message() const { return Message_; }
  // Absolute address of the code that detected the failure (0 if unknown).
  uintptr_t Address() const { return Address_; }
  const char* what() const noexcept override { return Message_.c_str(); }

 private:
  const char* ClassName_;
  std::string Message_;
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
      : EException("EInOutError", InOutErrorMessage(error_code), address), ErrorCode_(error_code) {}

  int32_t ErrorCode() const { return ErrorCode_; }

  // "File not found" for 2, ..., "I/O error N" for numbers without a text.
  static std::string InOutErrorMessage(int32_t error_code);

 private:
  int32_t ErrorCode_;
};

class EAssertionFailed : public EException {
 public:
  EAssertionFailed(const char* text, const char* module, int line, uintptr_t address)
      : EException("EAssertionFailed", AssertionMessage(text, module, line), address) {}

  static std::string AssertionMessage(const char* text, const char* module, int line);
};

class EOutOfMemory : public EException {
 public:
  EOutOfMemory() : EException("EOutOfMemory", "Out of memory", 0) {}
};

[[noreturn]] void RaiseRangeError();
[[noreturn]] void RaiseIntOverflow();
[[noreturn]] void RaiseInOutError(int32_t error_code);
[[noreturn]] void RaiseAssertionFailed(const char* text, const char* module, int line);

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_ERRORS_H_
