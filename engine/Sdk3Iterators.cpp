/*
 * Lets a plug-in walk a module's pins or its clones through reference-counted interfaces. The pin
 * iterator keeps an index that first and next move and the getPin calls read. The clone iterator
 * keeps a place in the nextClone list, and its next both returns an item and steps on. Both hold
 * bare pointers to the modules, which therefore must outlive them.
 */
#include "engine/Sdk3Iterators.h"

#include "engine/UPlug.h"
#include "engine/ug_plugin3.h"

int32_t MpPinIterator::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi::iid::IMpPinIterator || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<gmpi::IMpPinIterator*>(this);
        // The pointer handed out carries its own reference, which the caller has to release.
        addRef();
        return gmpi::result::ok;
    }
    *returnInterface = nullptr;
    return gmpi::result::notSupported;
}

int32_t MpPinIterator::getCount(int32_t* count)
{
    if (!count)
        return gmpi::result::fail;
    *count = static_cast<int32_t>(module_->plugs.size());
    return gmpi::result::ok;
}

int32_t MpPinIterator::first()
{
    current_ = 0;
    return module_->plugs.empty() ? gmpi::result::fail : gmpi::result::ok;
}

int32_t MpPinIterator::next()
{
    // The index moves even when it leaves the last plug: with three plugs the third call makes it
    // 3 and fails. Only first() brings it back.
    ++current_;
    return current_ < static_cast<int32_t>(module_->plugs.size()) ? gmpi::result::ok : gmpi::result::fail;
}

int32_t MpPinIterator::getPinId(int32_t* id)
{
    UPlug* plug = module_->GetPlug(current_);
    if (!plug || !id)
        return gmpi::result::fail;
    *id = plug->index;
    return gmpi::result::ok;
}

int32_t MpPinIterator::getPinDirection(int32_t* direction)
{
    UPlug* plug = module_->GetPlug(current_);
    if (!plug || !direction)
        return gmpi::result::fail;
    *direction = plug->direction;
    return gmpi::result::ok;
}

int32_t MpPinIterator::getPinDatatype(int32_t* datatype)
{
    UPlug* plug = module_->GetPlug(current_);
    if (!plug || !datatype)
        return gmpi::result::fail;
    *datatype = plug->datatype;
    return gmpi::result::ok;
}

int32_t Sdk3CloneIterator::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi::iid::IMpCloneIterator || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<gmpi::IMpCloneIterator*>(this);
        addRef();
        return gmpi::result::ok;
    }
    *returnInterface = nullptr;
    return gmpi::result::notSupported;
}

int32_t Sdk3CloneIterator::first()
{
    // Until this has run current_ is null, so next() fails at once.
    current_ = head_;
    return gmpi::result::ok;
}

int32_t Sdk3CloneIterator::next(gmpi::IMpUnknown** plugin)
{
    if (!plugin)
        return gmpi::result::fail;
    *plugin = nullptr;
    if (!current_)
        return gmpi::result::fail;
    // A clone that is not a ug_plugin3Base yields ok with a null plugin, so a null pointer alone
    // does not mean the end of the list.
    if (auto* host = dynamic_cast<ug_plugin3Base*>(current_))
        *plugin = host->GetPlugin();
    current_ = current_->nextClone;
    return gmpi::result::ok;
}
