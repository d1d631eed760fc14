#pragma once
// The countdown a module with static inputs runs down before it sleeps: one internal block after
// its last change, the module stops running until an event wakes it.

#include "engine/ug_base.h"

#include <cstdint>

// [audio thread] Counts `samples` off the module's sleep countdown; once it has run out, the
// module's next span puts it to sleep.
inline void countDownToSleep(ug_base& module, int32_t samples)
{
    module.sleepCountdown -= samples;
    if (module.sleepCountdown <= 0)
        module.SetProcessRoutine(&ug_base::SleepIfIdle);
}
