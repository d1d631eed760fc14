#pragma once
// The build-time life of a feedback-delay pair, shared by the audio kind and the typed kinds: the
// in-half (the registered module) makes its out-half, and after the build a pair that does not
// break a loop is replaced by direct wires.

#include "engine/ug_base.h"

#include <cstdint>
#include <initializer_list>

// [build thread] Makes `outHalf` the partner of `inHalf`: of the same module type, in the
// in-half's container, set up by code and fed by the in-half's link output (plug `linkIndex`).
// Wires made afterwards to the listed output plugs of the in-half go to the out-half's plugs of the
// same index. The in-half joins the engine master's list of feedback delays.
void JoinFeedbackPair(ug_base* inHalf, ug_base* outHalf, int32_t linkIndex, std::initializer_list<int32_t> forwarded);

// [build thread] When the link between the halves is intact (the pair breaks no loop): the sources
// of the in-half's first input are wired straight to the destinations of the out-half's plug 1,
// destinations of its plug 2 fall back to "0", and both halves leave their voice and engine and
// are destroyed: at once, or with the engine's other pairs while it resolves them all
// (WbAudioMaster::PendingRemoval). False, with nothing changed, for a pair that breaks a loop.
bool RemoveFeedbackPair(ug_base* inHalf, ug_base* outHalf, int32_t linkIndex);

// [build thread] After the voice copies are made: `copy`, the copy of `prototype`, and the copy of
// the prototype's partner become partners, as their originals are.
template <class Half, class Partner> void LinkCopiedPartners(Half* copy, ug_base* prototype, CloneMap& cloneMap)
{
    auto* original = dynamic_cast<Half*>(prototype);
    if (!original || !original->partner)
        return;
    const auto found = cloneMap.find(original->partner);
    if (found == cloneMap.end())
        return;
    if (auto* other = dynamic_cast<Partner*>(found->second))
    {
        copy->partner = other;
        other->partner = copy;
    }
}
