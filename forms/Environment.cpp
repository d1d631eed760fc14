/*
 * Manages the environment's counted dialog host and its float states looked up by name, so
 * references bound to one name share one state.
 */
#include "forms/Environment.h"

#include "interfaces/GmpiGuiApi.h"

namespace gmpi_forms
{
Environment::~Environment()
{
    setDialogHost(nullptr);
}

void Environment::setDialogHost(gmpi::api::IDialogHost* host)
{
    // The new host is referenced before the old one is released, so setting the same host again
    // cannot destroy it in between.
    if (host)
        host->addRef();
    if (dialogHost)
        dialogHost->release();
    dialogHost = host;
}

State<float>* findNamedFloat(Environment& environment, const std::string& name)
{
    auto it = environment.namedStates.find(name);
    if (it == environment.namedStates.end())
        return nullptr;
    // Gives null when the name holds another type.
    return dynamic_cast<State<float>*>(it->second.get());
}

void bindNamedState(Environment& environment, StateRef<float>& ref, const std::string& name)
{
    auto it = environment.namedStates.find(name);
    State<float>* state = nullptr;
    if (it == environment.namedStates.end())
    {
        auto made = std::make_unique<State<float>>(0.0f);
        state = made.get();
        environment.namedStates.emplace(name, std::move(made));
    }
    else
    {
        state = dynamic_cast<State<float>*>(it->second.get());
    }
    ref.attach(state);
}
} // namespace gmpi_forms
