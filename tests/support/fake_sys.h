// A scripted stand-in for the operating system behind the program's system-call seam,
// for every test and fuzzer that needs one.
//
// TFakeSys installs itself in the seam for its lifetime (one at a time): standard input
// (descriptor 0) is served from a byte string, standard output and standard error
// (descriptors 1 and 2) are captured, and each descriptor reports the file kind it is
// given. A script can make the n-th read, or the n-th write on a descriptor, fail with a
// chosen errno, be interrupted (EINTR), or move fewer bytes than asked; the shortcuts
// below fail every read at the end of the input or every write on a descriptor. Every
// call is recorded, so tests can show what reached each descriptor and in what pieces,
// and how the input was read. The executable's path reads as /usr/local/bin/lexcount.
// Nothing here is real I/O; the fake is cheap enough for fuzzers.
//
// Standard input made a regular file has an offset that reads move and lseek sets, a
// size (its bytes, as they are now), and it can be mapped: each mapping is a copy of
// the bytes asked for, the rest of its last page zero, held until it is unmapped. A
// script can refuse the n-th mapping, or every one, as a system out of address space
// would.
//
// Threads are real, but a script can refuse the n-th start (or every start) as a limit
// on threads or processes would, and the CPUs the process may use can be set, so that
// the engine plans its threads as on a machine of that size. Each started thread runs
// on a stack of the size it asked for, filled with a pattern before it starts and read
// after it is joined: the most of its stack any thread used shows.
#ifndef LEXCOUNT_TESTS_SUPPORT_FAKE_SYS_H_
#define LEXCOUNT_TESTS_SUPPORT_FAKE_SYS_H_

#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/sys.h"

namespace lexcount::testing {

// What fstat says a descriptor is. Closed makes fstat, read and write fail with EBADF;
// Directory lets fstat succeed but makes read fail with EISDIR, as Linux does.
enum class TFdKind { Closed, CharDevice, RegularFile, Pipe, Directory };

// One scripted outcome of a call.
struct TCallFault {
  enum class TKind { Fail, Interrupt, Short };
  TKind Kind = TKind::Fail;
  int Error = 0;          // Fail: the errno of the failed call
  std::size_t Bytes = 0;  // Short: at most this many bytes move (0 is allowed)

  static TCallFault Fail(int error) { return {TKind::Fail, error, 0}; }
  static TCallFault Interrupt() { return {TKind::Interrupt, 0, 0}; }
  static TCallFault Short(std::size_t bytes) { return {TKind::Short, 0, bytes}; }
};

// A read call as the program made it and as the fake answered it.
struct TReadCall {
  int Fd = 0;
  std::size_t Requested = 0;
  std::size_t Offset = 0;  // position in the input when the call was made
  ssize_t Result = 0;      // bytes returned, or -1
};

class TFakeSys {
 public:
  static constexpr int MaxFd = 2;

  // Standard input is a pipe that holds input, standard output and error pipes, until set.
  explicit TFakeSys(std::string input = {});
  ~TFakeSys();
  TFakeSys(const TFakeSys&) = delete;
  TFakeSys& operator=(const TFakeSys&) = delete;

  void SetInput(std::string bytes) { Input_ = std::move(bytes); }
  // More input, as if it arrived now.
  void AppendInput(std::string_view bytes) { Input_ += bytes; }
  // After the input, standard input goes on with fill bytes and never ends. A reader
  // that does not stop by itself meets a failing read (EIO) once give_up_after bytes
  // have been served in all, so a test of it ends either way.
  void SetEndlessInput(char fill, std::size_t give_up_after) {
    EndlessFill_ = fill;
    GiveUpAfter_ = give_up_after;
  }
  void SetKind(int fd, TFdKind kind) { Kinds_.at(static_cast<std::size_t>(fd)) = kind; }
  // Successive reads return at most these many bytes, cycling; empty (the default)
  // serves as much as asked. A 0 in the list is treated as 1.
  void SetReadSizes(std::vector<std::size_t> sizes) { ReadSizes_ = std::move(sizes); }

  // Shortcuts: every read at the end of the input fails with error (instead of
  // returning 0); every write on fd fails with error.
  void FailReadsAtEnd(int error) { FailAtEnd_ = error; }
  void FailWrites(int fd, int error) { FailWrites_.at(static_cast<std::size_t>(fd)) = error; }

  // call is 1-based and counts the calls of that kind made so far (every read; the
  // writes on fd), faulted or not, EINTR retries included.
  void ScriptRead(int call, TCallFault fault) { ReadScript_[call] = fault; }
  void ScriptWrite(int fd, int call, TCallFault fault) {
    WriteScript_.at(static_cast<std::size_t>(fd))[call] = fault;
  }

