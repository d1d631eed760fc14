#pragma once
// The completion object of a popup menu: counted (1 when made, the last
// release deletes it); a choice (result 0) runs its function with the chosen
// item's id, any other ending does nothing. Main thread only.

#include "sdk/GmpiGuiApi.h"

#include <functional>
#include <utility>

namespace gmpi::sdk
{
class PopupMenuCallback final : public gmpi::api::IPopupMenuCallback
{
public:
    explicit PopupMenuCallback(std::function<void(int32_t)> onChosen) : onChosen_(std::move(onChosen)) {}

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override
    {
        if (!returnInterface)
            return gmpi::result::fail;
        *returnInterface = nullptr;
        if (!iid || (!(*iid == gmpi::api::IPopupMenuCallback_iid) && !(*iid == gmpi::api::IUnknown_iid)))
            return gmpi::result::notSupported;
        *returnInterface = static_cast<gmpi::api::IPopupMenuCallback*>(this);
        addRef();
        return gmpi::result::ok;
    }
    int32_t addRef() override { return ++refCount_; }
    int32_t release() override
    {
        const int32_t count = --refCount_;
        if (count == 0)
            delete this;
        return count;
    }
    void onComplete(int32_t result, int32_t selectedId) override
    {
        if (result == 0 && onChosen_)
            onChosen_(selectedId);
    }

private:
    ~PopupMenuCallback() = default;

    std::function<void(int32_t)> onChosen_;
    int32_t refCount_ = 1;
};
} // namespace gmpi::sdk
