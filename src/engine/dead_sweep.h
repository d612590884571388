// The dead state's largest count over a range of lengths, decided length by
// length: whether the sum of periodic parts (a value per residue of each
// part's length) reaches the capacity at some length of the range. Its work
// is bounded by the range and the parts, whatever their values.
//
// The sum reaches the capacity exactly where the parts' shortfalls below
// their largest values add up to at most the room, the largest values' sum
// less the capacity. The shortfalls are screened as 64-bit integers, scaled
// down so that the room has at most 52 bits and rounded down (never more
// than the true sum), and parts whose lengths have a small lcm share one
// table. The lengths are taken where the most selective table leaves room,
// the other tables' shortfalls added until they pass it; a length that stays
// within the room is checked exactly. docs/counting-engine.md, section 2.6.
#ifndef LEXCOUNT_ENGINE_DEAD_SWEEP_H_
#define LEXCOUNT_ENGINE_DEAD_SWEEP_H_

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>

#include "engine/plan.h"
#include "engine/prime_work.h"
#include "engine/table.h"
#include "engine/wide_count.h"
#include "rt/sys.h"
#include "types.h"

namespace lexcount::engine {

// The entries of all tables together, and of one table (a part's length, or
// the lcm of the lengths that share it): 1 MiB and 256 KiB of shortfalls.
inline constexpr std::size_t SweepEntries = std::size_t{1} << 17;
inline constexpr int64_t SweepTableLimit = int64_t{1} << 15;
// The screen's lengths from which they are split over threads, the most
// threads, and each worker's stack (the screen keeps nothing on it).
inline constexpr int64_t SweepThreadWork = int64_t{1} << 22;
inline constexpr int MaxSweepThreads = 16;
inline constexpr std::size_t SweepWorkerStack = std::size_t{64} << 10;

template <std::size_t Limbs>
class TDeadSweep {
 public:
  using TCount = TWideCount<Limbs>;
  using TValue = typename TCount::TValue;
  struct TPart {
    int32_t Length = 0;
    const TValue* Values = nullptr;  // by residue
    TValue Largest{};
  };

  TDeadSweep() : Table_(SweepEntries), Driver_(static_cast<std::size_t>(SweepTableLimit)) {}

  // Overflow when the parts' sum at some length in from..to (to < 2^31)
  // reaches the capacity and, unless `exact`, reaches(length) says the count
  // there does too; Fits when no length does; Undecided when more than
  // `looks` (at most MaxLooks) lengths would need reaches(). Each part's
  // largest value is below the capacity. The lengths are split over threads
  // when the screen's lengths are at least `thread_work`.
  template <typename F>
  TOutcome Decide(std::span<const TPart> parts, int64_t from, int64_t to, bool exact, int64_t looks,
                  int64_t thread_work, const F& reaches) {
    Parts_ = parts;
    Looked_ = 0;
    Groups_ = 0;
    Threads_ = 1;
    TValue sum{};
    for (const TPart& p : parts) TCount::Add(sum, p.Largest);
    if (TCount::BelowCapacity(sum) || from > to) return TOutcome::Fits;
    // The room, scaled: sum - cap, shifted right by Shift_ bits.
    TValue room = sum;
    Subtract(room, Capacity());
    Shift_ = std::max(0, TCount::BitLength(room) - 52);
    Room_ = Bits(room, Shift_);
    Group(parts);
    uint64_t least = 0;  // the groups' smallest shortfalls, together
    for (std::size_t g = 0; g < Groups_; ++g) least += Group_[g].Least;
    if (least > Room_) return TOutcome::Fits;
    // The most selective group drives; the others follow by selectivity.
    for (std::size_t g = 0; g < Groups_; ++g) {
      TGroup& group = Group_[g];
      const uint64_t within = Room_ - least + group.Least;
      group.Passing = 0;
      for (int64_t x = 0; x < group.Length; ++x)
        group.Passing += Table_[group.Begin + static_cast<std::size_t>(x)] <= within ? 1 : 0;
    }
    std::sort(Group_.begin(), Group_.begin() + static_cast<std::ptrdiff_t>(Groups_),
              [](const TGroup& a, const TGroup& b) {
                return a.Passing * b.Length < b.Passing * a.Length;
              });
    const TGroup& driver = Group_[0];
    const uint64_t within = Room_ - least + driver.Least;
    Passing_ = 0;
    for (int64_t x = 0; x < driver.Length; ++x)
      if (Table_[driver.Begin + static_cast<std::size_t>(x)] <= within)
        Driver_[Passing_++] = static_cast<int32_t>(x);
    if (Passing_ == 0) return TOutcome::Fits;

    From_ = from;
    To_ = to;
    First_ = from - from % driver.Length;
    Blocks_ = (to - First_) / driver.Length + 1;
    Exact_ = exact;
    Looks_ = std::min(looks, MaxLooks);
    const int64_t work = Blocks_ * static_cast<int64_t>(Passing_);
    Threads_ = work < thread_work ? 1 : std::clamp(rt::SysUsableCpus(), 1, MaxSweepThreads);
    ChunkBlocks_ = std::max<int64_t>(1, Blocks_ / (int64_t{8} * Threads_));
    NextChunk_.store(0);
    Found_.store(0);
    Stop_.store(false);
    {
      // Joined as the block ends; a worker the system refuses leaves its
      // chunks to the others.
      std::array<rt::TSysThread, MaxSweepThreads - 1> workers;
      for (int k = 1; k < Threads_; ++k) {
        const auto body = [](void* self) { static_cast<TDeadSweep*>(self)->Screen(); };
        if (workers[static_cast<std::size_t>(k - 1)].Start(body, this, SweepWorkerStack) != 0)
          break;
      }
      Screen();
    }
    const int64_t found = Found_.load();
    if (found == 0) return TOutcome::Fits;
    if (exact) return TOutcome::Overflow;
    if (found > Looks_) return TOutcome::Undecided;
    for (int64_t k = 0; k < found; ++k) {
      ++Looked_;
      if (reaches(Candidate_[static_cast<std::size_t>(k)])) return TOutcome::Overflow;
    }
    return TOutcome::Fits;
  }

