#pragma once
// Modules taken out of a built graph together. Taking one out walks the lists that hold it: its
// voices, the master's audio outputs and the wire list of each source feeding it, which may be as
// long as the graph is large. A removal instead records what it takes out and clears every list in
// one pass at Finish, leaving each list as taking the modules out one by one would have left it.

#include "engine/PointerSet.h"

#include <vector>

class UPlug;
class WbAudioMaster;
class ug_base;
class ug_container;

class GraphRemoval
{
public:
    GraphRemoval() = default;
    GraphRemoval(const GraphRemoval&) = delete;
    GraphRemoval& operator=(const GraphRemoval&) = delete;

    // [build thread] Cuts every wire into `input`, which is to be removed with its module. The input
    // forgets its sources now; the sources forget the input at Finish, and until then Wires leaves
    // the input out.
    void CutWiresInto(UPlug* input);
    // [build thread] The plugs the output is wired to, without cut inputs.
    std::vector<UPlug*> Wires(const UPlug* output) const;
    // [build thread] The module leaves its voices and is deleted at Finish; `audioOutput`, when not
    // null, leaves the master's audio outputs. The caller has cut the module's wires.
    void Retire(ug_base* module, UPlug* audioOutput);
    // [build thread] Takes out what was recorded; `master` (may be null) holds the audio outputs.
    void Finish(WbAudioMaster* master);

private:
    PointerSet cutInputs_;
    std::vector<UPlug*> cutSources_; // each once
    PointerSet cutSourceSet_;
    std::vector<ug_base*> retired_; // in the order retired
    PointerSet retiredSet_;
    std::vector<ug_container*> containers_; // of the retired modules, each once
    PointerSet containerSet_;
    PointerSet droppedOutputs_;
};
