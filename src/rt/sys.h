// The one seam between the program and the operating system.
//
// Every system call of the program goes through the function table below, so
// that tests and fuzzers can replace any call: make the n-th read fail, return
// short counts, serve standard input from a buffer, or refuse to map it. The
// wrappers retry EINTR in one place and report failures as errno values;
// nothing here throws.
#ifndef LEXCOUNT_RT_SYS_H_
#define LEXCOUNT_RT_SYS_H_

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>

#include "rt/fixed_text.h"

namespace lexcount::rt {

// Raw calls with the POSIX contract: -1 and errno on failure.
struct TSysCalls {
  ssize_t (*Read)(int fd, void* buffer, size_t size);
  ssize_t (*Write)(int fd, const void* buffer, size_t size);
  int (*Fstat)(int fd, struct stat* status);
  off_t (*Lseek)(int fd, off_t offset, int whence);
  void* (*Mmap)(void* address, size_t size, int protection, int flags, int fd, off_t offset);
  int (*Munmap)(void* address, size_t size);
  ssize_t (*Readlink)(const char* path, char* buffer, size_t size);
  int (*SchedGetaffinity)(pid_t pid, size_t size, cpu_set_t* mask);
  int (*ClockGettime)(clockid_t clock, struct timespec* time);
  int (*PthreadCreate)(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                       void* context);
  int (*PthreadJoin)(pthread_t thread, void** result);
};

// The table in use; starts with the real system calls. Tests swap it with
// TScopedSysCalls.
TSysCalls& SysCalls();
const TSysCalls& RealSysCalls();

class TScopedSysCalls {
 public:
  explicit TScopedSysCalls(const TSysCalls& calls) : Saved_(SysCalls()) { SysCalls() = calls; }
  ~TScopedSysCalls() { SysCalls() = Saved_; }
  TScopedSysCalls(const TScopedSysCalls&) = delete;
  TScopedSysCalls& operator=(const TScopedSysCalls&) = delete;

 private:
  TSysCalls Saved_;
};

// Reads up to size bytes, retrying EINTR. Returns the byte count (0 at end of
// input) or -1 with the error number in error.
ssize_t SysRead(int fd, void* buffer, size_t size, int& error);

// Writes all size bytes, retrying EINTR and short writes. Returns 0, or the
// error number of the call that failed.
int SysWriteAll(int fd, const void* buffer, size_t size);

enum class TFileKind { Invalid, CharacterDevice, Other };

// What the descriptor refers to; Invalid when the system rejects it.
TFileKind SysFileKind(int fd);

// The bytes that reads of a regular file would give from its current offset
// on, as the file is now.
struct TFileRest {
  off_t Offset;
  off_t Size;
};

// The rest of the file that fd reads, if it is a regular file whose offset
// the system reports; nothing for a pipe, a terminal or any other kind.
std::optional<TFileRest> SysFileRest(int fd);

// Moves the offset of fd to offset. Returns 0, or the error number.
int SysSeek(int fd, off_t offset);

// The size of the regular file fd reads, as it is now; nothing if the system
// cannot say.
std::optional<off_t> SysFileSize(int fd);

// A piece of a regular file mapped for reading in place of a read into a
// buffer of the program's own. The byte after the piece is mapped too, and
// may be written: a reader can mark the piece's end there. The mapping is
// private, so that the write never reaches the file, and is undone by Unmap
// or at destruction.
//
// A page of the window that the system cannot give, because the file was cut
// short while it was mapped or its bytes could not be read, would raise
// SIGBUS and stop the process. For the window mapped last, such a page is
// made to hold the lost byte of its Map instead, and LostAt tells the reader
// where that byte stands for bytes the window lost. (Past a cut file's new
// end, the rest of its last page reads as zeros, as the system shows it.)
class TSysFileWindow {
 public:
  TSysFileWindow() = default;
  TSysFileWindow(const TSysFileWindow&) = delete;
  TSysFileWindow& operator=(const TSysFileWindow&) = delete;
  ~TSysFileWindow() { Unmap(); }

  // Maps the size bytes of fd from offset on, and the byte after them, which
  // must lie in the file; undoes any mapping held before. Returns the first
  // byte, or nullptr when the system maps nothing.
  unsigned char* Map(int fd, off_t offset, std::size_t size, unsigned char lost);
  void Unmap();

  // The file offset of the first page of the window that was lost, if byte,
  // a byte of the window, lies on it or past it.
  std::optional<off_t> LostAt(const unsigned char* byte) const;

 private:
  void* Base_ = nullptr;
  std::size_t Length_ = 0;
  off_t Start_ = 0;  // the file offset of Base_
};

// A write to a pipe without reader then fails with EPIPE, which the program
// reports, instead of killing the process with SIGPIPE.
void SysIgnoreBrokenPipe();

// The longest file name, without folder, that Linux allows.
inline constexpr std::size_t MaxFileName = 255;

// The file name, without folder, of the running executable; empty if unknown.
// Formed in fixed storage: the failure report needs it when memory has run out.
TFixedText<MaxFileName> SysExecutableName();

// The CPUs this process may run on (its affinity mask, which taskset, cpusets
// and container limits narrow), at least 1: the most threads that can work
// at once without taking turns on one CPU.
int SysUsableCpus();

// Nanoseconds on the system's monotonic clock (0 if it cannot be read): for
// comparing durations within the process.
int64_t SysMonotonicNanos();

// A thread of the program's own, started through the seam so that tests can
// make the system refuse it. The object must stay where it is until Join.
// Every thread is given the stack its body needs, named by the caller: the
// system's default (8 MiB on Linux) would be mapped per thread, and the
// address space that a limit leaves may not hold it.
class TSysThread {
 public:
  TSysThread() = default;
  TSysThread(const TSysThread&) = delete;
  TSysThread& operator=(const TSysThread&) = delete;
  ~TSysThread() { Join(); }

  // Starts body(context) on a new thread with a stack of stack_bytes (at
  // least PTHREAD_STACK_MIN). Returns 0, or the error number when the system
  // started none (too many threads or processes, no memory for a stack).
  int Start(void (*body)(void*), void* context, std::size_t stack_bytes);

  // Waits for a started thread to return; nothing if none was started.
  void Join();

 private:
  static void* Enter(void* self);

  pthread_t Handle_{};
  bool Started_ = false;
  void (*Body_)(void*) = nullptr;
  void* Context_ = nullptr;
};

// Ends the process at once with status, running no exit handlers.
[[noreturn]] void SysExit(int status);

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_SYS_H_
