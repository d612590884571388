// A team of threads that runs one job per round, one part each, with a
// barrier at its end.
//
// The stepping kernel spreads one length's pulls over the team: the calling
// thread runs part 0, each worker one further part, and Run returns when all
// parts are done. Everything the caller wrote before Run is visible to the
// parts, and everything the parts wrote is visible to the caller after it.
// Between rounds the workers spin for a while (the next length follows within
// microseconds), then sleep until the next round; a team of one starts no
// thread at all. The job is a plain function and a context pointer: nothing
// is allocated per round. Every few rounds the caller times its own part and
// its wait for the others: on a machine with more busy threads than CPUs a
// member waits for a CPU and every round waits for it, which Crowded tells.
#ifndef LEXCOUNT_ENGINE_STEP_TEAM_H_
#define LEXCOUNT_ENGINE_STEP_TEAM_H_

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "rt/sys.h"

namespace lexcount::engine {

class TStepTeam {
 public:
  using TJob = void (*)(void* context, std::size_t part);

  TStepTeam() = default;
  TStepTeam(const TStepTeam&) = delete;
  TStepTeam& operator=(const TStepTeam&) = delete;
  ~TStepTeam() { Resize(1); }

  // The most threads that take part in a round.
  static constexpr std::size_t MaxSize = 8;

  // Each worker's stack. A part's pull needs a few small frames: the workers
  // used at most 9 KiB in the Debug, Release and sanitizer builds, which
  // engine_stepper_threads_test measures and holds below half of this.
  static constexpr std::size_t WorkerStack = std::size_t{128} << 10;

  // Threads taking part in a round, the caller's included (at least 1).
  std::size_t Size() const { return WorkerCount_ + 1; }

  // Starts or stops workers so that `size` threads (at most MaxSize) take
  // part in a round. Where the system starts fewer threads, the team is as
  // large as it could be made.
  void Resize(std::size_t size);

  // Runs job(context, part) for every part in 0..Size()-1 and waits for all.
  void Run(TJob job, void* context);

  // Whether, over the last rounds timed (after the first ones since Resize),
  // the caller waited for the others longer than its own part took times
  // their number: the rounds then took longer than one thread alone would
  // take for all the parts.
  bool Crowded() const { return Crowded_; }

  // Every TimedEvery-th round is timed (three clock reads per round cost a
  // few percent of the shortest rounds); a verdict covers TimedPerVerdict of
  // them, the first after WarmUpRounds rounds, while new threads settle.
  static constexpr uint32_t TimedEvery = 4;
  static constexpr uint32_t TimedPerVerdict = 32;
  static constexpr uint32_t WarmUpRounds = 64;

 private:
  void Work(std::size_t part, uint32_t seen);
  void StartRound();
  void AwaitRound(uint32_t seen);

  // What each worker is started with.
  struct TMember {
    TStepTeam* Team;
    std::size_t Part;
    uint32_t Round;  // the last round before it started
  };

  std::array<rt::TSysThread, MaxSize - 1> Workers_;
  std::array<TMember, MaxSize - 1> Members_{};
  std::size_t WorkerCount_ = 0;
  uint32_t Rounds_ = 0;  // since Resize
  uint32_t Timed_ = 0;   // rounds timed towards the next verdict
  int64_t Own_ = 0;      // nanoseconds of the caller's parts in them
  int64_t Waited_ = 0;   // and of its waits for the others
  bool Crowded_ = false;
  TJob Job_ = nullptr;
  void* Context_ = nullptr;
  std::atomic<uint32_t> Round_{0};    // bumped to start a round
  std::atomic<uint32_t> Pending_{0};  // workers still busy in this round
  std::atomic<bool> Stop_{false};
  // Workers that went to sleep waiting for a round, and what wakes them.
  std::atomic<uint32_t> Sleeping_{0};
  std::mutex SleepLock_;
  std::condition_variable Wake_;
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_STEP_TEAM_H_
