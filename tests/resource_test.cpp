// Resource bounds: memory that does not grow with the input, and input read only once.
//
// The alphabet line is counted as it streams past, never held, so the peak resident
// memory of the real executable is the same for a 200 MB first line as for an empty one.
// That is measured on a child process fed through a pipe, with ru_maxrss from wait4;
// under sanitizers the figure means nothing and the test is skipped. In process, through
// the system-call seam, standard input is shown to be read front to back, once, in
// fixed-size chunks, with nothing read again after the end; the executable, traced,
// maps a regular file front to back instead, and reads only its last byte.
#include <fcntl.h>
#include <gmp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "automaton.h"
#include "engine/modular_counts.h"
#include "input_writer.h"
#include "lexcount.h"
#include "rt/console.h"
#include "rt/text_input.h"
#include "support/fake_sys.h"
#include "support/fan_out.h"
#include "support/outcome.h"
#include "support/polynomial_families.h"

#if defined(__SANITIZE_ADDRESS__)
#define LEXCOUNT_RSS_UNRELIABLE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define LEXCOUNT_RSS_UNRELIABLE 1
#endif
#endif
#if defined(LEXCOUNT_SANITIZED) && !defined(LEXCOUNT_RSS_UNRELIABLE)
#define LEXCOUNT_RSS_UNRELIABLE 1
#endif

