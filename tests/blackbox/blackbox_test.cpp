// Black-box tests of the built lexcount executable: one table of cases, each run as
// a child process with a given standard input and standard output.
//
// Every case states the exact bytes of standard output, of standard error and the
// exit status. In a failure report two fields vary from build to build and are
// matched by form: {module} is the executable's file name and {address} eight
// uppercase hexadecimal digits; everything else is compared byte for byte. Standard
// input can be bytes from a file or a pipe, a fixture, a closed descriptor or a
// directory; standard output a pipe, a file, /dev/null (a character device),
// /dev/full, a pipe whose reader has gone, or a closed descriptor. A case may also
// count the write calls that reach standard output, under strace; it is skipped
// where strace cannot trace. A case may run under a memory limit (RLIMIT_AS) that
// leaves the program no heap: none at all, or none beyond the blocks that a C library
// linked in takes before main; it is skipped where the program cannot start under any
// small limit (under sanitizers).
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lexcount {
namespace {

constexpr const char* Executable = LEXCOUNT_EXECUTABLE;
constexpr const char* ExamplesDir = LEXCOUNT_EXAMPLES_DIR;

enum class TInput { File, Pipe, Example, Closed, Directory };
enum class TOutput { Pipe, File, DevNull, DevFull, NoReader, Closed };

struct TCase {
  const char* Name;
  TInput InputKind;
  std::string Input;  // the bytes, or the example's file name
  TOutput OutputKind;
  std::string Stdout;  // not compared for /dev/null and /dev/full
  std::string Stderr;  // with {module} and {address}
  int ExitStatus;
  int OutputWrites = -1;  // when >= 0: the write calls on standard output, under strace
  bool NoHeap = false;    // run as NoHeap() says
};

// The failure report for a class and the message line as it must appear.
std::string Report(const std::string& class_name, const std::string& message_line) {
  return "Exception " + class_name + " in module {module} at {address}.\r\n" + message_line +
         "\r\n\r\n";
}

const std::string RangeError = Report("ERangeError", "Range check error.");
const std::string BadNumber = Report("EInOutError", "Invalid numeric input.");
const std::string Overflow = Report("EAssertionFailed", "Assertion failure (lexcount, line 49).");
const std::string OutOfMemory = Report("EOutOfMemory", "Out of memory.");
std::string IoError(int number) {
  return Report("EInOutError", "I/O error " + std::to_string(number) + ".");
}

const std::string ContainsAb = "ab\n3 1 1 3\n2 1\n1 3\n3 3\n0 0\n1 0\n0 0\n3\n";

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int k = 0; k < times; ++k) all += text;
  return all;
}

// One accepting start state looping on each of letters letters, for words of length.
std::string Loop(int letters, int length) {
  std::string text = std::string(static_cast<std::size_t>(letters), 'a') + "\n1 1 1 1\n";
  for (int j = 0; j < letters; ++j) text += "1 ";
  text += "\n";
  for (int j = 0; j < letters; ++j) text += "0 ";
  return text + "\n" + std::to_string(length) + "\n";
}

const std::string Pow328 =
    "546812681195752981093125556779405341338292357723303109106442651602488249799843980805878294"
    "255763456";

