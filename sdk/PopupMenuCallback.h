#pragma once
// The callback a context-menu entry carries: reference counted (one reference
// at creation, the last release deletes it); when the menu completes with an
// entry chosen (result 0) it runs its function with the entry's id, and
// ignores any other ending. The presenter's menus and the module views' menus
// both use it. Main thread only.

#include "interfaces/GmpiGuiApi.h"
#include "interfaces/RefCounted.h"

#include <functional>

namespace gmpi::sdk
{
class PopupMenuCallback final : public wb::RefCounted<gmpi::api::IPopupMenuCallback>
{
public:
    // Created with one reference.
    explicit PopupMenuCallback(std::function<void(int32_t)> onChosen) : onChosen_(std::move(onChosen)) {}

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    // Result 0: the function gets the chosen id; anything else does nothing.
    void onComplete(int32_t result, int32_t selectedId) override;

private:
    ~PopupMenuCallback() = default;

    std::function<void(int32_t)> onChosen_;
};
} // namespace gmpi::sdk
