#pragma once
// Thrown while the graph is built when a feedback loop (or a polyphonic source downstream of the
// voice search) is found. Each entry is one wire of the path.

#include <cstdint>
#include <list>
#include <string>

class UPlug;
class ug_base;

struct FeedbackTraceEntry
{
    const ug_base* firstModule = nullptr;
    const ug_base* secondModule = nullptr;
    int32_t firstHandle = -1;
    int32_t firstPlugIndex = -1;
    std::wstring firstName;
    int32_t secondHandle = -1;
    int32_t secondPlugIndex = -1;
    std::wstring secondName;
};

class FeedbackTrace
{
public:
    static constexpr int32_t kindLoop = 1;
    static constexpr int32_t kindPolyphonicSource = 3;

    explicit FeedbackTrace(int32_t traceKind = kindLoop) : kind(traceKind) {}
    // Appends the wire (first -> second); plugs of an oversampler stand for the plug inside it.
    void AddLine(UPlug* first, UPlug* second);

    std::list<FeedbackTraceEntry> entries;
    int32_t kind;
};
