/*
 * Keeps one shared map from type id to registration and makes objects through it. The map does not
 * own its entries, so a registration must be withdrawn before it is destroyed.
 */
#include "core/PersistanceRegistry.h"

PersistanceRegister_base::Registry& PersistanceRegister_base::GetRegistry()
{
    static Registry registry;
    return registry;
}

bool PersistanceRegister_base::Register(int32_t typeId, PersistanceRegister_base* registration)
{
    return GetRegistry().emplace(typeId, registration).second;
}

void PersistanceRegister_base::Unregister(int32_t typeId, const PersistanceRegister_base* registration)
{
    auto& registry = GetRegistry();
    // A registration that was refused its id finds the earlier holder here and must leave it in
    // place.
    const auto it = registry.find(typeId);
    if (it != registry.end() && it->second == registration)
        registry.erase(it);
}

std::unique_ptr<PersistentObject> PersistanceRegister_base::CreateObject(int32_t typeId)
{
    const auto& registry = GetRegistry();
    const auto it = registry.find(typeId);
    if (it == registry.end())
        return nullptr;
    return std::unique_ptr<PersistentObject>(it->second->Create());
}
