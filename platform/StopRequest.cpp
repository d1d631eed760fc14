#include "platform/StopRequest.h"

#include "platform/ProcessSignals.h"

#include <atomic>
#include <csignal>
#include <cstdint>

namespace wb::platform
{
namespace
{
// One word, so that a signal handler and a thread putting files in place decide in one
// compare-and-swap which came first: lock-free, so a signal handler may update it.
constexpr uint32_t stopSignalBits = 0x7f; // the signal that asked the stop
constexpr uint32_t stopAsked = 0x80;
constexpr uint32_t heldSignalShift = 8; // a signal that ends the program once the files are in place
constexpr uint32_t heldSignalBits = 0x7f << heldSignalShift;
constexpr uint32_t renderUnderway = 1u << 15; // SIGINT and SIGTERM ask a stop
constexpr uint32_t replacerUnit = 1u << 16;   // the groups of files being put in place now
constexpr uint32_t replacerBits = 0xffu << 16;
constexpr uint32_t replacedSinceClear = 1u << 24;
constexpr uint32_t ending = 1u << 25; // a handler is ending the program

std::atomic<uint32_t> word{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

uint32_t signalBits(int signal)
{
    return static_cast<uint32_t>(signal > 0 ? signal : 0) & stopSignalBits;
}
} // namespace

void requestStop(int signal) noexcept
{
    uint32_t current = word.load();
    while ((current & stopAsked) == 0 && !word.compare_exchange_weak(current, current | stopAsked | signalBits(signal)))
    {
    }
}

bool stopRequested() noexcept
{
    return (word.load() & stopAsked) != 0;
}

int stopSignal() noexcept
{
    return static_cast<int>(word.load() & stopSignalBits);
}

void clearStopRequest() noexcept
{
    word.fetch_and(~(stopAsked | stopSignalBits | replacedSinceClear));
}

void setRenderUnderway(bool underway) noexcept
{
    if (underway)
        word.fetch_or(renderUnderway);
    else
        word.fetch_and(~renderUnderway);
}

bool beginReplacing() noexcept
{
    uint32_t current = word.load();
    do
    {
        if ((current & (stopAsked | ending)) != 0)
            return false;
    } while (!word.compare_exchange_weak(current, current + replacerUnit));
    return true;
}

void endReplacing(bool replaced) noexcept
{
    uint32_t current = word.load();
    uint32_t next = 0;
    int endBy = 0;
    do
    {
        next = current - replacerUnit;
        if (replaced)
            next |= replacedSinceClear;
        endBy = 0;
        if ((next & replacerBits) == 0 && (next & heldSignalBits) != 0)
        {
            endBy = static_cast<int>((next & heldSignalBits) >> heldSignalShift);
            next = (next & ~heldSignalBits) | ending;
        }
    } while (!word.compare_exchange_weak(current, next));
    if (endBy != 0)
        endProcessBySignal(endBy);
}

bool filesReplaced() noexcept
{
    return (word.load() & replacedSinceClear) != 0;
}

bool programEnding() noexcept
{
    return (word.load() & ending) != 0;
}

SignalVerdict takeEndingSignal(int signal) noexcept
{
    const bool stopKind = signal == SIGINT || signal == SIGTERM;
    uint32_t current = word.load();
    for (;;)
    {
        uint32_t next = current;
        SignalVerdict verdict = SignalVerdict::handled;
        if (stopKind && (current & renderUnderway) != 0 && (current & (stopAsked | ending)) == 0)
            next = current | stopAsked | signalBits(signal);
        else if ((current & replacerBits) != 0)
        {
            if ((current & heldSignalBits) != 0)
                return SignalVerdict::handled; // one is held already and ends the program
            next = current | (signalBits(signal) << heldSignalShift);
        }
        else if ((current & ending) != 0)
            return SignalVerdict::end;
        else
        {
            next = current | ending;
            verdict = SignalVerdict::end;
        }
        if (word.compare_exchange_weak(current, next))
            return verdict;
    }
}
} // namespace wb::platform
