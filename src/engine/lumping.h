// Lumping the slot graph: slots that hold equal counts at every length,
// stepped as one.
//
// Two slots, neither of them the start slot, whose incoming edges agree class
// by class (the same weight from each class of slots already known to hold
// equal counts, and the same weight of loop) hold equal counts at every
// length: both are 0 at length 0, and at L + 1 each is its loop's weight
// times its own count at L plus the same sum. Merging such slots one at a
// time, in the groups' order (sources first), keeps every class a set of
// slots with equal counts. The lumped graph has one slot per class, whose
// incoming edges are those of one member summed by the class of their source,
// so it steps exactly the counts of every member; its capacity tests are the
// members' tests, its fan-in is a member's, and its total counts each class
// as many times as it has counted members (CountedMembers).
// docs/counting-engine.md, section 7, has the proof.
//
// Many slots reading the same slots with the same weights (24 states each
// reached by one letter from every state of a long cycle) then cost one pull
// per length instead of one each. The evaluation of long words keeps the
// graph as built: only the stepping works on the lumped one.
#ifndef LEXCOUNT_ENGINE_LUMPING_H_
#define LEXCOUNT_ENGINE_LUMPING_H_

#include <cstdint>

#include "engine/slot_graph.h"

namespace lexcount::engine {

// Writes the lumped graph of `graph` (built and analysed) into `lumped`, with
// its own analysis: slot 0 is still the start slot, and there are no more
// edges than before (an edge of weight above a byte's range is split into
// edges of at most 255). Returns false, leaving `lumped` unspecified, when no
// two slots merge. If `lumped_slot` is given, it receives for every slot of `graph` the
// slot of `lumped` that holds its count.
bool LumpSlotGraph(const TSlotGraph& graph, TSlotGraph& lumped, int16_t* lumped_slot = nullptr);

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_LUMPING_H_