  // What the last decision did, for the tests: its tables, the threads that
  // it would have screened on, and the lengths it looked at with reaches().
  std::size_t Groups() const { return Groups_; }
  int Threads() const { return Threads_; }
  int64_t Looked() const { return Looked_; }

  // The most lengths looked at with reaches(), a few milliseconds each
  // (docs/counting-engine.md, section 4).
  static constexpr int64_t MaxLooks = 64;

 private:
  struct TGroup {
    int64_t Length = 0;  // the lcm of its parts' lengths
    std::size_t Begin = 0;
    uint64_t Least = 0;       // its smallest entry
    int64_t Passing = 0;      // its entries within the room
    uint64_t Reciprocal = 0;  // 2^64 / Length, rounded up: length mod Length by two products
  };

  static TValue Capacity() {
    TValue cap{};
    for (std::size_t k = 0; k < TCount::TCap::Digits; ++k) cap[k] = TCount::TCap::Raw[k];
    return cap;
  }

  // a -= b for a >= b.
  static void Subtract(TValue& a, const TValue& b) {
    int64_t borrow = 0;
    for (std::size_t k = 0; k < TCount::Digits; ++k) {
      const int64_t x = int64_t{a[k]} - b[k] - borrow;
      borrow = x < 0 ? 1 : 0;
      a[k] = static_cast<uint32_t>(x + (borrow << 32));
    }
  }

  // The 64 bits of v from bit `from` on, or all ones when v has more.
  static uint64_t Bits(const TValue& v, int from) {
    if (TCount::BitLength(v) > from + 64) return ~uint64_t{0};
    uint64_t out = 0;
    for (int b = 0; b < 64; b += 32) {
      const int bit = from + b;
      const auto k = static_cast<std::size_t>(bit / 32);
      if (k >= TCount::Digits) break;
      uint64_t word = v[k];
      if (k + 1 < TCount::Digits) word |= uint64_t{v[k + 1]} << 32;
      out |= ((word >> (bit % 32)) & 0xffffffffU) << b;
    }
    return out;
  }