namespace lexcount::testing {
namespace {

struct TChildRun {
  int Status = -1;
  long PeakKb = 0;  // ru_maxrss
  std::string Out;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Runs the executable with first_line_bytes bytes 'a' as the first line, then tail.
[[maybe_unused]] TChildRun RunExecutable(std::size_t first_line_bytes, const std::string& tail) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(LEXCOUNT_EXECUTABLE, "lexcount", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  const std::string block(std::size_t{64} * 1024, 'a');
  bool fed = true;
  for (std::size_t left = first_line_bytes; fed && left > 0;) {
    const std::size_t n = left < block.size() ? left : block.size();
    fed = WriteAll(in[1], block.data(), n);
    left -= n;
  }
  if (fed) WriteAll(in[1], tail.data(), tail.size());
  ::close(in[1]);
  TChildRun run;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    run.Out.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
    run.Status = WEXITSTATUS(status);
  run.PeakKb = usage.ru_maxrss;
  return run;
}

TEST(ResourceBounds, PeakMemoryDoesNotGrowWithTheFirstLine) {
#ifdef LEXCOUNT_RSS_UNRELIABLE
  GTEST_SKIP() << "resident memory means nothing under sanitizers";
#else
  // A child that exits early must not take the test down with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string tail = "\n0 1 0\n5\n";  // no states: the count is 0 whatever the letters
  constexpr std::size_t Huge = std::size_t{200} * 1024 * 1024;
  const TChildRun empty = RunExecutable(0, tail);
  const TChildRun huge = RunExecutable(Huge, tail);
  ASSERT_EQ(empty.Status, 0);
  ASSERT_EQ(huge.Status, 0);
  EXPECT_EQ(empty.Out, "0");
  EXPECT_EQ(huge.Out, "0");
  RecordProperty("PeakKbEmptyLine", std::to_string(empty.PeakKb));
  RecordProperty("PeakKb200MBLine", std::to_string(huge.PeakKb));
  EXPECT_LE(huge.PeakKb, empty.PeakKb + 256)
      << "peak " << huge.PeakKb << " kB for a 200 MB line, " << empty.PeakKb << " kB for none";
#endif
}

// The evaluation of long words keeps to its fixed tables: on its hardest input
// known (four coprime cycles whose peaks meet once below 2^31, a search over
// their residues after a full evaluation), one length before and at the meeting,
// the executable stays under 8 MB.
TEST(ResourceBounds, LongWordsStayUnderEightMegabytes) {
#ifdef LEXCOUNT_RSS_UNRELIABLE
  GTEST_SKIP() << "resident memory means nothing under sanitizers";
#else
  std::signal(SIGPIPE, SIG_IGN);
  TAutomaton a = CoprimeSpikes();
  for (const int32_t w : {CoprimeSpikesMeet - 1, CoprimeSpikesMeet}) {
    a.WordLength = w;
    const TChildRun run = RunExecutable(0, lexcount::InputText(a));
    EXPECT_EQ(run.Status, w == CoprimeSpikesMeet ? 1 : 0) << w;
    RecordProperty("PeakKbLongWord" + std::to_string(w), std::to_string(run.PeakKb));
    EXPECT_LT(run.PeakKb, 8 * 1024) << w;
  }
#endif
}

struct TLimitedRun {
  int Status = -1;  // the exit status, or -1 when a signal ended the run
  int Signal = 0;
  std::string Out;
  std::string Err;
};

// Runs the executable on the file `input_path` with an address-space limit of
// `limit` bytes (none for 0), standard output and error each to a file of `dir`.
[[maybe_unused]] TLimitedRun RunLimited(const std::string& dir, const std::string& input_path,
                                        rlim_t limit) {
  const std::string out_path = dir + "/out";
  const std::string err_path = dir + "/err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(input_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (limit != 0) {
      const rlimit bound{limit, limit};
      if (::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(127);
    }
    ::execl(LEXCOUNT_EXECUTABLE, "lexcount", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  TLimitedRun run;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return run;
  if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
  const auto contents = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  run.Out = contents(out_path);
  run.Err = contents(err_path);
  return run;
}

// 500-cycle with a chord, the other 24 letters of each of its states fanning out
// to 500 states that die: stepped to its longest word that fits, by a team of
// threads.
[[maybe_unused]] TAutomaton FanOutToDyingStates() {
  TAutomaton a{};
  FanOutCycle(a, MaxStates / 2);
  a.WordLength = 159841;
  return a;
}

[[maybe_unused]] TAutomaton FanIn(bool heavy, bool distinct = false) {
  TAutomaton a{};
  FanInCollectors(a, heavy, distinct);
  return a;
}

[[maybe_unused]] TAutomaton EntryCyclesInput() {
  TAutomaton a{};
  EntryCycles(a);
  return a;
}

[[maybe_unused]] TAutomaton EntryPeaksInput() {
  TAutomaton a{};
  EntryPeaks(a);
  return a;
}

// Every entry of 1000 x 26 given, targets spread over all states, every other
// entry passing through.
[[maybe_unused]] TAutomaton DenseTable() {
  TAutomaton a{};
  a.LetterCount = MaxLetters;
  a.StateCount = MaxStates;
  a.StartState = 1;
  a.FinalCount = 1;
  a.IsFinal[MaxStates] = true;
  uint32_t x = 12345;
  for (int32_t i = 1; i <= MaxStates; ++i)
    for (int32_t j = 1; j <= MaxLetters; ++j) {
      x = x * 1664525u + 1013904223u;
      a.Trans[i][j] = static_cast<int32_t>(x >> 8) % MaxStates + 1;
      a.Pass[i][j] = (i + j) % 2 == 0;
    }
  a.WordLength = 60;
  return a;
}

// Under an address-space limit the run gives its outcome without a limit, byte for
// byte, or the "Out of memory" report, never a signal; from 14 MiB above the least
// limit it starts in, the outcome: room for the evaluation's tables (the dead
// state's sweep and the doubling's rows among them), its workers' stacks and GMP's
// scratch. The limits scanned start at 4 MiB, where the program as released
// (linked statically) starts, or where the executable starts and reads an empty
// input (a build that loads shared libraries needs more). The inputs: the hardest
// long word known (fitting, and failing where its peaks meet), a chain of 14
// cycles, a count stepped by threads, and a dense table.
TEST(ResourceBounds, MemoryLimitsEndInTheOutcomeOrTheReport) {
#ifdef LEXCOUNT_RSS_UNRELIABLE
  GTEST_SKIP() << "sanitizers need more address space than any limit scanned";
#else
  std::vector<std::pair<std::string, TAutomaton>> inputs;
  TAutomaton spikes = CoprimeSpikes();
  spikes.WordLength = CoprimeSpikesMeet - 1;
  inputs.emplace_back("coprime spikes, below their meeting", spikes);
  spikes.WordLength = CoprimeSpikesMeet;
  inputs.emplace_back("coprime spikes, at their meeting", spikes);
  TAutomaton chain = SimpleChain({64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77});
  chain.WordLength = INT32_MAX;
  inputs.emplace_back("chain of 14 cycles", chain);
  inputs.emplace_back("fan-out stepped by threads", FanOutToDyingStates());
  inputs.emplace_back("dense table", DenseTable());

  char dir[] = "/tmp/lexcount-limits.XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string input_path = std::string(dir) + "/input";
  const std::regex out_of_memory(
      "Exception EOutOfMemory in module lexcount at [0-9A-F]{8}\\.\r\nOut of memory\\.\r\n\r\n");
  constexpr rlim_t MiB = rlim_t{1024} * 1024;
  rlim_t starts = 4;
  {
    std::ofstream(input_path, std::ios::binary) << "\n0 1 0\n5\n";
    while (starts < 16 && RunLimited(dir, input_path, starts * MiB).Status != 0) ++starts;
  }
  RecordProperty("StartsInMiB", std::to_string(starts));
  for (const auto& [name, automaton] : inputs) {
    SCOPED_TRACE(name);
    {
      std::ofstream file(input_path, std::ios::binary);
      file << InputText(automaton);
    }
    const TLimitedRun free = RunLimited(dir, input_path, 0);
    ASSERT_EQ(free.Signal, 0);
    for (const rlim_t mib : {4, 5, 6, 8, 10, 12, 16, 18, 24, 32, 48, 64, 96, 128}) {
      if (mib < starts) continue;
      SCOPED_TRACE(std::to_string(mib) + " MiB");
      const TLimitedRun run = RunLimited(dir, input_path, mib * MiB);
      EXPECT_EQ(run.Signal, 0);
      const bool same = run.Status == free.Status && run.Out == free.Out && run.Err == free.Err;
      if (mib >= starts + 14) {
        EXPECT_TRUE(same) << run.Status << " \"" << run.Out << "\" " << run.Err;
      } else if (!same) {
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(std::regex_match(run.Err, out_of_memory)) << run.Err;
      }
    }
  }
  std::filesystem::remove_all(dir);
#endif
}

// The hardest long words built for each path of the evaluation, and the
// hardest exponential growth that stepping lumps, at full size: each gives
// its exact answer, under 8 MB and, optimised, in under a second whole
// process.
TEST(ResourceBounds, HardLongWordsAnswerExactlyInUnderASecond) {
#ifdef LEXCOUNT_RSS_UNRELIABLE
  GTEST_SKIP() << "resident memory and time mean nothing under sanitizers";
#else
  std::signal(SIGPIPE, SIG_IGN);
  struct THard {
    const char* Name;
    // Made when it runs: a forked child counts the parent's pages until it
    // execs, and the table of the automata themselves would pass 8 MB.
    TAutomaton (*Make)();
    int32_t WordLength;
    std::string Out;  // empty: the overflow
  };
  // A value that GMP makes, in decimal.
  auto decimal = [](const auto& make) {
    mpz_t v;
    mpz_init(v);
    make(v);
    std::string out(mpz_sizeinbase(v, 10) + 1, '\0');
    mpz_get_str(out.data(), 10, v);
    mpz_clear(v);
    out.resize(out.find('\0'));
    return out;
  };
  auto choose24 = [&](unsigned long k) {
    return decimal([k](mpz_ptr v) { mpz_bin_uiui(v, k, 24); });
  };
  auto power = [&](unsigned long base, unsigned long exponent) {
    return decimal([=](mpz_ptr v) { mpz_ui_pow_ui(v, base, exponent); });
  };
  // The words of FanInCollectors of length w. The cycle's counts go round,
  // the chord adding its last state's count into state 2: kept in a ring in
  // which state i holds cell (i - 1 - L) mod the cycle at length L. Their sum
  // T grows by that count; a collector holds T of the length before, the
  // state after them 24 collectors' counts of the length before (chain: and
  // the chain after it, one length later each), or (heavy) adds 4 x 24.
  auto fan_in = [&](int32_t w, bool heavy, int32_t cycle = FanInCycle) {
    return decimal([=](mpz_ptr v) {
      // Kept small: a forked child counts the parent's pages until it execs.
      const int32_t c = cycle;
      std::vector<engine::TMpz> ring(c);
      std::array<engine::TMpz, 7> sums;  // T(L - k) at [L - k mod 7]
      engine::TMpz earlier;              // T(0) + ... + T(L - 2)
      mpz_set_ui(ring[0].Get(), 1);
      mpz_set_ui(sums[0].Get(), 1);
      auto sum = [&](int32_t length) { return sums[static_cast<std::size_t>(length % 7)].Get(); };
      for (int32_t length = 0; length < w; ++length) {
        const auto p = static_cast<std::size_t>((c - length % c) % c);
        const auto last = (p + c - 1) % c;
        if (length >= 1) mpz_add(earlier.Get(), earlier.Get(), sum(length - 1));
        mpz_add(sum(length + 1), sum(length), ring[last].Get());
        mpz_add(ring[p].Get(), ring[p].Get(), ring[last].Get());
      }
      engine::TMpz after;  // the counts after the collectors, over 24
      if (heavy) {
        mpz_mul_ui(after.Get(), earlier.Get(), 4);
      } else {
        for (int32_t back = 2; back <= 6; ++back) mpz_add(after.Get(), after.Get(), sum(w - back));
      }
      mpz_add(after.Get(), after.Get(), sum(w - 1));
      mpz_mul_ui(v, after.Get(), 24);
      mpz_add(v, v, sum(w));
    });
  };
  const std::vector<THard> hard = {
      {"slack chain below", [] { return SlackChain(false); }, SlackChainFits,
       choose24((SlackChainFits - 24 * 40) / 40 + 24)},
      {"slack chain past", [] { return SlackChain(false); }, 2147483647, ""},
      {"slack chain with collectors below", [] { return SlackChain(true); },
       SlackChainCollectorsFits, choose24((SlackChainCollectorsFits - 24 * 38) / 38 + 24)},
      {"slack chain with collectors past", [] { return SlackChain(true); }, 2147483647, ""},
      // The total is X' times the cycles c_i that divide W - 68 + 3i: none at
      // the length before the spikes meet.
      {"chained spikes below", [] { return CoprimeSpikes(true); }, CoprimeSpikesMeet - 1, "0"},
      {"chained spikes meet", [] { return CoprimeSpikes(true); }, CoprimeSpikesMeet, ""},
      {"chained spikes past", [] { return CoprimeSpikes(true); }, 2147483647, ""},
      // 26^60 times the cycles c_i with c_i | W - 61 + e_i: only the 4-cycle.
      {"parity peaks", [] { return ParityPeaks(); }, 2147483647, power(26, 60)},
      {"parity peaks with a long cycle", [] { return ParityPeaks(true); }, 2147483647,
       power(26, 60)},
      // q cycles of c on a chain: C(floor((L - (q - 1) c) / c) + q - 1, q - 1)
      // words of length L; the bound fails below the slot count (200 x 4), or
      // the length doubles past the bound's (100 x 9).
      {"200 cycles of 4", [] { return SimpleChain(std::vector<int32_t>(200, 4)); }, 1024,
       decimal([](mpz_ptr v) { mpz_bin_uiui(v, 256, 199); })},
      {"200 cycles of 4 past", [] { return SimpleChain(std::vector<int32_t>(200, 4)); }, 2147483647,
       ""},
      {"100 cycles of 9", [] { return SimpleChain(std::vector<int32_t>(100, 9)); }, 3825,
       decimal([](mpz_ptr v) { mpz_bin_uiui(v, 425, 99); })},
      {"100 cycles of 9 past", [] { return SimpleChain(std::vector<int32_t>(100, 9)); }, 2147483647,
       ""},
      // 26^60 walks through the 27-cycle, which accepts everywhere.
      {"peaked parts", [] { return PeakedParts(); }, 2147483647, power(26, 60)},
      {"peaked parts, one peak on the 35-cycle", [] { return PeakedParts(false); }, 2147483647,
       power(26, 60)},
      // 26^60 walks through the 256-cycle, which accepts everywhere; no length
      // holds more than 21 of the capacity's 23.3 units, unless the peaks meet.
      {"prime hub peaks", [] { return PrimeHubPeaks(); }, 2147483647, power(26, 60)},
      {"prime hub peaks, chained", [] { return PrimeHubPeaks(true); }, 2147483647, power(26, 60)},
      {"prime hub peaks, long period", [] { return PrimeHubPeaks(false, true); }, 2147483647,
       power(26, 60)},
      {"prime hub peaks, chained, long period", [] { return PrimeHubPeaks(true, true); },
       2147483647, power(26, 60)},
      {"prime hub peaks that meet", [] { return PrimeHubPeaks(false, true, true); }, 2147483647,
       ""},
      // 26^60 walks through the 23-cycle, which accepts everywhere, until
      // the ten peaks meet.
      {"ten primes' peaks below", [] { return TenPrimesPeaks(); }, TenPrimesMeet - 1,
       power(26, 60)},
      {"ten primes' peaks meet", [] { return TenPrimesPeaks(); }, TenPrimesMeet, ""},
      // Slow exponential growth whose 24 collectors hold equal counts, or
      // (distinct) no two alike: every state accepts and each cycle state
      // sends 24 letters to collectors either way, so the totals are the same.
      {"fan-in below", [] { return FanIn(false); }, FanInFits, fan_in(FanInFits, false)},
      {"fan-in past", [] { return FanIn(false); }, FanInFits + 1, ""},
      {"fan-in heavy below", [] { return FanIn(true); }, FanInHeavyFits,
       fan_in(FanInHeavyFits, true)},
      {"fan-in heavy past", [] { return FanIn(true); }, FanInHeavyFits + 1, ""},
      {"fan-in distinct below", [] { return FanIn(false, true); }, FanInFits,
       fan_in(FanInFits, false)},
      {"fan-in distinct past", [] { return FanIn(false, true); }, FanInFits + 1, ""},
      {"fan-in distinct heavy below", [] { return FanIn(true, true); }, FanInHeavyFits,
       fan_in(FanInHeavyFits, true)},
      {"fan-in distinct heavy past", [] { return FanIn(true, true); }, FanInHeavyFits + 1, ""},
      // The growing cycle is a fan-in's of its length one length late, its
      // collectors reached alike (24 letters of each state, one to each of
      // 24 of them), beside three cycles that hold one word each.
      {"entry cycles below", [] { return EntryCyclesInput(); }, EntryCyclesFits,
       decimal([&](mpz_ptr v) {
         const std::string late = fan_in(EntryCyclesFits - 1, false, EntryGrowthCycle);
         mpz_set_str(v, late.c_str(), 10);
         mpz_add_ui(v, v, 3);
       })},
      {"entry cycles past", [] { return EntryCyclesInput(); }, EntryCyclesFits + 1, ""},
      // Slow growth beside entry classes that peak apart, decided over a
      // window of the dead state many chunks of lengths long: the total that
      // stepping every length gives (before those classes were decided, the
      // program stepped this word).
      {"entry peaks apart", [] { return EntryPeaksInput(); }, 150000,
       "169304831633630592459427417769927184848015046531781430617314778250546573443692126384"},
  };
  for (const THard& h : hard) {
    TAutomaton a = h.Make();
    a.WordLength = h.WordLength;
    const auto start = std::chrono::steady_clock::now();
    const TChildRun run = RunExecutable(0, lexcount::InputText(a));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.Status, h.Out.empty() ? 1 : 0) << h.Name;
    EXPECT_EQ(run.Out, h.Out) << h.Name;
    EXPECT_LT(run.PeakKb, 8 * 1024) << h.Name;
    RecordProperty(std::string("Seconds ") + h.Name, std::to_string(took.count()));
#ifdef NDEBUG
    EXPECT_LT(took.count(), 1.0) << h.Name;
#endif
  }
#endif
}

TEST(ResourceBounds, InputIsReadOnceFrontToBackInFixedChunks) {
  constexpr std::size_t LineBytes = 3 * 1024 * 1024 + 17;
  const std::string input = std::string(LineBytes, 'x') + "\n0 1 0\n5\n trailing text";
  TFakeSys sys;
  sys.SetInput(input);
  auto console = std::make_unique<rt::TConsole>();
  auto automaton = std::make_unique<TAutomaton>();
  RunLexcount(*console, *automaton);
  EXPECT_EQ(sys.Written(1), "0");
  EXPECT_EQ(automaton->LetterCount, static_cast<int32_t>(LineBytes));

  const auto& reads = sys.Reads();
  ASSERT_FALSE(reads.empty());
  std::size_t offset = 0;
  for (std::size_t k = 0; k < reads.size(); ++k) {
    SCOPED_TRACE("read " + std::to_string(k + 1));
    EXPECT_EQ(reads[k].Fd, 0);
    EXPECT_EQ(reads[k].Requested, rt::TTextInput::ChunkSize);
    EXPECT_EQ(reads[k].Offset, offset);
    ASSERT_GT(reads[k].Result, 0) << "a read after the end of the input";
    offset += static_cast<std::size_t>(reads[k].Result);
  }
  // The whole input arrived in full chunks and nothing was asked for twice.
  EXPECT_EQ(offset, input.size());
  EXPECT_EQ(reads.size(),
            (input.size() + rt::TTextInput::ChunkSize - 1) / rt::TTextInput::ChunkSize);
}

// A first line that never ends (standard input that never ends, such as /dev/zero)
// stops the run as soon as its length passes the signed 32-bit range, with the same
// failure as a line that long which does end; reading goes no further than the chunk
// that crossed the bound.
TEST(ResourceBounds, EndlessFirstLineStopsAtItsBound) {
  constexpr std::size_t Bound = INT32_MAX;
  TFakeSys sys;
  sys.SetInput("ab");
  sys.SetEndlessInput('\0', Bound + 4 * rt::TTextInput::ChunkSize);
  auto console = std::make_unique<rt::TConsole>();
  auto automaton = std::make_unique<TAutomaton>();
  EXPECT_EQ(FailureOf([&] { RunLexcount(*console, *automaton); }),
            "ERangeError: Range check error");
  EXPECT_GT(sys.InputConsumed(), Bound);
  EXPECT_LE(sys.InputConsumed(), Bound + rt::TTextInput::ChunkSize);
  EXPECT_EQ(console->Io.Pending(), 0);
}

// Runs a program found on PATH with standard input from a file and the other streams
// discarded; returns its exit status, or -1. LeakSanitizer cannot run under a tracer,
// so a sanitized executable is told not to start it.
int Spawn(const std::vector<std::string>& args, const std::string& input_path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(input_path.c_str(), O_RDONLY);
    const int null = ::open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv(args.size() + 1, nullptr);
    std::transform(args.begin(), args.end(), argv.begin(),
                   [](const std::string& arg) { return const_cast<char*>(arg.c_str()); });
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The executable itself, traced: standard input, a regular file, is mapped a window
// at a time, front to back, and its last byte read, so that each byte is taken once;
// nothing else seeks on it, reads at an offset or maps it.
TEST(ResourceBounds, ExecutableReadsItsInputSequentially) {
  if (Spawn({"strace", "-qq", "-e", "trace=none", "true"}, "/dev/null") != 0)
    GTEST_SKIP() << "strace cannot trace here";
  char dir[] = "/tmp/lexcount-resource.XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string input_path = std::string(dir) + "/input";
  const std::string trace_path = std::string(dir) + "/trace";
  const std::string input = std::string(std::size_t{4} * 1024 * 1024 + 5, 'x') + "\n0 1 0\n5\n";
  {
    std::ofstream file(input_path, std::ios::binary);
    file << input;
  }
  ASSERT_EQ(
      Spawn({"strace", "-qq", "-e", "trace=read,pread64,readv,preadv,preadv2,lseek,mmap,munmap",
             "-o", trace_path, LEXCOUNT_EXECUTABLE},
            input_path),
      0);

  std::ifstream trace(trace_path);
  const std::regex read_call(R"(^read\(0, .*, (\d+)\) += (\d+)$)");
  const std::regex map_call(
      R"(^mmap\(NULL, (\d+), PROT_READ\|PROT_WRITE, MAP_PRIVATE, 0, (0|0x[0-9a-f]+)\) = 0x[0-9a-f]+$)");
  const std::regex seek_call(R"(^lseek\(0, (\d+), (SEEK_CUR|SEEK_SET)\) += (\d+)$)");
  const std::regex other_call(R"(^(pread64|readv|preadv|preadv2)\(0,)");
  const std::size_t window = rt::TTextInput::MapSizes.Window;
  std::size_t consumed = 0;
  std::vector<std::string> seeks;
  for (std::string line; std::getline(trace, line);) {
    SCOPED_TRACE(line);
    std::smatch match;
    EXPECT_FALSE(std::regex_search(line, other_call));
    if (std::regex_match(line, match, map_call)) {
      // Each window starts where the one before ends and holds the byte after it.
      EXPECT_EQ(std::stoul(match[2], nullptr, 0), consumed);
      const std::size_t bytes = std::stoul(match[1]) - 1;
      EXPECT_EQ(bytes, std::min(window, input.size() - 1 - consumed));
      consumed += bytes;
    } else if (std::regex_match(line, match, seek_call)) {
      seeks.push_back(match[2].str() + " " + match[1].str() + " " + match[3].str());
    } else if (line.starts_with("read(0,")) {
      ASSERT_TRUE(std::regex_match(line, match, read_call));
      EXPECT_EQ(std::stoul(match[1]), rt::TTextInput::ChunkSize);
      const std::size_t got = std::stoul(match[2]);
      EXPECT_GT(got, 0u) << "a read after the end of the input";
      consumed += got;
    }
  }
  EXPECT_EQ(consumed, input.size());
  // Where the file starts, and where the windows end.
  const std::string end = std::to_string(input.size() - 1);
  EXPECT_EQ(seeks, (std::vector<std::string>{"SEEK_CUR 0 0", "SEEK_SET " + end + " " + end}));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lexcount::testing
