#pragma once
// A GUI pin holding a byte block: equal when the same size and bytes arrive. For GUI classes built
// into the program (it uses the program's own blob value).

#include "interfaces/MpBlob.h"
#include "sdk/MpGuiPin.h"

template <> struct GuiPinValue<MpBlob>
{
    static constexpr int32_t datatype = 10;
    static int32_t size(const MpBlob& value) { return static_cast<int32_t>(value.getSize()); }
    static const void* bytes(const MpBlob& value) { return value.getData(); }
    static bool read(MpBlob& value, int32_t size, const void* data)
    {
        const MpBlob incoming(size, data);
        if (incoming == value)
            return false;
        value = incoming;
        return true;
    }
};

// An empty list after a full one is a change too, so a blob pin takes a size of 0.
template <> inline bool MpGuiPin<MpBlob>::setValueRaw(int32_t, int32_t size, const void* data)
{
    if (size < 0 || (size > 0 && !data))
        return false;
    return GuiPinValue<MpBlob>::read(value_, size, data);
}
