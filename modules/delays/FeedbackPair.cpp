#include "modules/delays/FeedbackPair.h"

#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/Voice.h"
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
    if (!outHalf || !link || link->connections.empty())
        return false;

    UPlug* input = inHalf->GetPlug(0);
    const std::vector<UPlug*> sources = input->connections;
    for (UPlug* source : sources)
        source->Disconnect(input);

    if (UPlug* out = outHalf->GetPlug(1))
    {
        const std::vector<UPlug*> destinations = out->connections;
        for (UPlug* destination : destinations)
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
        const std::vector<UPlug*> destinations = out->connections;
        for (UPlug* destination : destinations)
        {
            out->Disconnect(destination);
            if (destination->connections.empty())
                destination->SetDefault("0");
        }
    }

    WbAudioMaster* top = inHalf->GetTopAudioMaster();
    for (ug_base* half : {inHalf, outHalf})
    {
        // Out of every voice of the container, whichever holds it.
        if (ug_container* container = half->parentContainer)
            for (int32_t v = 0; v < container->VoiceCount(); ++v)
                (*container)[v]->RemoveModule(half);
        if (half->audioMaster)
            half->audioMaster->UnregisterHandle(half->handle);
        if (top)
            if (UPlug* out = half->GetPlug(1))
                top->UnregisterAudioOutput(out);
        for (UPlug* plug : half->plugs)
            plug->DisconnectAll();
    }
    delete outHalf;
    delete inHalf;
    return true;
}
