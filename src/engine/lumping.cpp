// Lumping the slot graph; see lumping.h.
#include "engine/lumping.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/table.h"

namespace lexcount::engine {
namespace {

constexpr std::size_t Buckets = 4096;  // a power of two above twice MaxSlots
static_assert(Buckets >= std::size_t{2} * MaxSlots);
constexpr int16_t Empty = -1;

uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9U;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebU;
  return x ^ (x >> 31);
}

std::size_t At(int64_t i) { return static_cast<std::size_t>(i); }

}  // namespace

bool LumpSlotGraph(const TSlotGraph& graph, TSlotGraph& lumped, int16_t* lumped_slot) {
  const TSlotGraph& g = graph;
  const auto n = At(g.SlotCount);
  const auto edges = At(g.EdgeCount);
  std::array<int32_t, MaxSlots + 1> in_begin;
  TTable<int16_t> in_source(edges);
  TTable<uint8_t> in_weight(edges);
  BuildInEdges(g, in_begin.data(), in_source.Data(), in_weight.Data());

  // Per slot, its class: the slot that began it. Slots merge only into a
  // class begun before them, so a class's first slot stays its name.
  std::array<int16_t, MaxSlots> class_of;
  for (std::size_t s = 0; s < n; ++s) class_of[s] = static_cast<int16_t>(s);
  // Per class begun: the incoming weight of each class of sources and of its
  // loop, as its first slot had them (names of classes at that time), and
  // their hash; the classes by hash.
  std::array<int32_t, MaxSlots> kept_begin{};
  std::array<int32_t, MaxSlots> kept_end{};
  std::array<int32_t, MaxSlots> kept_loop{};
  std::array<uint64_t, MaxSlots> kept_hash{};
  TTable<int16_t> kept_class(edges);
  TTable<int32_t> kept_weight(edges);
  std::size_t kept = 0;
  std::array<int16_t, Buckets> bucket;
  bucket.fill(Empty);
  // The slot in hand: its weight from each class, and the classes it reads.
  std::array<int32_t, MaxSlots> weight_from{};
  std::array<int16_t, MaxSlots> read{};
  bool merged = false;

  // In the groups' order, so that the sources outside a slot's group have
  // their classes already.
  for (std::size_t k = 0; k < n; ++k) {
    const auto x = At(g.ByGroup[k]);
    if (x == 0) continue;  // the start holds the one count of length 0: alone
    int32_t loop = 0;
    std::size_t reads = 0;
    for (auto e = At(in_begin[x]); e < At(in_begin[x + 1]); ++e) {
      const auto from = At(in_source[e]);
      if (from == x) {
        loop += in_weight[e];
        continue;
      }
      const auto c = At(class_of[from]);
      if (weight_from[c] == 0) read[reads++] = static_cast<int16_t>(c);
      weight_from[c] += in_weight[e];
    }
    // A hash that does not depend on the order of the edges.
    uint64_t hash = Mix(uint64_t(At(loop)) + 1);
    for (std::size_t r = 0; r < reads; ++r) {
      const auto c = At(read[r]);
      hash += Mix(c << 32 | At(weight_from[c]));
    }
    // The same weights from the same classes: names of classes that have
    // merged since a class was kept no longer occur (every slot read now
    // is named by its class), so equal weights under equal names are the
    // same weights from the same classes now.
    auto same = [&](std::size_t c) {
      if (kept_hash[c] != hash || kept_loop[c] != loop || At(kept_end[c] - kept_begin[c]) != reads)
        return false;
      for (auto t = At(kept_begin[c]); t < At(kept_end[c]); ++t)
        if (weight_from[At(kept_class[t])] != kept_weight[t]) return false;
      return true;
    };
    std::size_t b = hash & (Buckets - 1);
    while (bucket[b] != Empty && !same(At(bucket[b]))) b = (b + 1) & (Buckets - 1);
    if (bucket[b] != Empty) {
      class_of[x] = bucket[b];
      merged = true;
    } else {
      bucket[b] = static_cast<int16_t>(x);
      kept_hash[x] = hash;
      kept_loop[x] = loop;
      kept_begin[x] = static_cast<int32_t>(kept);
      for (std::size_t r = 0; r < reads; ++r) {
        kept_class[kept] = read[r];
        kept_weight[kept++] = weight_from[At(read[r])];
      }
      kept_end[x] = static_cast<int32_t>(kept);
    }
    for (std::size_t r = 0; r < reads; ++r) weight_from[At(read[r])] = 0;
  }
  if (!merged) return false;

  // One slot per class, numbered as their first slots (the start's is 0).
  TSlotGraph& q = lumped;
  std::array<int16_t, MaxSlots> slot_of;
  int32_t classes = 0;
  for (std::size_t s = 0; s < n; ++s) {
    if (At(class_of[s]) != s) continue;
    slot_of[s] = static_cast<int16_t>(classes);
    q.State[At(classes)] = g.State[s];
    q.CountedMembers[At(classes++)] = 0;
  }
  q.SlotCount = classes;
  for (std::size_t s = 0; s < n; ++s) {
    const auto c = At(slot_of[At(class_of[s])]);
    q.CountedMembers[c] = static_cast<int16_t>(q.CountedMembers[c] + g.CountedMembers[s]);
  }
  for (std::size_t c = 0; c < At(classes); ++c) q.Counted[c] = q.CountedMembers[c] > 0;
  if (lumped_slot != nullptr)
    for (std::size_t s = 0; s < n; ++s) lumped_slot[s] = slot_of[At(class_of[s])];

  // The incoming edges of each class are its first slot's, summed by the
  // class of their source (so by the lumped slot of their source), split
  // into weights of at most 255: an edge of weight w stands for at least
  // w / 26 edges, so there are no more edges than before.
  TTable<int16_t> edge_from(edges);
  TTable<int16_t> edge_to(edges);
  TTable<uint8_t> edge_weight(edges);
  std::size_t count = 0;
  std::array<int32_t, MaxSlots + 1> out_begin{};
  for (std::size_t s = 0; s < n; ++s) {
    if (At(class_of[s]) != s) continue;
    std::size_t reads = 0;
    for (auto e = At(in_begin[s]); e < At(in_begin[s + 1]); ++e) {
      const auto from = At(slot_of[At(class_of[At(in_source[e])])]);
      if (weight_from[from] == 0) read[reads++] = static_cast<int16_t>(from);
      weight_from[from] += in_weight[e];
    }
    for (std::size_t r = 0; r < reads; ++r) {
      const auto from = At(read[r]);
      for (int32_t w = weight_from[from]; w > 0; w -= UINT8_MAX) {
        edge_from[count] = static_cast<int16_t>(from);
        edge_to[count] = slot_of[s];
        edge_weight[count++] = static_cast<uint8_t>(std::min<int32_t>(w, UINT8_MAX));
        ++out_begin[from + 1];
      }
      weight_from[from] = 0;
    }
  }
  // By source: a counting sort.
  for (std::size_t c = 0; c < At(classes); ++c) out_begin[c + 1] += out_begin[c];
  std::copy_n(out_begin.begin(), At(classes) + 1, q.EdgeBegin.begin());
  for (std::size_t e = 0; e < count; ++e) {
    const auto at = At(out_begin[At(edge_from[e])]++);
    q.EdgeTarget[at] = edge_to[e];
    q.EdgeWeight[at] = edge_weight[e];
  }
  q.EdgeCount = static_cast<int32_t>(count);
  AnalyseSlotGraph(q);
  return true;
}

}  // namespace lexcount::engine