const std::vector<TCase> Cases = {
    // Complete runs.
    {"worked example", TInput::Example, "contains-ab.txt", TOutput::Pipe, "4", "", 0},
    {"worked example through a pipe", TInput::Pipe, ContainsAb, TOutput::Pipe, "4", "", 0},
    {"worked example into a file", TInput::File, ContainsAb, TOutput::File, "4", "", 0},
    {"worked example with CR LF line ends", TInput::File,
     "ab\r\n3 1 1 3\r\n2 1\r\n1 3\r\n3 3\r\n0 0\r\n1 0\r\n0 0\r\n3\r\n", TOutput::Pipe, "4", "", 0},
    {"numbers spread over lines and tabs", TInput::File,
     "ab\n3\n\n1\t\t1\n3 2 1 1\n\n3 3 3 0 0 1 0 0 0\r\n\n3", TOutput::Pipe, "4", "", 0},
    {"hexadecimal numbers", TInput::File, "ab\n$3 0x1 X1 $3 2 1 1 3 3 3 0 0 $1 0 0 0 0X3",
     TOutput::Pipe, "4", "", 0},
    {"empty input", TInput::File, "", TOutput::Pipe, "0", "", 0},
    {"first line only", TInput::File, "abc", TOutput::Pipe, "0", "", 0},
    {"description that stops early", TInput::File, "ab\n1 1 1 1 1 1", TOutput::Pipe, "1", "", 0},
    {"trailing blanks are letters", TInput::File, "a  \n1 1 1 1 1 1 1 0 0 0 2", TOutput::Pipe, "9",
     "", 0},
    {"lone carriage return is dropped", TInput::File, "a\rb\r\n1 1 1 1 1 1 0 0 3", TOutput::Pipe,
     "8", "", 0},
    {"empty first line: no targets", TInput::File, "\n1 1 1 1 0 5", TOutput::Pipe, "1", "", 0},
    {"token cut after 32 bytes", TInput::File, "ab\n1 1 1 1 1 1 0 0 " + std::string(32, '0') + "5",
     TOutput::Pipe, "1", "", 0},
    {"32-byte token is whole", TInput::File, "ab\n1 1 1 1 1 1 0 0 " + std::string(31, '0') + "5",
     TOutput::Pipe, "32", "", 0},
    {"byte 26 ends the input", TInput::File, "ab\n1 1 1 1 1 1 0 0\x1a 3", TOutput::Pipe, "1", "",
     0},
    {"text after the word length is ignored", TInput::File, "ab\n1 1 1 1 1 1 0 0 3 garbage 1,2\n",
     TOutput::Pipe, "8", "", 0},
    {"pass flags 2 and -1 are ordinary", TInput::File, "ab\n1 1 1 1 1 1 2 -1 3", TOutput::Pipe, "8",
     "", 0},
    {"pass-through cycle goes to the dead state", TInput::File, "ab\n2 1 1 1 2 1 1 1 1 0 1 0 2",
     TOutput::Pipe, "1", "", 0},
    {"no states, two accepting states", TInput::File, "ab\n0 1 2 5 6 0", TOutput::Pipe, "0", "", 0},
    {"ordinary target 1001 with length 0", TInput::File, "ab\n2 1 1 1 1 1 1001 1 0 0 0 0 0",
     TOutput::Pipe, "1", "", 0},
    {"26 letters, length 7", TInput::File, Loop(26, 7), TOutput::Pipe, "8031810176", "", 0},
    {"99 digits", TInput::File, Loop(2, 328), TOutput::Pipe, Pow328, "", 0},
    // How the digits reach standard output.
    {"99 digits reach a character device in 11 writes", TInput::File, Loop(2, 328),
     TOutput::DevNull, "", "", 0, 11},
    {"99 digits reach a pipe in one write", TInput::File, Loop(2, 328), TOutput::Pipe, Pow328, "",
     0, 1},
    {"99 digits reach a file in one write", TInput::File, Loop(2, 328), TOutput::File, Pow328, "",
     0, 1},
    // Failures of the input.
    {"state count 1001 at the end of the input", TInput::File, "ab\n1001 1 1", TOutput::Pipe, "",
     RangeError, 1},
    {"state count 1001 before the accepting states", TInput::File, "ab\n1001 1 1 x", TOutput::Pipe,
     "", RangeError, 1},
    {"accepting state 0", TInput::File, "ab\n1 1 1 0", TOutput::Pipe, "", RangeError, 1},
    {"accepting state 1001", TInput::File, "ab\n1 1 1 1001", TOutput::Pipe, "", RangeError, 1},
    {"27 letters and no states", TInput::File, std::string(27, 'a') + "\n0 1 0 0", TOutput::Pipe,
     "0", "", 0},
    {"27 letters", TInput::File, std::string(27, 'a') + "\n1 1 0 " + Repeat("1 ", 27) + "9",
     TOutput::Pipe, "", RangeError, 1},
    {"27 letters with an unconvertible 27th target", TInput::File,
     std::string(27, 'a') + "\n1 1 0 " + Repeat("1 ", 26) + "9z", TOutput::Pipe, "", BadNumber, 1},
    {"start state 1001", TInput::File, "ab\n1 1001 0 1 1 0 0 0", TOutput::Pipe, "", RangeError, 1},
    {"start state -1", TInput::File, "ab\n1 -1 0 1 1 0 0 3", TOutput::Pipe, "", RangeError, 1},
    {"unreachable target 1001", TInput::File, "ab\n2 1 1 1 1 1 1001 1 0 0 0 0 1", TOutput::Pipe, "",
     RangeError, 1},
    {"pass-through target 0 with length 0", TInput::File, "ab\n2 1 1 1 1 1 0 2 0 0 1 0 0",
     TOutput::Pipe, "", RangeError, 1},
    {"number out of range", TInput::File, "ab\n2147483648", TOutput::Pipe, "", BadNumber, 1},
    {"number with a comma", TInput::File, "ab\n1 1 1 1,2", TOutput::Pipe, "", BadNumber, 1},
    {"bad word length", TInput::File, "ab\n0 0 0 12a", TOutput::Pipe, "", BadNumber, 1},
    {"2^329 overflows", TInput::File, Loop(2, 329), TOutput::Pipe, "", Overflow, 1},
    // The environment.
    {"closed standard input", TInput::Closed, "", TOutput::Pipe, "", IoError(104), 1},
    {"directory as standard input", TInput::Directory, "", TOutput::Pipe, "", IoError(21), 1},
    {"closed standard output", TInput::File, ContainsAb, TOutput::Closed, "", IoError(105), 1},
    {"closed standard output, failure before any output", TInput::File, "ab\n1001", TOutput::Closed,
     "", RangeError, 1},
    {"worked example to a character device", TInput::File, ContainsAb, TOutput::DevNull, "", "", 0},
    {"full device as standard output", TInput::File, ContainsAb, TOutput::DevFull, "", IoError(28),
     1},
    {"99 digits to a full device", TInput::File, Loop(2, 328), TOutput::DevFull, "", IoError(28),
     1},
    // The digits stay buffered until the end; that last write must not fail silently.
    {"pipe without reader", TInput::File, ContainsAb, TOutput::NoReader, "", IoError(32), 1},
    {"99 digits to a pipe without reader", TInput::File, Loop(2, 328), TOutput::NoReader, "",
     IoError(32), 1},
    // No heap memory at all: a run that counts nothing needs none, every failure is
    // still reported, and a count, whose tables are obtained when it starts, or a
    // library that runs out of memory ends the run with the program's own report.
    {"no heap: word length 0", TInput::File, "ab\n3 1 1 1\n1 1\n1 1\n1 1\n0 0\n0 0\n0 0\n0\n",
     TOutput::Pipe, "1", "", 0, -1, true},
    {"no heap: worked example", TInput::File, ContainsAb, TOutput::Pipe, "", OutOfMemory, 1, -1,
     true},
    {"no heap: number with a comma", TInput::File, "ab\n1 1 1 1,2", TOutput::Pipe, "", BadNumber, 1,
     -1, true},
    {"no heap: directory as standard input", TInput::Directory, "", TOutput::Pipe, "", IoError(21),
     1, -1, true},
    {"no heap: full device as standard output", TInput::File,
     "ab\n3 1 1 3\n2 1\n1 3\n3 3\n0 0\n1 0\n0 0\n0\n", TOutput::DevFull, "", IoError(28), 1, -1,
     true},
    {"no heap: count that needs big intermediates", TInput::File,
     "ab\n2 1 1 2\n1 2\n0 2\n0 0 0 0\n2147483647\n", TOutput::Pipe, "", OutOfMemory, 1, -1, true},
    {"count that needs big intermediates", TInput::File,
     "ab\n2 1 1 2\n1 2\n0 2\n0 0 0 0\n2147483647\n", TOutput::Pipe, "2147483647", "", 0},
};

