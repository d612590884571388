// The scripted fake of the system-call seam; see fake_sys.h.
#include "support/fake_sys.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lexcount::testing {
namespace {

// The seam holds plain function pointers, so the installed fake is found here.
TFakeSys* Current = nullptr;

// The bytes a thread's stack is filled with before it starts: a byte still
// holding it after the thread ended was (almost surely) never written.
constexpr unsigned char StackPaint = 0x5a;

// The stack bytes below the highest one that differs from the paint (a stack
// grows down from the top). Reads memory that a sanitizer may still hold
// poisoned from the thread's frames.
__attribute__((no_sanitize("address", "thread"))) std::size_t StackBytesUsed(
    const unsigned char* stack, std::size_t size) {
  std::size_t untouched = 0;
  while (untouched < size && stack[untouched] == StackPaint) ++untouched;
  return size - untouched;
}

}  // namespace

TFakeSys::TFakeSys(std::string input)
    : Input_(std::move(input)),
      // The clock is the real one: no test of the fake depends on it.
      Installed_(rt::TSysCalls{&TFakeSys::FakeRead, &TFakeSys::FakeWrite, &TFakeSys::FakeFstat,
                               &TFakeSys::FakeLseek, &TFakeSys::FakeMmap, &TFakeSys::FakeMunmap,
                               &TFakeSys::FakeReadlink, &TFakeSys::FakeSchedGetaffinity,
                               rt::RealSysCalls().ClockGettime, &TFakeSys::FakePthreadCreate,
                               &TFakeSys::FakePthreadJoin}) {
  // Two fakes at once would answer for each other.
  if (Current != nullptr) std::abort();
  Current = this;
}

// Threads still running (a stepper's team kept beyond the test) keep their
// stacks: those mappings are left in place.
TFakeSys::~TFakeSys() { Current = nullptr; }

ssize_t TFakeSys::FakeRead(int fd, void* buffer, size_t size) {
  return Current->Read(fd, buffer, size);
}

ssize_t TFakeSys::FakeWrite(int fd, const void* buffer, size_t size) {
  return Current->Write(fd, buffer, size);
}

int TFakeSys::FakeFstat(int fd, struct stat* status) { return Current->Fstat(fd, status); }

off_t TFakeSys::FakeLseek(int fd, off_t offset, int whence) {
  return Current->Lseek(fd, offset, whence);
}

void* TFakeSys::FakeMmap(void* /*address*/, size_t size, int /*protection*/, int flags, int fd,
                         off_t offset) {
  return Current->Mmap(size, flags, fd, offset);
}

int TFakeSys::FakeMunmap(void* address, size_t size) { return Current->Munmap(address, size); }

int TFakeSys::FakeSchedGetaffinity(pid_t pid, size_t size, cpu_set_t* mask) {
  const int cpus = Current->UsableCpus_;
  if (cpus == 0) return rt::RealSysCalls().SchedGetaffinity(pid, size, mask);
  CPU_ZERO_S(size, mask);
  for (int cpu = 0; cpu < cpus; ++cpu) CPU_SET_S(static_cast<std::size_t>(cpu), size, mask);
  return 0;
}

int TFakeSys::FakePthreadCreate(pthread_t* thread, const pthread_attr_t* attributes,
                                void* (*body)(void*), void* context) {
  return Current->PthreadCreate(thread, attributes, body, context);
}

int TFakeSys::FakePthreadJoin(pthread_t thread, void** result) {
  return Current->PthreadJoin(thread, result);
}

// The failure report names the executable; the fake one is always "lexcount".
ssize_t TFakeSys::FakeReadlink(const char* /*path*/, char* buffer, size_t size) {
  constexpr std::string_view Path = "/usr/local/bin/lexcount";
  const std::size_t n = std::min(size, Path.size());
  // As with the real readlink, no terminating zero is written, and a small buffer gets a shortened
  // path. The caller must go by the returned length.
  std::memcpy(buffer, Path.data(), n);
  return static_cast<ssize_t>(n);
}

// A descriptor outside 0..MaxFd has no kind, which callers treat like a closed one; the check also
// keeps the array index in range.
std::optional<TFdKind> TFakeSys::KindOf(int fd) const {
  if (fd < 0 || fd > MaxFd) return std::nullopt;
  return Kinds_[static_cast<std::size_t>(fd)];
}

int TFakeSys::Fstat(int fd, struct stat* status) const {
  const std::optional<TFdKind> kind = KindOf(fd);
  if (!kind || *kind == TFdKind::Closed) {
    errno = EBADF;
    return -1;
  }
  *status = {};
  switch (*kind) {
    case TFdKind::CharDevice: status->st_mode = S_IFCHR | 0620; break;
    case TFdKind::RegularFile:
      status->st_mode = S_IFREG | 0644;
      if (fd == 0) status->st_size = static_cast<off_t>(Input_.size());
      break;
    case TFdKind::Pipe: status->st_mode = S_IFIFO | 0600; break;
    case TFdKind::Directory: status->st_mode = S_IFDIR | 0755; break;
    case TFdKind::Closed: break;
  }
  return 0;
}

