// Helpers shared by the unit tests: a standard-input/-output stand-in behind the
// system-call seam, and a check of a failure's class and exact message.
//
// TUnitStdio serves descriptor 0 from a byte string, optionally in small pieces so
// that the text input crosses its buffer refills at every byte, and records every
// write on descriptors 1 and 2 as a separate piece. fstat reports the kind given to
// each descriptor, or fails with EBADF for a closed one. The executable's path reads
// as /opt/bin/lexcount, so reports name a known module. One instance at a time.
#ifndef LEXCOUNT_TESTS_UNIT_STDIO_H_
#define LEXCOUNT_TESTS_UNIT_STDIO_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/errors.h"
#include "rt/sys.h"

namespace lexcount::testing {

class TUnitStdio {
 public:
  static constexpr mode_t Closed = 0;  // fstat fails with EBADF

  explicit TUnitStdio(std::string input = {}) : Input(std::move(input)), Scoped_(Calls()) {
    Current() = this;
  }
  ~TUnitStdio() { Current() = nullptr; }
  TUnitStdio(const TUnitStdio&) = delete;
  TUnitStdio& operator=(const TUnitStdio&) = delete;

  std::string Input;
  std::size_t Chunk = 0;   // most bytes one read returns; 0: as many as asked
  int FailReadWith = 0;    // errno of the read at the end of Input; 0: end of input
  int InterruptReads = 0;  // this many reads fail with EINTR first
  int FailWriteWith = 0;   // errno of every write on descriptor 1
  std::array<mode_t, 3> Mode{S_IFIFO, S_IFIFO, S_IFIFO};
  std::array<std::vector<std::string>, 3> Writes;  // the bytes of every write, by fd
  int ReadCalls = 0;

  std::string Written(int fd) const {
    std::string all;
    for (const std::string& piece : Writes[static_cast<std::size_t>(fd)]) all += piece;
    return all;
  }

 private:
  static TUnitStdio*& Current() {
    static TUnitStdio* current = nullptr;
    return current;
  }

  static bool Valid(int fd) {
    return fd >= 0 && fd <= 2 && Current()->Mode[static_cast<std::size_t>(fd)] != Closed;
  }

  static ssize_t Read(int fd, void* buffer, size_t size) {
    TUnitStdio& self = *Current();
    ++self.ReadCalls;
    if (!Valid(fd)) return errno = EBADF, -1;
    if (self.InterruptReads > 0) return --self.InterruptReads, errno = EINTR, -1;
    std::size_t left = self.Input.size() - self.Pos_;
    if (left == 0 && self.FailReadWith != 0) return errno = self.FailReadWith, -1;
    std::size_t n = std::min(left, size);
    if (self.Chunk != 0) n = std::min(n, self.Chunk);
    std::memcpy(buffer, self.Input.data() + self.Pos_, n);
    self.Pos_ += n;
    return static_cast<ssize_t>(n);
  }

  static ssize_t Write(int fd, const void* buffer, size_t size) {
    TUnitStdio& self = *Current();
    if (!Valid(fd)) return errno = EBADF, -1;
    if (fd == 1 && self.FailWriteWith != 0) return errno = self.FailWriteWith, -1;
    self.Writes[static_cast<std::size_t>(fd)].emplace_back(static_cast<const char*>(buffer), size);
    return static_cast<ssize_t>(size);
  }

  static int Fstat(int fd, struct stat* status) {
    if (!Valid(fd)) return errno = EBADF, -1;
    *status = {};
    status->st_mode = Current()->Mode[static_cast<std::size_t>(fd)];
    return 0;
  }

  static ssize_t Readlink(const char* /*path*/, char* buffer, size_t size) {
    constexpr std::string_view Target = "/opt/bin/lexcount";
    std::size_t n = std::min(size, Target.size());
    std::memcpy(buffer, Target.data(), n);
    return static_cast<ssize_t>(n);
  }

  static const rt::TSysCalls& Calls() {
    static const rt::TSysCalls calls = {Read, Write, Fstat, Readlink};
    return calls;
  }

  std::size_t Pos_ = 0;
  rt::TScopedSysCalls Scoped_;
};

// "ERangeError: Range check error" for a failure, "no failure" when run returns. The
// class is taken from the C++ type caught and must match the name the failure carries.
inline std::string FailureOf(const std::function<void()>& run) {
  auto describe = [](const char* type, const rt::EException& failure) {
    std::string text = std::string(type) + ": " + failure.Message();
    if (std::string_view(type) != failure.ClassName())
      text += " (named " + std::string(failure.ClassName()) + ")";
    return text;
  };
  try {
    run();
  } catch (const rt::ERangeError& failure) {
    return describe("ERangeError", failure);
  } catch (const rt::EIntOverflow& failure) {
    return describe("EIntOverflow", failure);
  } catch (const rt::EInOutError& failure) {
    return describe("EInOutError", failure);
  } catch (const rt::EAssertionFailed& failure) {
    return describe("EAssertionFailed", failure);
  } catch (const rt::EOutOfMemory& failure) {
    return describe("EOutOfMemory", failure);
  } catch (const rt::EException& failure) {
    return describe("EException", failure);
  }
  return "no failure";
}

}  // namespace lexcount::testing

#endif  // LEXCOUNT_TESTS_UNIT_STDIO_H_