// Owns a descriptor for the parent's side of a run.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : Fd_(fd) {}
  TFd(TFd&& other) noexcept : Fd_(std::exchange(other.Fd_, -1)) {}
  TFd& operator=(TFd&& other) noexcept {
    Reset(std::exchange(other.Fd_, -1));
    return *this;
  }
  ~TFd() { Reset(); }
  int Get() const { return Fd_; }
  void Reset(int fd = -1) {
    if (Fd_ >= 0) close(Fd_);
    Fd_ = fd;
  }

 private:
  int Fd_ = -1;
};

struct TPipe {
  TFd Read, Write;
};

TPipe MakePipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
  return {TFd(fds[0]), TFd(fds[1])};
}

// A temporary file, removed when done.
class TTempFile {
 public:
  explicit TTempFile(const std::string& bytes = {}) {
    char name[] = "/tmp/lexcount-blackbox-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) ADD_FAILURE() << "mkstemp: " << std::strerror(errno);
    Path_ = name;
    if (!bytes.empty() &&
        write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      ADD_FAILURE() << "write " << Path_;
    close(fd);
  }
  ~TTempFile() { unlink(Path_.c_str()); }
  const std::string& Path() const { return Path_; }
  std::string Contents() const {
    std::ifstream in(Path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string Path_;
};

TFd OpenFile(const std::string& path, int flags) {
  TFd fd(open(path.c_str(), flags | O_CLOEXEC));
  if (fd.Get() < 0) ADD_FAILURE() << "open " << path << ": " << std::strerror(errno);
  return fd;
}

struct TResult {
  std::string Stdout, Stderr;
  int ExitStatus = -1;  // -1: killed by a signal or not run
  std::string How;      // how it ended, for messages
};

// Reads both pipes until they close, then reaps the child; kills it after a minute.
TResult Collect(pid_t child, TFd out, TFd err) {
  TResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::array<char, 4096> buffer;
  while (out.Get() >= 0 || err.Get() >= 0) {
    std::array<pollfd, 2> fds{{{out.Get(), POLLIN, 0}, {err.Get(), POLLIN, 0}}};
    int ready = poll(fds.data(), fds.size(), 1000);
    if (ready < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      result.How = "timed out; ";
      break;
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      TFd& fd = k == 0 ? out : err;
      ssize_t n = read(fd.Get(), buffer.data(), buffer.size());
      if (n > 0)
        (k == 0 ? result.Stdout : result.Stderr).append(buffer.data(), static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        fd.Reset();
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.ExitStatus = WEXITSTATUS(status);
    result.How += "exit " + std::to_string(result.ExitStatus);
  } else if (WIFSIGNALED(status)) {
    result.How += "killed by signal " + std::to_string(WTERMSIG(status));
  }
  return result;
}

// Runs args with standard input in, standard output out (closed when not valid) and
// standard error into a pipe; standard output is read from capture_out when valid.
// A memory limit above 0 is the child's RLIMIT_AS in bytes.
TResult RunChild(const std::vector<std::string>& args, TFd in, TFd out, TFd capture_out,
                 const std::vector<std::string>& extra_env = {}, rlim_t memory_limit = 0) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  std::vector<char*> envp;
  envp.reserve(env_text.size() + 1);
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  TPipe err = MakePipe();
  pid_t child = fork();
  if (child == 0) {
    // The program must ignore SIGPIPE by itself; start it with the default.
    std::signal(SIGPIPE, SIG_DFL);
    // Out of the way of 0, 1 and 2 first: the runner itself may lack any of them.
    auto lift = [](int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 10); };
    const std::array<int, 3> targets = {lift(in.Get()), lift(out.Get()), lift(err.Write.Get())};
    for (int fd = 0; fd < 3; ++fd) {
      int from = targets[static_cast<std::size_t>(fd)];
      if (from < 0)
        close(fd);
      else if (dup2(from, fd) < 0)
        _exit(126);
    }
    const rlimit limit{memory_limit, memory_limit};
    if (memory_limit > 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (child < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  // Only the child may hold the writing ends, or the pipes never reach their end.
  in.Reset();
  out.Reset();
  err.Write.Reset();
  return Collect(child, std::move(capture_out), std::move(err.Read));
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = dir;
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// strace's path when it can trace a child here, else empty.
const std::string& Strace() {
  static const std::string strace = [] {
    std::string found = FindProgram("strace");
    if (found.empty()) return found;
    TResult probe =
        RunChild({found, "-f", "-e", "trace=write", "-o", "/dev/null", "/bin/true"},
                 OpenFile("/dev/null", O_RDONLY), OpenFile("/dev/null", O_WRONLY), TFd());
    return probe.ExitStatus == 0 && probe.Stderr.empty() ? found : std::string();
  }();
  return strace;
}

// Whether the executable names no program interpreter (no PT_INTERP header): its C
// library is linked in rather than loaded.
bool LinkedStatically(const char* path) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header{};
  file.read(reinterpret_cast<char*>(&header), sizeof header);
  if (!file || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << path << " is not a 64-bit ELF file";
    return false;
  }
  for (int k = 0; k < header.e_phnum; ++k) {
    Elf64_Phdr program_header{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff) +
               std::streamoff{k} * header.e_phentsize);
    file.read(reinterpret_cast<char*>(&program_header), sizeof program_header);
    if (file && program_header.p_type == PT_INTERP) return false;
  }
  return true;
}

// How a case runs with no heap memory: the program starts, and no allocation after
// that can succeed.
struct TNoHeap {
  rlim_t Limit = 0;              // RLIMIT_AS in bytes; 0 where the program cannot start
  std::vector<std::string> Env;  // added to the environment, of the search too
};

// The limit is the lowest at which an empty input runs to the end, found by bisection
// (none where the program cannot start under any small limit: under sanitizers), with
// nothing added: the failure paths keep to the stack that the kernel maps at the start.
// What it leaves for the heap depends on when the C library first allocates.
// - Loaded, it allocates nothing before main. The loader gives back a few pages after
//   start-up, fewer than the 128 KiB by which glibc's malloc grows the heap at the least.
// - Linked in, it allocates before main and stops the program without that memory.
//   Its malloc takes the first 128 KiB step then, and the part left over would serve
//   the program (a count's GMP numbers fit). So every block gets pages of its own
//   (glibc.malloc.mmap_threshold=0): the start-up's blocks leave nothing over, and no
//   page is left for another.
const TNoHeap& NoHeap() {
  static const TNoHeap no_heap = [] {
    constexpr rlim_t Page = 4096;
    TNoHeap found;
    if (LinkedStatically(Executable)) found.Env = {"GLIBC_TUNABLES=glibc.malloc.mmap_threshold=0"};
    const auto starts = [&found](rlim_t bytes) {
      return RunChild({Executable}, OpenFile("/dev/null", O_RDONLY),
                      OpenFile("/dev/null", O_WRONLY), TFd(), found.Env, bytes)
                 .ExitStatus == 0;
    };
    rlim_t low = 0;                          // too little to start
    rlim_t high = rlim_t{64} * 1024 * 1024;  // enough, unless sanitizers need far more
    if (!starts(high)) return found;
    while (high - low > Page) {
      const rlim_t mid = (low + high) / 2 / Page * Page;
      (starts(mid) ? high : low) = mid;
    }
    found.Limit = high;
    return found;
  }();
  return no_heap;
}

// Write calls on descriptor 1 in an strace log ("PID write(1, ...").
int CountOutputWrites(const std::string& log) {
  static const std::regex call(R"(^(\d+\s+)?write\(1,)");
  std::istringstream lines(log);
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, call)) ++count;
  return count;
}

// Standard error as expected, with {module} and {address} matched by form.
::testing::AssertionResult StderrMatches(const std::string& actual, std::string expected) {
  std::string module = Executable;
  module = module.substr(module.find_last_of('/') + 1);
  for (std::size_t at; (at = expected.find("{module}")) != std::string::npos;)
    expected.replace(at, 8, module);
  std::string pattern;
  for (char c : expected) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ' ')
      pattern += c;
    else if (c == '\r')
      pattern += "\\r";
    else if (c == '\n')
      pattern += "\n";
    else
      pattern += std::string("\\") + c;
  }
  for (std::size_t at; (at = pattern.find("\\{address\\}")) != std::string::npos;)
    pattern.replace(at, 11, "[0-9A-F]{8}");
  if (std::regex_match(actual, std::regex(pattern))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "standard error is \"" << actual << "\", expected \"" << expected << "\"";
}

void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

class BlackBoxTest : public ::testing::TestWithParam<TCase> {};

TEST_P(BlackBoxTest, Runs) {
  const TCase& c = GetParam();
  std::vector<std::string> args = {Executable};
  std::vector<std::string> env;
  std::unique_ptr<TTempFile> trace;
  if (c.OutputWrites >= 0) {
    if (Strace().empty()) GTEST_SKIP() << "strace cannot trace here";
    trace = std::make_unique<TTempFile>();
    args.insert(args.begin(), {Strace(), "-f", "-e", "trace=write", "-o", trace->Path()});
    // LeakSanitizer cannot run under a tracer.
    env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  }
  if (c.NoHeap) {
    if (NoHeap().Limit == 0) GTEST_SKIP() << "the program cannot start under a small limit";
    env.insert(env.end(), NoHeap().Env.begin(), NoHeap().Env.end());
  }

  TFd in;
  TTempFile input_file(c.InputKind == TInput::File ? c.Input : std::string());
  switch (c.InputKind) {
    case TInput::File: in = OpenFile(input_file.Path(), O_RDONLY); break;
    case TInput::Example: in = OpenFile(std::string(ExamplesDir) + "/" + c.Input, O_RDONLY); break;
    case TInput::Directory: in = OpenFile(ExamplesDir, O_RDONLY | O_DIRECTORY); break;
    case TInput::Closed: break;
    case TInput::Pipe: {
      // Small enough to sit in the pipe before the program starts.
      ASSERT_LT(c.Input.size(), 4096u);
      TPipe pipe = MakePipe();
      ASSERT_EQ(write(pipe.Write.Get(), c.Input.data(), c.Input.size()),
                static_cast<ssize_t>(c.Input.size()));
      in = std::move(pipe.Read);
      break;
    }
  }

  TFd out;
  TFd capture;
  TTempFile output_file;
  switch (c.OutputKind) {
    case TOutput::Pipe: {
      TPipe pipe = MakePipe();
      out = std::move(pipe.Write);
      capture = std::move(pipe.Read);
      break;
    }
    case TOutput::File: out = OpenFile(output_file.Path(), O_WRONLY | O_TRUNC); break;
    case TOutput::DevNull: out = OpenFile("/dev/null", O_WRONLY); break;
    case TOutput::DevFull: out = OpenFile("/dev/full", O_WRONLY); break;
    case TOutput::NoReader: out = std::move(MakePipe().Write); break;
    case TOutput::Closed: break;
  }

  TResult result = RunChild(args, std::move(in), std::move(out), std::move(capture), env,
                            c.NoHeap ? NoHeap().Limit : 0);
  if (c.OutputKind == TOutput::File) result.Stdout = output_file.Contents();

  EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.How;
  EXPECT_TRUE(StderrMatches(result.Stderr, c.Stderr));
  if (c.OutputKind != TOutput::DevNull && c.OutputKind != TOutput::DevFull) {
    EXPECT_EQ(result.Stdout, c.Stdout);
  }
  if (trace != nullptr) {
    EXPECT_EQ(CountOutputWrites(trace->Contents()), c.OutputWrites);
  }
}

template <typename TParam>
std::string CaseName(const ::testing::TestParamInfo<TParam>& info) {
  std::string name;
  bool upper = true;
  for (const char* p = info.param.Name; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p)) != 0) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BlackBoxTest, ::testing::ValuesIn(Cases), CaseName<TCase>);

