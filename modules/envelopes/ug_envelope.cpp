#include "modules/envelopes/ug_envelope.h"

ug_envelope_base::ug_envelope_base()
{
    // Silent until the segments are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

ug_envelope::ug_envelope()
{
    ignoreProgramChange = true;
}
