#include "rt/errors.h"

#include <optional>

namespace lexcount::rt {
namespace {

// The failure last raised on this thread: std::terminate, and so the
// last-chance report, runs on the thread whose throw failed. Plain data in
// static thread-local storage, so that recording needs no memory of its own
// and no destructor has to be registered for a thread.
struct TRaised {
  bool Set;
  const char* ClassName;
  TMessage Message;
  uintptr_t Address;
};
thread_local TRaised Raised{};

void Record(const EException& failure) {
  Raised.Set = true;
  Raised.ClassName = failure.ClassName();
  Raised.Message = TMessage(failure.Message());
  Raised.Address = failure.Address();
}

// Records the failure, then throws it. Always inlined into the raise helpers,
// so that their return address stays the detecting code.
template <typename E>
[[noreturn, gnu::always_inline]] inline void Raise(const E& failure) {
  Record(failure);
  throw failure;
}

}  // namespace

TMessage EInOutError::InOutErrorMessage(int32_t error_code) {
  switch (error_code) {
    case 2: return TMessage("File not found");
    case 3: return TMessage("Invalid filename");
    case 4: return TMessage("Too many open files");
    case 5: return TMessage("File access denied");
    case 100: return TMessage("Read beyond end of file");
    case 101: return TMessage("Disk full");
    case 106: return TMessage("Invalid numeric input");
    default: {
      TMessage message("I/O error ");
      message.AppendNumber(error_code);
      return message;
    }
  }
}

TMessage EAssertionFailed::AssertionMessage(const char* text, const char* module, int line) {
  TMessage message(text);
  message.Append(" (");
  message.Append(module);
  message.Append(", line ");
  message.AppendNumber(line);
  message.Append(")");
  return message;
}

std::optional<EException> RaisedFailure() {
  if (!Raised.Set) return std::nullopt;
  return EException(Raised.ClassName, Raised.Message.View(), Raised.Address);
}

void ClearRaisedFailure() { Raised.Set = false; }

void RecordOutOfMemory() { Record(EOutOfMemory()); }

// The raise helpers must stay real calls: __builtin_return_address(0) is then the
// instruction after the call in the code whose check failed.
#define LEXCOUNT_CALLER_ADDRESS() \
  reinterpret_cast<uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)))

__attribute__((noinline)) void RaiseRangeError() { Raise(ERangeError(LEXCOUNT_CALLER_ADDRESS())); }

__attribute__((noinline)) void RaiseIntOverflow() {
  Raise(EIntOverflow(LEXCOUNT_CALLER_ADDRESS()));
}

__attribute__((noinline)) void RaiseInOutError(int32_t error_code) {
  Raise(EInOutError(error_code, LEXCOUNT_CALLER_ADDRESS()));
}

__attribute__((noinline)) void RaiseAssertionFailed(const char* text, const char* module,
                                                    int line) {
  Raise(EAssertionFailed(text, module, line, LEXCOUNT_CALLER_ADDRESS()));
}

}  // namespace lexcount::rt
