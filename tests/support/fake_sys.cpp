// The scripted fake of the system-call seam; see fake_sys.h.
#include "support/fake_sys.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lexcount::testing {
namespace {

// The seam holds plain function pointers, so the installed fake is found here.
TFakeSys* Current = nullptr;

// The entries are positional and must stay in the order TSysCalls expects. Only reading, writing,
// fstat and readlink are faked.
rt::TSysCalls FakeCalls(ssize_t (*read)(int, void*, size_t),
                        ssize_t (*write)(int, const void*, size_t), int (*fstat)(int, struct stat*),
                        ssize_t (*readlink)(const char*, char*, size_t)) {
  // The CPUs, clock and threads are the real ones: no test of the fake
  // depends on them.
  const rt::TSysCalls& real = rt::RealSysCalls();
  return rt::TSysCalls{read,
                       write,
                       fstat,
                       readlink,
                       real.SchedGetaffinity,
                       real.ClockGettime,
                       real.PthreadCreate,
                       real.PthreadJoin};
}

}  // namespace

TFakeSys::TFakeSys(std::string input)
    : Input_(std::move(input)),
      Installed_(FakeCalls(&TFakeSys::FakeRead, &TFakeSys::FakeWrite, &TFakeSys::FakeFstat,
                           &TFakeSys::FakeReadlink)) {
  // Two fakes at once would answer for each other.
  if (Current != nullptr) std::abort();
  // The static functions forward through this pointer without checking it, so it must be set
  // before any call reaches them.
  Current = this;
}

// Clearing the pointer lets the next test create its own fake; otherwise that constructor would
// abort.
TFakeSys::~TFakeSys() { Current = nullptr; }

ssize_t TFakeSys::FakeRead(int fd, void* buffer, size_t size) {
  return Current->Read(fd, buffer, size);
}

ssize_t TFakeSys::FakeWrite(int fd, const void* buffer, size_t size) {
  return Current->Write(fd, buffer, size);
}

int TFakeSys::FakeFstat(int fd, struct stat* status) { return Current->Fstat(fd, status); }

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
    case TFdKind::RegularFile: status->st_mode = S_IFREG | 0644; break;
    case TFdKind::Pipe: status->st_mode = S_IFIFO | 0600; break;
    case TFdKind::Directory: status->st_mode = S_IFDIR | 0755; break;
    // Already answered with EBADF above; the case only completes the switch.
    case TFdKind::Closed: break;
  }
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

}  // namespace lexcount::testing