// Only standard input as a regular file has an offset to move.
off_t TFakeSys::Lseek(int fd, off_t offset, int whence) {
  const std::optional<TFdKind> kind = KindOf(fd);
  if (!kind || *kind == TFdKind::Closed) {
    errno = EBADF;
    return -1;
  }
  if (fd != 0 || *kind != TFdKind::RegularFile) {
    errno = ESPIPE;
    return -1;
  }
  const off_t at = whence == SEEK_CUR ? static_cast<off_t>(InputPos_) + offset : offset;
  if ((whence != SEEK_CUR && whence != SEEK_SET) || at < 0) {
    errno = EINVAL;
    return -1;
  }
  InputPos_ = static_cast<std::size_t>(at);
  return at;
}

// A private mapping of standard input as a regular file, as Linux makes it: from an
// offset that is a multiple of the page size, the bytes past the file's end in its last
// page zero; a page wholly past the end would fault, and none is given.
void* TFakeSys::Mmap(std::size_t size, int flags, int fd, off_t offset) {
  const int call = ++MapCalls_;
  int error = FailMaps_;
  if (auto it = MapScript_.find(call); it != MapScript_.end()) error = it->second;
  const std::optional<TFdKind> kind = KindOf(fd);
  if (error == 0 && (fd != 0 || !kind || *kind != TFdKind::RegularFile)) error = EACCES;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const auto start = static_cast<std::size_t>(offset);
  if (error == 0 && (flags != MAP_PRIVATE || size == 0 || offset < 0 || start % page != 0))
    error = EINVAL;
  if (error == 0 && start + size > (Input_.size() + page - 1) / page * page) std::abort();
  if (error != 0) {
    errno = error;
    return MAP_FAILED;
  }
  std::vector<unsigned char> bytes((size + page - 1) / page * page, 0);
  const std::size_t n = std::min(bytes.size(), Input_.size() - std::min(start, Input_.size()));
  if (n > 0) std::memcpy(bytes.data(), Input_.data() + start, n);
  void* address = bytes.data();
  Maps_.emplace(address, std::move(bytes));
  return address;
}

int TFakeSys::Munmap(void* address, std::size_t size) {
  const auto it = Maps_.find(address);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Undoing a part of a mapping, or what was never mapped, is a fault of the caller.
  if (it == Maps_.end() || (size + page - 1) / page * page != it->second.size()) std::abort();
  Maps_.erase(it);
  return 0;
}

// A scripted fault is applied first, then the descriptor check, then the size limits. A failing
// read leaves InputPos_ alone, so a retry gets the same bytes.
ssize_t TFakeSys::Read(int fd, void* buffer, std::size_t size) {
  // Logged before the outcome is known: a read that fails keeps the result -1.
  TReadCall& call = Reads_.emplace_back(TReadCall{fd, size, InputPos_, -1});
  // Taken after the append, so calls count from 1, with failed ones and those on other descriptors
  // included.
  const int number = static_cast<int>(Reads_.size());
  std::size_t limit = size;
  if (auto it = ReadScript_.find(number); it != ReadScript_.end()) {
    const TCallFault& fault = it->second;
    switch (fault.Kind) {
      case TCallFault::TKind::Fail: errno = fault.Error; return -1;
      case TCallFault::TKind::Interrupt: errno = EINTR; return -1;
      case TCallFault::TKind::Short: limit = std::min(limit, fault.Bytes); break;
    }
  }
  const std::optional<TFdKind> kind = KindOf(fd);
  if (fd != 0 || !kind || *kind == TFdKind::Closed) {
    errno = EBADF;
    return -1;
  }
  if (*kind == TFdKind::Directory) {
    errno = EISDIR;
    return -1;
  }
  // Sizes are used in rotation: with 1 and 3, successive reads return at most 1, 3, 1, 3 bytes. A
  // size of 0 is raised to 1, since a result of 0 would look like the end of input. Reads that
  // failed earlier use up no size.
  if (!ReadSizes_.empty()) {
    limit = std::min(limit, std::max<std::size_t>(1, ReadSizes_[NextReadSize_]));
    NextReadSize_ = (NextReadSize_ + 1) % ReadSizes_.size();
  }
  // The fill starts only once Input_ is used up, and no read mixes the two: after "ab", the first
  // read returns at most 2 bytes and the next one fill.
  if (EndlessFill_ && InputPos_ >= Input_.size()) {
    // GiveUpAfter_ counts the bytes of Input_ too. A reader that never stops gets an error here
    // instead of looping forever.
    if (InputPos_ >= GiveUpAfter_) {
      errno = EIO;
      return -1;
    }
    const std::size_t n = std::min(limit, GiveUpAfter_ - InputPos_);
    std::memset(buffer, *EndlessFill_, n);
    InputPos_ += n;
    call.Result = static_cast<ssize_t>(n);
    return call.Result;
  }
  // Replaces the end of input with an error, after all the bytes before it have been delivered.
  if (InputPos_ == Input_.size() && FailAtEnd_ != 0) {
    errno = FailAtEnd_;
    return -1;
  }
  // At the end n is 0, and each further read returns 0 again.
  const std::size_t n = std::min(limit, Input_.size() - InputPos_);
  if (n > 0) std::memcpy(buffer, Input_.data() + InputPos_, n);
  InputPos_ += n;
  call.Result = static_cast<ssize_t>(n);
  return call.Result;
}

