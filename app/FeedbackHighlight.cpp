// The loop the engine or the editor found, highlighted along its wires and
// remembered, so that the next run can clear it again.

#include "app/CWirebenchAppBase.h"
#include "document/CUG.h"
#include "document/CWirebenchDocBase.h"

#include <algorithm>

namespace
{
CUG* findModule(CWirebenchDocBase* document, int32_t handle)
{
    return document ? dynamic_cast<CUG*>(document->GetHandles().Find(handle)) : nullptr;
}
} // namespace

bool CWirebenchAppBase::HighlightModulePath(int flagValue, const std::vector<int32_t>* moduleHandles)
{
    CWirebenchDocBase* document = GetCurrentDocument();
    // A copy: the walk may be over the remembered path itself.
    const std::vector<int32_t> walk = moduleHandles ? *moduleHandles : highlightedPath;
    bool any = false;
    for (std::size_t i = 0; i + 1 < walk.size(); ++i)
    {
        CUG* earlier = findModule(document, walk[i]);
        CUG* later = findModule(document, walk[i + 1]);
        if (earlier && later)
            any = earlier->HighlightConnectionsTo(later, flagValue) || any;
    }
    if (moduleHandles)
        highlightedPath.insert(highlightedPath.end(), moduleHandles->begin(), moduleHandles->end());
    std::erase_if(highlightedPath,
                  [document](int32_t handle)
                  {
                      CUG* module = findModule(document, handle);
                      return !module || module->GetHighlightFlags() == 0;
                  });
    return any;
}

bool CWirebenchAppBase::HighlightLoop(const std::vector<int32_t>& moduleHandles, int flagValue)
{
    CWirebenchDocBase* document = GetCurrentDocument();
    std::vector<int32_t> loop;
    for (int32_t handle : moduleHandles)
    {
        if (findModule(document, handle))
            loop.push_back(handle);
    }
    if (!loop.empty())
        loop.push_back(loop.front());
    const bool highlighted = HighlightModulePath(flagValue, &loop);
    if (highlighted && !highlightedPath.empty())
    {
        if (CUG* last = findModule(document, highlightedPath.back()))
            last->ShowInStructureView();
    }
    return highlighted;
}

void CWirebenchAppBase::ShowFeedbackPath(const std::vector<int32_t>& moduleHandles)
{
    // Only the highlighted path is shown; no message goes with it.
    HighlightLoop(moduleHandles, 2);
}