// A large input, which a regular file maps a window of 1 MiB at a time, reads from a
// file as its bytes read through a pipe: the same standard output, standard error
// and exit status, wherever the input fails or ends, also on a window's edge and in
// the file's last byte, which is read. The automaton is 1000 states on 26 letters,
// every target the accepting start state, spelled 27 bytes long (the second half of
// the rows in hexadecimal): 1,456,040 bytes, so 26^3 words of length 3. Each case overwrites
// bytes at an offset, or cuts the input there.
struct TLargeCase {
  const char* Name;
  std::size_t At;     // where the bytes are overwritten, or the input cut
  std::string Bytes;  // what is written there; empty: the input is cut there
  std::string Stdout;
  std::string Stderr;
  int ExitStatus;
};

std::string LargeInput() {
  std::string text = "abcdefghijklmnopqrstuvwxyz\n1000 1 1 1\n";
  for (int row = 0; row < 2000; ++row) {
    // Targets 1, then pass flags 0.
    const char* digit = row < 1000 ? "1" : "0";
    for (int j = 0; j < 26; ++j)
      text += (row % 1000 < 500 ? std::string(26, '0') : "$" + std::string(25, '0')) + digit +
              (j == 25 ? "\n" : " ");
  }
  return text + "3\n";
}

constexpr std::size_t Window = std::size_t{1} << 20;

