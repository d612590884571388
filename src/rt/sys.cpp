#include "rt/sys.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>

namespace lexcount::rt {

const TSysCalls& RealSysCalls() {
  static const TSysCalls calls = {
      ::read,          ::write,          ::fstat,       ::readlink, ::sched_getaffinity,
      ::clock_gettime, ::pthread_create, ::pthread_join};
  return calls;
}

TSysCalls& SysCalls() {
  static TSysCalls calls = RealSysCalls();
  return calls;
}

ssize_t SysRead(int fd, void* buffer, size_t size, int& error) {
  for (;;) {
    ssize_t n = SysCalls().Read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

int SysWriteAll(int fd, const void* buffer, size_t size) {
  const char* p = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = SysCalls().Write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that takes nothing would loop for ever; the system gives no
    // number for it, so report it as an I/O error of its own kind.
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

TFileKind SysFileKind(int fd) {
  struct stat status {};
  if (SysCalls().Fstat(fd, &status) != 0) return TFileKind::Invalid;
  return S_ISCHR(status.st_mode) ? TFileKind::CharacterDevice : TFileKind::Other;
}

void SysIgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

TFixedText<MaxFileName> SysExecutableName() {
  char path[4096];
  ssize_t n = SysCalls().Readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
  const std::string_view full(path, static_cast<size_t>(n));
  return TFixedText<MaxFileName>(full.substr(full.find_last_of('/') + 1));
}

int SysUsableCpus() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // More CPUs than a cpu_set_t holds: the mask is then unknown, and the set
  // of one is the safe answer.
  if (SysCalls().SchedGetaffinity(0, sizeof mask, &mask) != 0) return 1;
  return std::max(CPU_COUNT(&mask), 1);
}

int64_t SysMonotonicNanos() {
  timespec now{};
  if (SysCalls().ClockGettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

int TSysThread::Start(void (*body)(void*), void* context, std::size_t stack_bytes) {
  Body_ = body;
  Context_ = context;
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) return error;
  error = pthread_attr_setstacksize(&attributes, stack_bytes);
  if (error == 0) error = SysCalls().PthreadCreate(&Handle_, &attributes, &TSysThread::Enter, this);
  pthread_attr_destroy(&attributes);
  Started_ = error == 0;
  return error;
}

void* TSysThread::Enter(void* self) {
  auto& thread = *static_cast<TSysThread*>(self);
  thread.Body_(thread.Context_);
  return nullptr;
}

void TSysThread::Join() {
  if (!Started_) return;
  SysCalls().PthreadJoin(Handle_, nullptr);
  Started_ = false;
}

void SysExit(int status) { ::_exit(status); }

}  // namespace lexcount::rt