  // Each part's shortfall at each residue, scaled and at most Room_ + 1, in
  // the tables of its group: parts merged while the lcm of their lengths
  // stays within a table and the tables within the entries, the pair with
  // the smallest lcm first.
  void Group(std::span<const TPart> parts) {
    Groups_ = parts.size();
    std::array<std::array<bool, MaxParts>, MaxParts> member{};
    for (std::size_t i = 0; i < Groups_; ++i) {
      Group_[i] = {.Length = parts[i].Length};
      member[i] = {};
      member[i][i] = true;
    }
    int64_t entries = std::accumulate(parts.begin(), parts.end(), int64_t{0},
                                      [](int64_t sum, const TPart& p) { return sum + p.Length; });
    for (;;) {
      std::size_t best_a = 0;
      std::size_t best_b = 0;
      int64_t best = SweepTableLimit + 1;
      for (std::size_t a = 0; a < Groups_; ++a)
        for (std::size_t b = a + 1; b < Groups_; ++b) {
          const int64_t l = std::lcm(Group_[a].Length, Group_[b].Length);
          if (l < best && entries + l - Group_[a].Length - Group_[b].Length <=
                              static_cast<int64_t>(SweepEntries)) {
            best = l;
            best_a = a;
            best_b = b;
          }
        }
      if (best > SweepTableLimit) break;
      entries += best - Group_[best_a].Length - Group_[best_b].Length;
      Group_[best_a].Length = best;
      for (std::size_t i = 0; i < MaxParts; ++i)
        member[best_a][i] = member[best_a][i] || member[best_b][i];
      --Groups_;
      Group_[best_b] = Group_[Groups_];
      member[best_b] = member[Groups_];
    }
    std::size_t used = 0;
    for (std::size_t g = 0; g < Groups_; ++g) {
      TGroup& group = Group_[g];
      group.Begin = used;
      group.Reciprocal = ~uint64_t{0} / static_cast<uint64_t>(group.Length) + 1;
      uint64_t* table = &Table_[used];
      std::fill_n(table, group.Length, 0);
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!member[g][i]) continue;
        const TPart& p = parts[i];
        for (int32_t r = 0; r < p.Length; ++r) {
          TValue shortfall = p.Largest;
          Subtract(shortfall, p.Values[r]);
          const uint64_t e = std::min(Bits(shortfall, Shift_), Room_ + 1);
          for (int64_t x = r; x < group.Length; x += p.Length)
            table[x] = std::min(table[x] + e, Room_ + 1);
        }
      }
      group.Least = *std::min_element(table, table + group.Length);
      used += static_cast<std::size_t>(group.Length);
    }
  }

  // Takes chunks of the driver's blocks of lengths until none is left or the
  // decision is known, and records the lengths whose sum reaches the
  // capacity: in `exact` decisions the first ends it, otherwise one more
  // than can be looked at.
  void Screen() {
    const TGroup& driver = Group_[0];
    for (int64_t chunk = NextChunk_.fetch_add(1); chunk * ChunkBlocks_ < Blocks_;
         chunk = NextChunk_.fetch_add(1)) {
      const int64_t end = std::min(Blocks_, (chunk + 1) * ChunkBlocks_);
      for (int64_t block = chunk * ChunkBlocks_; block < end; ++block) {
        if (Stop_.load(std::memory_order_relaxed)) return;
        const int64_t base = First_ + block * driver.Length;
        for (std::size_t k = 0; k < Passing_; ++k) {
          const int64_t length = base + Driver_[k];
          if (length < From_ || length > To_) continue;
          if (!Screened(length, Table_[driver.Begin + static_cast<std::size_t>(Driver_[k])]))
            continue;
          if (TCount::BelowCapacity(SumAt(length))) continue;
          const int64_t found = Found_.fetch_add(1);
          if (found < Looks_) Candidate_[static_cast<std::size_t>(found)] = length;
          if (Exact_ || found >= Looks_) {
            Stop_.store(true, std::memory_order_relaxed);
            return;
          }
        }
      }
    }
  }

  // Whether the groups' shortfalls at `length`, the driver's being `first`,
  // stay within the room.
  bool Screened(int64_t length, uint64_t first) const {
    uint64_t total = first;
    const auto l = static_cast<uint64_t>(length);
    for (std::size_t g = 1; g < Groups_; ++g) {
      const TGroup& group = Group_[g];
      // l mod Length for l < 2^32 (Lemire, Kaser and Kurz 2019).
      const auto x = static_cast<std::size_t>(
          High(TWide{group.Reciprocal * l} * static_cast<uint64_t>(group.Length)));
      total += Table_[group.Begin + x];
      if (total > Room_) return false;
    }
    return true;
  }

  // The parts' sum at `length`, exactly.
  TValue SumAt(int64_t length) const {
    TValue sum{};
    for (const TPart& p : Parts_)
      TCount::Add(sum, p.Values[static_cast<std::size_t>(length % p.Length)]);
    return sum;
  }

  static constexpr std::size_t MaxParts = 45;

  std::span<const TPart> Parts_;
  int Shift_ = 0;
  uint64_t Room_ = 0;
  int64_t Looked_ = 0;
  std::size_t Groups_ = 0;
  std::array<TGroup, MaxParts> Group_{};
  TTable<uint64_t> Table_;
  TTable<int32_t> Driver_;   // the driver's residues within the room
  std::size_t Passing_ = 0;  // their number
  // The screen's lengths: from..to, in blocks of the driver's length from
  // First_ on, taken ChunkBlocks_ at a time.
  int64_t From_ = 0;
  int64_t To_ = 0;
  int64_t First_ = 0;
  int64_t Blocks_ = 0;
  int64_t ChunkBlocks_ = 1;
  bool Exact_ = false;
  int64_t Looks_ = 0;
  int Threads_ = 1;
  std::atomic<int64_t> NextChunk_{0};
  std::atomic<int64_t> Found_{0};
  std::atomic<bool> Stop_{false};
  std::array<int64_t, MaxLooks> Candidate_{};
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_DEAD_SWEEP_H_
