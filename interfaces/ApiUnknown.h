#pragma once
// The reference-counted base of the newer plug-in API (gmpi::api), shared by its
// drawing and GUI interfaces: the interface query takes the id by pointer.

#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi::api
{
using Guid = gmpi::MpGuid;

class IUnknown
{
public:
    virtual int32_t queryInterface(const Guid* iid, void** returnInterface) = 0; // [any thread]
    virtual int32_t addRef() = 0;                                                // [any thread]
    virtual int32_t release() = 0;                                               // [any thread]

protected:
    ~IUnknown() = default; // released, never deleted through this interface
};

// The id of IUnknown is that of the older plug-in interfaces' base.
inline constexpr Guid IUnknown_iid = gmpi::iid::IMpUnknown;
} // namespace gmpi::api
