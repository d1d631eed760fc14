#include "modules/delays/ug_feedback_delay_base.h"

#include "engine/EngineModuleRegistration.h"

template class ug_feedback_delay_base<DT_MIDI, 0>;
template class ug_feedback_delay_base<DT_FLOAT, 0>;
template class ug_feedback_delay_base<DT_INT, 0>;
template class ug_feedback_delay_base<DT_TEXT, 0>;
template class ug_feedback_delay_base<DT_DOUBLE, 0>;
template class ug_feedback_delay_base<DT_BOOL, 0>;
template class ug_feedback_delay_base<DT_INT64, 0>;
template class ug_feedback_delay_base<DT_BLOB, 0>;

namespace
{
template <int Datatype> RegisterOutcome registerFeedbackDelay(const wchar_t* id, const wchar_t* name)
{
    return registerModuleNamed(id, name, L"Special/Feedback", &ug_feedback_delay_base<Datatype, 0>::CreateInstance,
                               0x20100);
}

[[maybe_unused]] const RegisterOutcome midiRegistered =
    registerFeedbackDelay<DT_MIDI>(L"Feedback Delay - MIDI", L"Feedback - MIDI");
[[maybe_unused]] const RegisterOutcome floatRegistered =
    registerFeedbackDelay<DT_FLOAT>(L"WB Feedback Delay - Float", L"Feedback - Float");
[[maybe_unused]] const RegisterOutcome intRegistered =
    registerFeedbackDelay<DT_INT>(L"WB Feedback Delay - Int", L"Feedback - Int");
[[maybe_unused]] const RegisterOutcome textRegistered =
    registerFeedbackDelay<DT_TEXT>(L"WB Feedback Delay - Text", L"Feedback - Text");
[[maybe_unused]] const RegisterOutcome doubleRegistered =
    registerFeedbackDelay<DT_DOUBLE>(L"WB Feedback Delay - Double", L"Feedback - Double");
[[maybe_unused]] const RegisterOutcome boolRegistered =
    registerFeedbackDelay<DT_BOOL>(L"WB Feedback Delay - Bool", L"Feedback - Bool");
[[maybe_unused]] const RegisterOutcome int64Registered =
    registerFeedbackDelay<DT_INT64>(L"WB Feedback Delay - Int64", L"Feedback - Int64");
[[maybe_unused]] const RegisterOutcome blobRegistered =
    registerFeedbackDelay<DT_BLOB>(L"WB Feedback Delay - Blob", L"Feedback - Blob");
} // namespace