const std::vector<TLargeCase> LargeCases = {
    {"complete", 0, "a", "17576", "", 0},
    {"comma before the first window's end", Window - 1, ",", "", BadNumber, 1},
    {"comma at the second window's start", Window, ",", "", BadNumber, 1},
    {"byte 26 at the second window's start", Window, "\x1a", "1", "", 0},
    {"number out of range across the windows", Window - 5, "9999999999", "", BadNumber, 1},
    {"target 1001 in the first window", 509745, "1001", "", RangeError, 1},
    {"word length unconvertible in the last byte", 1456039, "x", "", BadNumber, 1},
    {"cut at the second window's start", Window, "", "1", "", 0},
    {"cut before the word length", 1456038, "", "1", "", 0},
};

TEST(BlackBoxLargeInputTest, FileReadsAsAPipe) {
  const std::string base = LargeInput();
  ASSERT_EQ(base.size(), 1456040u);
  for (const TLargeCase& c : LargeCases) {
    SCOPED_TRACE(c.Name);
    std::string input = base;
    if (c.Bytes.empty())
      input.resize(c.At);
    else
      input.replace(c.At, c.Bytes.size(), c.Bytes);

    TTempFile file(input);
    TPipe file_out = MakePipe();
    const TResult from_file = RunChild({Executable}, OpenFile(file.Path(), O_RDONLY),
                                       std::move(file_out.Write), std::move(file_out.Read));
    TPipe in = MakePipe();
    TPipe out = MakePipe();
    std::thread writer([&input, fd = std::move(in.Write)] {
      // The program may stop reading early: then the write ends with EPIPE.
      std::signal(SIGPIPE, SIG_IGN);
      for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(fd.Get(), input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    });
    const TResult from_pipe =
        RunChild({Executable}, std::move(in.Read), std::move(out.Write), std::move(out.Read));
    writer.join();

    EXPECT_EQ(from_pipe.ExitStatus, c.ExitStatus) << from_pipe.How;
    EXPECT_TRUE(StderrMatches(from_pipe.Stderr, c.Stderr));
    EXPECT_EQ(from_pipe.Stdout, c.Stdout);
    EXPECT_EQ(from_file.ExitStatus, from_pipe.ExitStatus) << from_file.How;
    EXPECT_EQ(from_file.Stderr, from_pipe.Stderr);
    EXPECT_EQ(from_file.Stdout, from_pipe.Stdout);
  }
}

// lexcount-regex on its own, or piped into lexcount: with ThroughLexcount,
// lexcount-regex must succeed with at most a note, and the expectations are
// lexcount's.
struct TRegexCase {
  const char* Name;
  std::vector<std::string> Args;
  bool ThroughLexcount;
  std::string Stdout;
  std::string Stderr;
  int ExitStatus;
};

const std::string Letters26 = "abcdefghijklmnopqrstuvwxyz";

const std::vector<TRegexCase> RegexCases = {
    {"words ending in abb", {"-a", "ab", "-n", "20", "(a|b)*abb"}, true, "131072", "", 0},
    {"issue example: avoid ab, contain xyz",
     {"--alphabet", Letters26, "--length=40", "~(.*ab.*)&.*xyz.*"},
     true,
     "814362377287302893637716406317497094278806915454159297",
     "",
     0},
    // Avoiding aa: Fibonacci numbers, the last one below 10^99 and the first above.
    {"avoid aa: 99-digit Fibonacci",
     {"-a", "ab", "-n", "473", "~(.*aa.*)"},
     true,
     "831082459908702935293955784701120993704369028200651613859972830080739980541065544674812034"
     "151699525",
     "",
     0},
    {"avoid aa: 100 digits overflow",
     {"-a", "ab", "-n", "474", "~(.*aa.*)"},
     true,
     "",
     Overflow,
     1},
    // Avoiding ab over 26 letters: a(n) = 26 a(n-1) - a(n-2).
    {"avoid ab over 26 letters",
     {"-a", Letters26, "-n", "69", "~(.*ab.*)"},
     true,
     "388488602159968693689653783177279392573766580103220930530125759355143039439283094099168078"
     "69330574",
     "",
     0},
    {"avoid ab over 26 letters overflows",
     {"-a", Letters26, "-n", "70", "~(.*ab.*)"},
     true,
     "",
     Overflow,
     1},
    {"polynomial growth at the longest length",
     {"-a", "ab", "-n", "2147483647", "a*b*"},
     true,
     "2147483648",
     "",
     0},
    {"empty language", {"-n", "5", "-a", "ab", "a&b"}, true, "0", "", 0},
    {"a letter of two bytes is one letter", {"-a", "a\xC3\xA9", "-n", "1", "."}, true, "2", "", 0},
    {"a lazy repeat matches what the greedy one does",
     {"-a", "ab", "-n", "0", "a+?"},
     true,
     "0",
     "",
     0},
    {"a class of other dialects is refused",
     {"-a", Letters26, "-n", "3", R"(\w\w\w)"},
     false,
     "",
     "lexcount-regex: '\\w' at position 1 (a word character in other dialects) is not supported: "
     "write a set such as [a-z0-9_]\n",
     2},
    {"regex after --",
     {"-a", "-a", "-n", "2", "--", "-a"},
     false,
     "-a\n3 1 1\n3\n2 0\n0 3\n0 0\n0 0\n0 0\n0 0\n2\n",
     "",
     0},
    {"syntax error",
     {"-a", "ab", "-n", "3", "(ab"},
     false,
     "",
     "lexcount-regex: missing ')' for the '(' at position 1\n",
     2},
    {"too many states both ways",
     {"-a", "ab", "-n", "3", "(a|b)*a(a|b){12}|(a|b){12}a(a|b)*"},
     false,
     "",
     "lexcount-regex: the minimal automaton has 16384 states; lexcount reads at most 1000\n",
     2},
    // The reversed language has as many words of each length, in 11 states.
    {"reversal at length 20",
     {"-c", "-a", "ab", "-n", "20", "(a|b)*a(a|b){9}"},
     false,
     "524288\n",
     "lexcount-regex: note: the minimal automaton has 1024 states; lexcount reads at most 1000, so "
     "the automaton is that of the reversed language (11 states), which has as many words of "
     "each length\n",
     0},
    {"reversal at the longest length",
     {"-a", "ab", "-n", "2147483647", "(a|b)*a(a|b){9}"},
     true,
     "",
     Overflow,
     1},
    {"reversal at the longest length, counted directly",
     {"-c", "-a", "ab", "-n", "2147483647", "(a|b)*a(a|b){9}"},
     false,
     "",
     "lexcount-regex: note: the minimal automaton has 1024 states; lexcount reads at most 1000, so "
     "the automaton is that of the reversed language (11 states), which has as many words of "
     "each length\n"
     "lexcount-regex: the count for length 2147483647, or a count on the way to it, needs more "
     "than 99 digits\n",
     1},
    {"a part that matches nothing",
     {"-c", "-a", "abc", "-n", "12", ".*abc.*&~.*cc.*"},
     false,
     "0\n",
     "lexcount-regex: warning: '~.*' at position 9 matches no word; '~' applies to '.*' alone: did "
     "you mean '~(.*cc.*)'?\n",
     0},
    {"bad length",
     {"-a", "ab", "-n", "2147483648", "a"},
     false,
     "",
     "lexcount-regex: bad length '2147483648': give a decimal number 0 to 2147483647 (or "
     "FROM..TO with --count)\n",
     2},
    {"unknown option",
     {"-x", "-a", "ab", "-n", "1", "a"},
     false,
     "",
     "lexcount-regex: unknown option '-x' (see --help)\n",
     2},
    {"missing length",
     {"-a", "ab", "a"},
     false,
     "",
     "lexcount-regex: missing -n LENGTH (see --help)\n",
     2},
    {"version", {"--version"}, false, "lexcount-regex " LEXCOUNT_VERSION "\n", "", 0},
    // Counting in process: the count with a line break, or the failure in words.
    {"count", {"-c", "-a", "ab", "-n", "20", "(a|b)*abb"}, false, "131072\n", "", 0},
    {"count of the empty language", {"--count", "-a", "ab", "-n", "3", "a&b"}, false, "0\n", "", 0},
    {"count needs more than 99 digits",
     {"--count", "-a", "ab", "-n", "474", "~(.*aa.*)"},
     false,
     "",
     "lexcount-regex: the count for length 474, or a count on the way to it, needs more than 99 "
     "digits\n",
     1},
    {"count of lengths: Fibonacci",
     {"-c", "-a", "ab", "-n", "0..6", "~(.*aa.*)"},
     false,
     "0\t1\n1\t2\n2\t3\n3\t5\n4\t8\n5\t13\n6\t21\n",
     "",
     0},
    {"count of lengths: C(n+2, 2)",
     {"-c", "-a", "abc", "-n", "3..6", "a*b*c*"},
     false,
     "3\t10\n4\t15\n5\t21\n6\t28\n",
     "",
     0},
    {"count of lengths stops at the first failure",
     {"-c", "-a", "ab", "-n", "473..475", "~(.*aa.*)"},
     false,
     "473\t"
     "831082459908702935293955784701120993704369028200651613859972830080739980541065544674812034"
     "151699525\n",
     "lexcount-regex: the count for length 474, or a count on the way to it, needs more than 99 "
     "digits\n",
     1},
    {"range without --count",
     {"-a", "ab", "-n", "1..5", "a"},
     false,
     "",
     "lexcount-regex: a range of lengths needs --count: lexcount reads one length\n",
     2},
    {"reversed range",
     {"-c", "-a", "ab", "-n", "5..1", "a"},
     false,
     "",
     "lexcount-regex: bad length range '5..1': FROM is above TO\n",
     2},
};

void PrintTo(const TRegexCase& c, std::ostream* os) { *os << c.Name; }

class RegexPipelineTest : public ::testing::TestWithParam<TRegexCase> {};

TEST_P(RegexPipelineTest, Runs) {
  const TRegexCase& c = GetParam();
  std::vector<std::string> args = {LEXCOUNT_REGEX_EXECUTABLE};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  TPipe out = MakePipe();
  TResult result =
      RunChild(args, OpenFile("/dev/null", O_RDONLY), std::move(out.Write), std::move(out.Read));
  if (c.ThroughLexcount) {
    ASSERT_EQ(result.ExitStatus, 0) << result.How << ": " << result.Stderr;
    // At most a note, such as that of a reversed language.
    ASSERT_TRUE(result.Stderr.empty() || result.Stderr.rfind("lexcount-regex: note: ", 0) == 0)
        << result.Stderr;
    TTempFile input(result.Stdout);
    TPipe count = MakePipe();
    result = RunChild({Executable}, OpenFile(input.Path(), O_RDONLY), std::move(count.Write),
                      std::move(count.Read));
    EXPECT_TRUE(StderrMatches(result.Stderr, c.Stderr));
  } else {
    EXPECT_EQ(result.Stderr, c.Stderr);
  }
  EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.How;
  EXPECT_EQ(result.Stdout, c.Stdout);
}

INSTANTIATE_TEST_SUITE_P(Regex, RegexPipelineTest, ::testing::ValuesIn(RegexCases),
                         CaseName<TRegexCase>);

// lexcount-regex's standard output for args (its standard input empty), which
// must succeed silently.
std::string RegexOutput(const std::vector<std::string>& args) {
  std::vector<std::string> all = {LEXCOUNT_REGEX_EXECUTABLE};
  all.insert(all.end(), args.begin(), args.end());
  TPipe out = MakePipe();
  const TResult result =
      RunChild(all, OpenFile("/dev/null", O_RDONLY), std::move(out.Write), std::move(out.Read));
  EXPECT_EQ(result.ExitStatus, 0) << result.How << ": " << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  return result.Stdout;
}

// a + b for decimal digits.
std::string DecimalSum(const std::string& a, const std::string& b) {
  std::string sum;
  int carry = 0;
  for (std::size_t k = 0; k < std::max(a.size(), b.size()) || carry != 0; ++k) {
    const int digit = carry + (k < a.size() ? a[a.size() - 1 - k] - '0' : 0) +
                      (k < b.size() ? b[b.size() - 1 - k] - '0' : 0);
    sum.insert(sum.begin(), static_cast<char>('0' + digit % 10));
    carry = digit / 10;
  }
  return sum;
}

TEST(RegexCountTest, SequencesFollowTheirClosedForms) {
  // Words without aa: F(n + 2), up to the last one of 99 digits.
  std::string expected;
  std::string fibonacci[2] = {"1", "2"};
  for (int n = 0; n <= 473; ++n) {
    expected += std::to_string(n) + "\t" + fibonacci[0] + "\n";
    fibonacci[0] = DecimalSum(fibonacci[0], fibonacci[1]);
    std::swap(fibonacci[0], fibonacci[1]);
  }
  EXPECT_EQ(RegexOutput({"-c", "-a", "ab", "-n", "0..473", "~(.*aa.*)"}), expected);
  // Words of a*b*c*d*: C(n + 3, 3).
  expected.clear();
  for (int64_t n = 0; n <= 2000; ++n)
    expected += std::to_string(n) + "\t" + std::to_string((n + 1) * (n + 2) * (n + 3) / 6) + "\n";
  EXPECT_EQ(RegexOutput({"-c", "-a", "abcd", "-n", "0..2000", "a*b*c*d*"}), expected);
}

TEST(RegexCountTest, ARangeGivesTheSingleCounts) {
  const std::string regex = "(a|b)*a(a|b){4}|b*";
  const std::string lines = RegexOutput({"-c", "-a", "ab", "-n", "0..40", regex});
  std::string singles;
  for (int n = 0; n <= 40; ++n)
    singles +=
        std::to_string(n) + "\t" + RegexOutput({"-c", "-a", "ab", "-n", std::to_string(n), regex});
  EXPECT_EQ(lines, singles);
}

// lexcount-check as a process: its exit status for each kind of account (the
// accounts themselves are tested in check_test).
TEST(CheckProgramTest, ExitStatusFollowsTheAccount) {
  const std::vector<std::pair<std::string, int>> runs = {
      {ContainsAb, 0}, {"a b\n1 1 1 1 1 1 1 0 0 0 2", 1}, {"ab\n1001", 2}};
  for (const auto& [input, status] : runs) {
    TTempFile file(input);
    TPipe out = MakePipe();
    const TResult result = RunChild({LEXCOUNT_CHECK_EXECUTABLE}, OpenFile(file.Path(), O_RDONLY),
                                    std::move(out.Write), std::move(out.Read));
    EXPECT_EQ(result.ExitStatus, status) << result.How << " for " << input;
    EXPECT_EQ(result.Stderr, "");
    EXPECT_EQ(result.Stdout.rfind("letters: ", 0), 0u) << result.Stdout;
  }
}

// The path of program on PATH, or empty.
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    dir += "/";
    dir += program;
    if (access(dir.c_str(), X_OK) == 0) return dir;
  }
  return "";
}

