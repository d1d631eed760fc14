/*
 * Steps a recursive walk through a document's objects and stops only at modules that have an SDK3
 * controller. first and next move the walk, then Settle skips ahead until Current yields such a
 * module (0) or the walk ends (-1). The iterator is its own item, so getController reads whatever
 * the walk stands on at that moment.
 */
#include "document/ControllerIterator_WB.h"

#include "document/CUG2.h"

int32_t ControllerIterator_WB::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi::iid::IMpControllerIterator || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<gmpi::IMpControllerIterator*>(this);
        addRef();
        return 0;
    }
    *returnInterface = nullptr;
    return -2;
}

CUG2* ControllerIterator_WB::Current() const
{
    // The cast gives null for an object that is not a CUG2, which Settle passes over.
    return walk_.IsDone() ? nullptr : dynamic_cast<CUG2*>(walk_.CurrentItem());
}

int32_t ControllerIterator_WB::Settle()
{
    while (!walk_.IsDone())
    {
        if (CUG2* module = Current(); module && module->GetSdk3Controller())
            return 0;
        walk_.Next();
    }
    return -1;
}

int32_t ControllerIterator_WB::first(int32_t)
{
    walk_.First();
    return Settle();
}

int32_t ControllerIterator_WB::next()
{
    if (walk_.IsDone())
        return -1;
    walk_.Next();
    return Settle();
}

int32_t ControllerIterator_WB::getItem(gmpi::IMpUnknown** item)
{
    if (!item)
        return -1;
    *item = static_cast<gmpi::IMpControllerIteratorItem*>(this);
    return walk_.IsDone() ? -1 : 0;
}

int32_t ControllerIterator_WB::getController(gmpi::IMpController** controller)
{
    if (!controller)
        return -1;
    CUG2* module = Current();
    *controller = module ? module->GetSdk3Controller() : nullptr;
    return 0;
}
