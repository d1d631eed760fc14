#pragma once
// Stops walks that follow wires through container I/O pins from entering the
// same pin twice: two pass-through containers wired into each other form a
// closed loop, and that is an ordinary edit. Main thread only.

#include <set>
#include <utility>

class PinWalkGuard
{
public:
    enum Kind
    {
        upstream,
        downstream,
        enumList,
        fileExtension,
        highlight,
        guiTest,
        findDirection,
    };

    PinWalkGuard(const void* pin, Kind kind) : key_(pin, kind), entered_(active().insert(key_).second) {}
    ~PinWalkGuard()
    {
        if (entered_)
            active().erase(key_);
    }
    PinWalkGuard(const PinWalkGuard&) = delete;
    PinWalkGuard& operator=(const PinWalkGuard&) = delete;

    // False when this pin is already being walked for this purpose.
    bool entered() const { return entered_; }

private:
    static std::set<std::pair<const void*, int>>& active()
    {
        static std::set<std::pair<const void*, int>> pins;
        return pins;
    }

    std::pair<const void*, int> key_;
    bool entered_;
};
