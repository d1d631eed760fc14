#pragma once
// The form's named states, shared by views built at different times.

#include "core/FormsState.h"

#include <map>
#include <memory>
#include <string>

namespace gmpi::api
{
class IUnknown;
}

namespace gmpi_forms
{
class Environment
{
public:
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment();

    std::map<std::string, std::unique_ptr<thing>> namedStates;
    // The host's dialog service; one counted reference, null without one.
    // Kept as the plain interface until the dialog host's own interface exists here.
    gmpi::api::IUnknown* dialogHost = nullptr;

    void setDialogHost(gmpi::api::IUnknown* host);
};

// Attaches ref to the float state of that name, made at 0 when missing; a name
// that holds another type leaves the reference unattached.
void bindNamedState(Environment& environment, StateRef<float>& ref, const std::string& name);
// The float state of that name, or null.
State<float>* findNamedFloat(Environment& environment, const std::string& name);
} // namespace gmpi_forms
