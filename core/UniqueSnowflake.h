#pragma once
// Base of every document object that other code names by number: modules,
// containers, wires and editor-side patch parameters. Pointers never leave the
// document side; commands, messages, undo steps and views carry the handle.

#include <cstdint>

class UniqueSnowflake
{
public:
    // -1 until registered, -2 after HandleRegistry::Unregister.
    static constexpr int32_t unregisteredHandle = -1;
    static constexpr int32_t removedHandle = -2;

    UniqueSnowflake() = default;
    virtual ~UniqueSnowflake() = default;

    int32_t GetHandle() const { return handle_; }
    // Writes the number only; the registry is not told.
    void SetHandle(int32_t handle) { handle_ = handle; }

private:
    int32_t handle_ = unregisteredHandle;
};
