#include "engine/step_team.h"

#include <algorithm>
#include <thread>

#include "rt/sys.h"

namespace lexcount::engine {
namespace {

// Spins before sleeping: rounds follow each other within microseconds while
// stepping, and a sleeping thread takes tens of microseconds to wake.
constexpr int SpinsBeforeSleep = 1 << 14;

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void TStepTeam::Resize(std::size_t size) {
  size = std::clamp<std::size_t>(size, 1, MaxSize);
  if (size == Size()) return;
  Rounds_ = Timed_ = 0;
  Own_ = Waited_ = 0;
  Crowded_ = false;
  if (WorkerCount_ != 0) {
    Stop_.store(true, std::memory_order_relaxed);
    StartRound();
    for (std::size_t k = 0; k < WorkerCount_; ++k) Workers_[k].Join();
    WorkerCount_ = 0;
    Stop_.store(false, std::memory_order_relaxed);
  }
  // A worker waits for the first round after this one, which may start
  // before the thread does.
  const uint32_t round = Round_.load(std::memory_order_relaxed);
  for (std::size_t part = 1; part < size; ++part) {
    TMember& member = Members_[part - 1];
    member = {this, part, round};
    auto body = [](void* context) {
      const TMember& m = *static_cast<const TMember*>(context);
      m.Team->Work(m.Part, m.Round);
    };
    // Refused a thread (a limit on threads or processes), the team goes on
    // with those it has: every part count gives the same counts.
    if (Workers_[part - 1].Start(body, &member, WorkerStack) != 0) break;
    ++WorkerCount_;
  }
}

void TStepTeam::Run(TJob job, void* context) {
  if (WorkerCount_ == 0) {
    job(context, 0);
    return;
  }
  Job_ = job;
  Context_ = context;
  Pending_.store(static_cast<uint32_t>(WorkerCount_), std::memory_order_relaxed);
  ++Rounds_;
  const bool timed = Rounds_ > WarmUpRounds && Rounds_ % TimedEvery == 0;
  const int64_t start = timed ? rt::SysMonotonicNanos() : 0;
  StartRound();
  job(context, 0);
  const int64_t own_done = timed ? rt::SysMonotonicNanos() : 0;
  // The caller waits only while the others finish their parts of this round.
  for (int spin = 0; Pending_.load(std::memory_order_acquire) != 0; ++spin) {
    if (spin < SpinsBeforeSleep) {
      Relax();
    } else {
      std::this_thread::yield();
    }
  }
  if (!timed) return;
  Own_ += own_done - start;
  Waited_ += rt::SysMonotonicNanos() - own_done;
  if (++Timed_ < TimedPerVerdict) return;
  Crowded_ = Waited_ > Own_ * static_cast<int64_t>(WorkerCount_);
  Timed_ = 0;
  Own_ = Waited_ = 0;
}

// The round's number and the count of sleepers are both sequentially
// consistent: a worker that goes to sleep after this looked at Sleeping_ sees
// the new round before it waits (and does not), one that went before is woken.
void TStepTeam::StartRound() {
  Round_.fetch_add(1, std::memory_order_seq_cst);
  if (Sleeping_.load(std::memory_order_seq_cst) != 0) {
    const std::lock_guard<std::mutex> lock(SleepLock_);
    Wake_.notify_all();
  }
}

void TStepTeam::AwaitRound(uint32_t seen) {
  for (int spin = 0; spin < SpinsBeforeSleep; ++spin) {
    if (Round_.load(std::memory_order_acquire) != seen) return;
    Relax();
  }
  std::unique_lock<std::mutex> lock(SleepLock_);
  Sleeping_.fetch_add(1, std::memory_order_seq_cst);
  Wake_.wait(lock, [&] { return Round_.load(std::memory_order_seq_cst) != seen; });
  Sleeping_.fetch_sub(1, std::memory_order_relaxed);
}

void TStepTeam::Work(std::size_t part, uint32_t seen) {
  for (;;) {
    AwaitRound(seen);
    seen = Round_.load(std::memory_order_acquire);
    if (Stop_.load(std::memory_order_relaxed)) return;
    Job_(Context_, part);
    Pending_.fetch_sub(1, std::memory_order_acq_rel);
  }
}

}  // namespace lexcount::engine
