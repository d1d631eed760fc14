// The render verbs. The engine that renders offline is not part of this
// edition yet: both verbs answer that they are not available.

#include "cli/VerbExecutor.h"
#include "cli/Verbs.h"

bool verbRenderAudio(const VerbCall& call)
{
    return call.notAvailable();
}

bool verbAutorender(const VerbCall& call)
{
    return call.notAvailable();
}
