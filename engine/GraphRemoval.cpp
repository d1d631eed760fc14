/*
 * Takes modules out of a graph in two phases. CutWiresInto and Retire mostly just record, and
 * Finish then filters each affected list once and deletes the modules. The sets answer membership
 * tests, while the vectors beside them give Finish something to walk.
 */
#include "engine/GraphRemoval.h"

#include "engine/UPlug.h"
#include "engine/Voice.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"

#include <vector>

void GraphRemoval::CutWiresInto(UPlug* input)
{
    // A source that feeds three cut inputs is listed once, so Finish filters its wires in one pass
    // instead of three.
    for (UPlug* source : input->connections)
        if (cutSourceSet_.insert(source))
            cutSources_.push_back(source);
    input->connections.clear();
    cutInputs_.insert(input);
}

std::vector<UPlug*> GraphRemoval::Wires(const UPlug* output) const
{
    std::vector<UPlug*> wires;
    wires.reserve(output->connections.size());
    for (UPlug* to : output->connections)
        if (!cutInputs_.contains(to))
            wires.push_back(to);
    return wires;
}

void GraphRemoval::Retire(ug_base* module, UPlug* audioOutput)
{
    // A repeated call stops here, which keeps Finish from deleting the module twice.
    if (!retiredSet_.insert(module))
        return;
    retired_.push_back(module);
    if (ug_container* container = module->parentContainer)
        if (containerSet_.insert(container))
            containers_.push_back(container);
    if (audioOutput)
        droppedOutputs_.insert(audioOutput);
}

void GraphRemoval::Finish(WbAudioMaster* master)
{
    // A cut input is wired to nothing any more, so every entry naming one is a cut wire.
    for (UPlug* source : cutSources_)
        source->connections.erase_if([this](const UPlug* to) { return cutInputs_.contains(to); });
    for (ug_container* container : containers_)
        for (int32_t v = 0; v < container->VoiceCount(); ++v)
            std::erase_if((*container)[v]->modules, [this](const ug_base* m) { return retiredSet_.contains(m); });
    if (master)
        std::erase_if(master->audioOutputs, [this](const UPlug* p) { return droppedOutputs_.contains(p); });
    // Deletion comes last because the cut sources walked above may be plugs of retired modules.
    for (ug_base* module : retired_)
        delete module;

    // Forgetting the now dangling pointers lets the same object record another removal.
    cutInputs_.clear();
    cutSources_.clear();
    cutSourceSet_.clear();
    retired_.clear();
    retiredSet_.clear();
    containers_.clear();
    containerSet_.clear();
    droppedOutputs_.clear();
}
