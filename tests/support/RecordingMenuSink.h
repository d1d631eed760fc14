#pragma once
// A context-item sink that records what is added to a menu, as a popup menu
// keeps it: each entry's text, id, flags and callback (one reference held
// while the sink lives). Choosing an entry completes its callback as a menu
// does, with result 0 and the id.

#include "interfaces/GmpiGuiApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wbtest
{
class RecordingMenuSink final : public gmpi::api::IContextItemSink
{
public:
    struct Item
    {
        std::string text;
        int32_t id = 0;
        int32_t flags = 0;
        gmpi::api::IUnknown* callback = nullptr;
    };

    RecordingMenuSink() = default;
    RecordingMenuSink(const RecordingMenuSink&) = delete;
    RecordingMenuSink& operator=(const RecordingMenuSink&) = delete;
    ~RecordingMenuSink()
    {
        for (auto& item : items)
            if (item.callback)
                item.callback->release();
    }

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override
    {
        *returnInterface = nullptr;
        if (*iid == gmpi::api::IContextItemSink_iid || *iid == gmpi::api::IUnknown_iid)
        {
            *returnInterface = static_cast<gmpi::api::IContextItemSink*>(this);
            return 0;
        }
        return -2;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t addItem(const char* text, int32_t id, int32_t flags, gmpi::api::IUnknown* callback) override
    {
        if (callback)
            callback->addRef();
        items.push_back({text ? text : "", id, flags, callback});
        return 0;
    }

    // Completes the callback of the item with that id, as a menu does when the item is chosen.
    static void complete(const Item& item, int32_t id)
    {
        ASSERT_NE(item.callback, nullptr) << item.text;
        gmpi::api::IPopupMenuCallback* completion = nullptr;
        ASSERT_EQ(
            item.callback->queryInterface(&gmpi::api::IPopupMenuCallback_iid, reinterpret_cast<void**>(&completion)),
            0);
        completion->onComplete(0, id);
        completion->release();
    }

    std::vector<Item> items;
};
} // namespace wbtest
