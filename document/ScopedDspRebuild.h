#pragma once
// Held while the document's structure changes: the engine is rebuilt from the
// document at the application's next timer tick.

#include "document/ApplicationBase.h"

class ScopedDspRebuild
{
public:
    explicit ScopedDspRebuild(ApplicationBase* application)
    {
        if (application)
            application->RequestDspRebuild();
    }
    ScopedDspRebuild(const ScopedDspRebuild&) = delete;
    ScopedDspRebuild& operator=(const ScopedDspRebuild&) = delete;
};
