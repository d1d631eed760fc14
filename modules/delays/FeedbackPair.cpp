/*
 * Joins two modules into a feedback-delay pair while the graph is built, and dissolves the pair
 * again where its link has survived. Joining adds the out-half to the in-half's container first,
 * then wires the link and redirects later wires. Removing reconnects the outer modules around the
 * pair before both halves are cut off and handed to a GraphRemoval.
 */
#include "modules/delays/FeedbackPair.h"

#include "engine/GraphRemoval.h"
#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"

#include <vector>

void JoinFeedbackPair(ug_base* inHalf, ug_base* outHalf, int32_t linkIndex, std::initializer_list<int32_t> forwarded)
{
    outHalf->moduleType = inHalf->moduleType;
    inHalf->parentContainer->AddUG(outHalf);
    outHalf->SetupDynamic();

    UPlug* link = inHalf->GetPlug(linkIndex);
    UPlug* linkIn = outHalf->GetPlug(0);
    if (link && linkIn)
        inHalf->Connect(link, linkIn);
    for (int32_t index : forwarded)
        if (UPlug* own = inHalf->GetPlug(index))
            own->forwardPlug = outHalf->GetPlug(index);

    if (WbAudioMaster* top = inHalf->GetTopAudioMaster())
        top->RegisterFeedbackDelay(inHalf);
}

bool RemoveFeedbackPair(ug_base* inHalf, ug_base* outHalf, int32_t linkIndex)
{
    UPlug* link = inHalf->GetPlug(linkIndex);
    // Checked before anything is touched, so a false result leaves the graph as it was.
    if (!outHalf || !link || link->connections.empty())
        return false;

    // While the engine resolves all its pairs, they are taken out together when it is done.
    WbAudioMaster* top = inHalf->GetTopAudioMaster();
    GraphRemoval alone;
    GraphRemoval* pending = top ? top->PendingRemoval() : nullptr;
    GraphRemoval& removal = pending ? *pending : alone;

    UPlug* input = inHalf->GetPlug(0);
    // A copy, because the wires into this input are cut next while the sources are still needed
    // for each destination. Two sources and three destinations become six direct wires.
    const std::vector<UPlug*> sources = input->connections;
    removal.CutWiresInto(input);

    if (UPlug* out = outHalf->GetPlug(1))
    {
        for (UPlug* destination : removal.Wires(out))
        {
            out->Disconnect(destination);
            for (UPlug* source : sources)
                source->owner->Connect(source, destination);
            // Nothing fed the in-half: the destination takes its own default instead.
            if (destination->connections.empty())
                destination->owner->ApplyPinDefaults();
        }
    }
    if (UPlug* out = outHalf->GetPlug(2))
    {
        for (UPlug* destination : removal.Wires(out))
        {
            out->Disconnect(destination);
            if (destination->connections.empty())
                destination->SetDefault("0");
        }
    }

    // Runs only after the new wires are made, since DisconnectAll takes every remaining wire off
    // both halves.
    for (ug_base* half : {inHalf, outHalf})
    {
        if (half->audioMaster)
            half->audioMaster->UnregisterHandle(half->handle);
        for (UPlug* plug : half->plugs)
            plug->DisconnectAll();
        removal.Retire(half, top ? half->GetPlug(1) : nullptr);
    }
    // A removal shared with the engine's other pairs is left open here; only the local one is
    // finished.
    if (!pending)
        alone.Finish(top);
    return true;
}
