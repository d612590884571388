#include "rt/errors.h"

#include <cstdio>

namespace lexcount::rt {

std::string EInOutError::InOutErrorMessage(int32_t error_code) {
  switch (error_code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(error_code);
  }
}

std::string EAssertionFailed::AssertionMessage(const char* text, const char* module, int line) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s (%s, line %d)", text, module, line);
  return buffer;
}

// The raise helpers must stay real calls: __builtin_return_address(0) is then the
// instruction after the call in the code whose check failed.
#define LEXCOUNT_CALLER_ADDRESS() \
  reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)))

__attribute__((noinline)) void RaiseRangeError() { throw ERangeError(LEXCOUNT_CALLER_ADDRESS()); }

__attribute__((noinline)) void RaiseIntOverflow() { throw EIntOverflow(LEXCOUNT_CALLER_ADDRESS()); }

__attribute__((noinline)) void RaiseInOutError(int32_t error_code) {
  throw EInOutError(error_code, LEXCOUNT_CALLER_ADDRESS());
}

__attribute__((noinline)) void RaiseAssertionFailed(const char* text, const char* module,
                                                    int line) {
  throw EAssertionFailed(text, module, line, LEXCOUNT_CALLER_ADDRESS());
}

}  // namespace lexcount::rt