  // The bytes written to fd, and those of every write call that took some.
  const std::string& Written(int fd) const { return Written_.at(static_cast<std::size_t>(fd)); }
  const std::vector<std::string>& WritePieces(int fd) const {
    return Pieces_.at(static_cast<std::size_t>(fd));
  }
  int WriteCalls(int fd) const { return WriteCalls_.at(static_cast<std::size_t>(fd)); }
  // call is 1-based and counts the mappings asked for so far, refused ones included;
  // that one fails with error.
  void ScriptMap(int call, int error) { MapScript_[call] = error; }
  void FailMaps(int error) { FailMaps_ = error; }
  int MapCalls() const { return MapCalls_; }
  // The mappings made and not yet undone.
  std::size_t LiveMaps() const { return Maps_.size(); }

  int ReadCalls() const { return static_cast<int>(Reads_.size()); }
  const std::vector<TReadCall>& Reads() const { return Reads_; }
  std::size_t InputConsumed() const { return InputPos_; }

  // The process may use cpus CPUs (its affinity mask holds CPUs 0..cpus-1).
  void SetUsableCpus(int cpus) { UsableCpus_ = cpus; }
  // call is 1-based and counts the thread starts asked for so far, refused ones
  // included; that start fails with error (EAGAIN is what a limit gives).
  void ScriptThreadStart(int call, int error) { ThreadScript_[call] = error; }
  void FailThreadStarts(int error) { FailThreads_ = error; }
  int ThreadStartCalls() const { return ThreadStartCalls_; }
  // The most stack bytes used by one thread started and joined here.
  std::size_t MostStackUsed() const { return MostStackUsed_; }

 private:
  // A started thread's own stack, mapped here above a guard page.
  struct TThreadStack {
    pthread_t Thread;
    void* Mapping;
    std::size_t MappedBytes;
    std::size_t StackBytes;
  };

  static int FakeSchedGetaffinity(pid_t pid, size_t size, cpu_set_t* mask);
  static int FakePthreadCreate(pthread_t* thread, const pthread_attr_t* attributes,
                               void* (*body)(void*), void* context);
  static int FakePthreadJoin(pthread_t thread, void** result);

  static ssize_t FakeRead(int fd, void* buffer, size_t size);
  static ssize_t FakeWrite(int fd, const void* buffer, size_t size);
  static int FakeFstat(int fd, struct stat* status);
  static off_t FakeLseek(int fd, off_t offset, int whence);
  static void* FakeMmap(void* address, size_t size, int protection, int flags, int fd,
                        off_t offset);
  static int FakeMunmap(void* address, size_t size);
  static ssize_t FakeReadlink(const char* path, char* buffer, size_t size);

  ssize_t Read(int fd, void* buffer, std::size_t size);
  ssize_t Write(int fd, const void* buffer, std::size_t size);
  int Fstat(int fd, struct stat* status) const;
  off_t Lseek(int fd, off_t offset, int whence);
  void* Mmap(std::size_t size, int flags, int fd, off_t offset);
  int Munmap(void* address, std::size_t size);
  std::optional<TFdKind> KindOf(int fd) const;
  int PthreadCreate(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                    void* context);
  int PthreadJoin(pthread_t thread, void** result);

  std::string Input_;
  std::size_t InputPos_ = 0;
  std::optional<char> EndlessFill_;
  std::size_t GiveUpAfter_ = 0;
  std::vector<std::size_t> ReadSizes_;
  std::size_t NextReadSize_ = 0;
  std::array<TFdKind, MaxFd + 1> Kinds_{TFdKind::Pipe, TFdKind::Pipe, TFdKind::Pipe};
  std::map<int, TCallFault> ReadScript_;
  std::map<int, int> MapScript_;
  int FailMaps_ = 0;
  int MapCalls_ = 0;
  std::map<void*, std::vector<unsigned char>> Maps_;  // each mapping's bytes, by address
  std::array<std::map<int, TCallFault>, MaxFd + 1> WriteScript_;
  std::vector<TReadCall> Reads_;
  std::array<int, MaxFd + 1> WriteCalls_{};
  std::array<std::string, MaxFd + 1> Written_;
  std::array<std::vector<std::string>, MaxFd + 1> Pieces_;
  int FailAtEnd_ = 0;
  std::array<int, MaxFd + 1> FailWrites_{};
  int UsableCpus_ = 0;  // 0: the real mask
  std::map<int, int> ThreadScript_;
  int FailThreads_ = 0;
  int ThreadStartCalls_ = 0;
  std::vector<TThreadStack> Stacks_;  // of the threads not joined yet
  std::size_t MostStackUsed_ = 0;
  rt::TScopedSysCalls Installed_;
};

}  // namespace lexcount::testing

#endif  // LEXCOUNT_TESTS_SUPPORT_FAKE_SYS_H_
