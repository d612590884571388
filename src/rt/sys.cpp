#include "rt/sys.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string_view>

namespace lexcount::rt {

const TSysCalls& RealSysCalls() {
  static const TSysCalls calls = {
      ::read,          ::write,          ::fstat,       ::lseek,
      ::mmap,          ::munmap,         ::readlink,    ::sched_getaffinity,
      ::clock_gettime, ::pthread_create, ::pthread_join};
  return calls;
}

TSysCalls& SysCalls() {
  // A copy, so replacing entries here leaves the real table intact.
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

std::optional<TFileRest> SysFileRest(int fd) {
  struct stat status {};
  if (SysCalls().Fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const off_t offset = SysCalls().Lseek(fd, 0, SEEK_CUR);
  if (offset < 0) return std::nullopt;
  return TFileRest{offset, std::max<off_t>(status.st_size - offset, 0)};
}

int SysSeek(int fd, off_t offset) { return SysCalls().Lseek(fd, offset, SEEK_SET) < 0 ? errno : 0; }

std::optional<off_t> SysFileSize(int fd) {
  struct stat status {};
  if (SysCalls().Fstat(fd, &status) != 0) return std::nullopt;
  return status.st_size;
}

namespace {

// The window mapped last, the byte its lost pages are to hold, and the first
// of them, for the handler of SIGBUS.
std::atomic<uintptr_t> WindowBegin{0};
std::atomic<uintptr_t> WindowEnd{0};
std::atomic<unsigned char> WindowLost{0};
std::atomic<uintptr_t> WindowLostFrom{UINTPTR_MAX};

std::size_t PageSize() {
  static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// A page of the window that the system cannot give is put in place as a
// private page of lost bytes, and the access that faulted runs again. Any
// other bus error takes its default action once the handler has returned,
// raised again to be pending until then: a fault elsewhere would raise it
// once more, but a SIGBUS that a process sent (kill) would be lost.
// It makes only calls that are safe in a handler (mmap, signal, raise).
void OnBusError(int /*signal*/, siginfo_t* info, void* /*context*/) {
  char* const at = static_cast<char*>(info->si_addr);
  const auto address = reinterpret_cast<uintptr_t>(at);
  if (address >= WindowBegin.load() && address < WindowEnd.load()) {
    const uintptr_t page = PageSize();
    const uintptr_t offset = address % page;
    void* lost = ::mmap(at - offset, page, PROT_READ | PROT_WRITE,
                        MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (lost != MAP_FAILED) {
      auto* bytes = static_cast<unsigned char*>(lost);
      const unsigned char fill = WindowLost.load();
      for (uintptr_t k = 0; k < page; ++k) bytes[k] = fill;
      if (address - offset < WindowLostFrom.load()) WindowLostFrom = address - offset;
      return;
    }
  }
  ::signal(SIGBUS, SIG_DFL);
  ::raise(SIGBUS);
}

void HandleBusErrors() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = &OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
}

}  // namespace

unsigned char* TSysFileWindow::Map(int fd, off_t offset, std::size_t size, unsigned char lost) {
  Unmap();
  // A mapping starts at a multiple of the page size.
  const auto page = static_cast<off_t>(PageSize());
  const off_t start = offset - offset % page;
  const std::size_t length = static_cast<std::size_t>(offset - start) + size + 1;
  HandleBusErrors();
  void* base = SysCalls().Mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, start);
  if (base == MAP_FAILED) return nullptr;
  Base_ = base;
  Length_ = length;
  Start_ = start;
  WindowLost = lost;
  WindowLostFrom = UINTPTR_MAX;
  WindowBegin = reinterpret_cast<uintptr_t>(base);
  WindowEnd = reinterpret_cast<uintptr_t>(base) + length;
  return static_cast<unsigned char*>(base) + (offset - start);
}

void TSysFileWindow::Unmap() {
  if (Base_ == nullptr) return;
  if (WindowBegin == reinterpret_cast<uintptr_t>(Base_)) WindowBegin = WindowEnd = 0;
  SysCalls().Munmap(Base_, Length_);
  Base_ = nullptr;
  Length_ = 0;
}

std::optional<off_t> TSysFileWindow::LostAt(const unsigned char* byte) const {
  const auto begin = reinterpret_cast<uintptr_t>(Base_);
  const uintptr_t lost = WindowLostFrom.load();
  if (Base_ == nullptr || WindowBegin.load() != begin || reinterpret_cast<uintptr_t>(byte) < lost)
    return std::nullopt;
  return Start_ + static_cast<off_t>(lost - begin);
}

void SysIgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

TFixedText<MaxFileName> SysExecutableName() {
  char path[4096];
  ssize_t n = SysCalls().Readlink("/proc/self/exe", path, sizeof path);
  // readlink cuts a long path without an error, so a full buffer counts as unknown.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
  const std::string_view full(path, static_cast<size_t>(n));
  // Without a slash, npos + 1 wraps to 0 and the whole text is kept.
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
  // Keeps the destructor from joining the same thread again after an explicit Join.
  Started_ = false;
}

void SysExit(int status) { ::_exit(status); }

}  // namespace lexcount::rt