// --dot draws what lexcount reads, in a form that Graphviz's dot accepts; the
// account goes to standard error beside it.
TEST(CheckProgramTest, DotAcceptsTheDrawing) {
  const std::string dot = OnPath("dot");
  if (dot.empty()) GTEST_SKIP() << "Graphviz's dot is not on PATH (apt-get install graphviz)";
  const std::vector<std::string> inputs = {ContainsAb, "a,\"\\\n2 1 1 2 1 2 0 2 2 2 1 1 0 0 0 0 3",
                                           "ab\n0 0 0\n7\n"};
  for (const std::string& input : inputs) {
    TTempFile file(input);
    TPipe out = MakePipe();
    const TResult drawn =
        RunChild({LEXCOUNT_CHECK_EXECUTABLE, "--dot"}, OpenFile(file.Path(), O_RDONLY),
                 std::move(out.Write), std::move(out.Read));
    EXPECT_NE(drawn.ExitStatus, 2) << drawn.How << " for " << input;
    EXPECT_EQ(drawn.Stdout.rfind("digraph lexcount {\n", 0), 0u) << drawn.Stdout;
    EXPECT_EQ(drawn.Stderr.rfind("letters: ", 0), 0u) << drawn.Stderr;
    TTempFile graph(drawn.Stdout);
    TPipe svg = MakePipe();
    const TResult rendered = RunChild({dot, "-Tsvg"}, OpenFile(graph.Path(), O_RDONLY),
                                      std::move(svg.Write), std::move(svg.Read));
    EXPECT_EQ(rendered.ExitStatus, 0) << rendered.How << ": " << rendered.Stderr;
    EXPECT_EQ(rendered.Stderr, "");
    EXPECT_NE(rendered.Stdout.find("<svg"), std::string::npos);
  }
}

TEST(CheckProgramTest, AnswersVersion) {
  TPipe out = MakePipe();
  const TResult result =
      RunChild({LEXCOUNT_CHECK_EXECUTABLE, "--version"}, OpenFile("/dev/null", O_RDONLY),
               std::move(out.Write), std::move(out.Read));
  EXPECT_EQ(result.ExitStatus, 0) << result.How;
  EXPECT_EQ(result.Stdout, "lexcount-check " LEXCOUNT_VERSION "\n");
  EXPECT_EQ(result.Stderr, "");
}

}  // namespace
}  // namespace lexcount