ssize_t TFakeSys::Write(int fd, const void* buffer, std::size_t size) {
  const std::optional<TFdKind> kind = KindOf(fd);
  if (!kind || *kind == TFdKind::Closed || *kind == TFdKind::Directory) {
    errno = EBADF;
    return -1;
  }
  const auto index = static_cast<std::size_t>(fd);
  // Writes are counted for each descriptor separately, from 1, and failing calls count too.
  const int number = ++WriteCalls_[index];
  // A standing failure applies to each write on this descriptor and comes before its script.
  if (FailWrites_[index] != 0) {
    errno = FailWrites_[index];
    return -1;
  }
  std::size_t n = size;
  if (auto it = WriteScript_[index].find(number); it != WriteScript_[index].end()) {
    const TCallFault& fault = it->second;
    switch (fault.Kind) {
      case TCallFault::TKind::Fail: errno = fault.Error; return -1;
      case TCallFault::TKind::Interrupt: errno = EINTR; return -1;
      case TCallFault::TKind::Short: n = std::min(n, fault.Bytes); break;
    }
  }
  // Only the accepted bytes are kept, so after a short write the caller must send the rest.
  // Written_ joins them, while Pieces_ keeps the split between calls; an empty write adds no
  // piece.
  if (n > 0) {
    Written_[index].append(static_cast<const char*>(buffer), n);
    Pieces_[index].emplace_back(static_cast<const char*>(buffer), n);
  }
  return static_cast<ssize_t>(n);
}

int TFakeSys::PthreadCreate(pthread_t* thread, const pthread_attr_t* attributes,
                            void* (*body)(void*), void* context) {
  const int call = ++ThreadStartCalls_;
  if (FailThreads_ != 0) return FailThreads_;
  if (auto it = ThreadScript_.find(call); it != ThreadScript_.end()) return it->second;
  // Every thread of the program names its stack size.
  std::size_t stack_bytes = 0;
  if (attributes == nullptr || pthread_attr_getstacksize(attributes, &stack_bytes) != 0)
    std::abort();
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  stack_bytes = (stack_bytes + page - 1) / page * page;
  const std::size_t mapped = stack_bytes + page;
  void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return EAGAIN;
  auto* stack = static_cast<unsigned char*>(mapping) + page;
  // An overflow hits the guard page below the stack and faults.
  if (mprotect(mapping, page, PROT_NONE) != 0) std::abort();
  std::memset(stack, StackPaint, stack_bytes);
  pthread_attr_t own;
  pthread_attr_init(&own);
  pthread_attr_setstack(&own, stack, stack_bytes);
  const int error = ::pthread_create(thread, &own, body, context);
  pthread_attr_destroy(&own);
  if (error != 0) {
    munmap(mapping, mapped);
    return error;
  }
  Stacks_.push_back({*thread, mapping, mapped, stack_bytes});
  return 0;
}

int TFakeSys::PthreadJoin(pthread_t thread, void** result) {
  const int error = ::pthread_join(thread, result);
  const auto it = std::find_if(Stacks_.begin(), Stacks_.end(), [&](const TThreadStack& s) {
    return pthread_equal(s.Thread, thread) != 0;
  });
  if (error != 0 || it == Stacks_.end()) return error;
  auto* stack = static_cast<unsigned char*>(it->Mapping) + (it->MappedBytes - it->StackBytes);
  MostStackUsed_ = std::max(MostStackUsed_, StackBytesUsed(stack, it->StackBytes));
  // Under AddressSanitizer the thread's frames may have left their redzones
  // poisoned; the next mapping at these addresses must start clean.
  ASAN_UNPOISON_MEMORY_REGION(stack, it->StackBytes);
  munmap(it->Mapping, it->MappedBytes);
  Stacks_.erase(it);
  return 0;
}

}  // namespace lexcount::testing
