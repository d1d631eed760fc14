#pragma once
// The host's text receiver: a gmpi::IString over a narrow buffer that a plug-in
// fills. It lives on the caller's stack, so adding and releasing references
// change nothing.

#include "interfaces/IString.h"

#include <string>

namespace gmpi_sdk
{
class MpString final : public gmpi::IString
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override
    {
        if (gmpi::guidEquals(iid, gmpi::iid::IString) || gmpi::guidEquals(iid, gmpi::iid::IMpUnknown))
        {
            *returnInterface = static_cast<gmpi::IString*>(this);
            return gmpi::result::ok;
        }
        *returnInterface = nullptr;
        return gmpi::result::notSupported;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    int32_t setData(const char* data, int32_t size) override
    {
        if (data && size > 0)
            text_.assign(data, static_cast<std::size_t>(size));
        else
            text_.clear();
        return gmpi::result::ok;
    }
    int32_t getSize() override { return static_cast<int32_t>(text_.size()); }
    const char* getData() override { return text_.c_str(); }

    const std::string& str() const { return text_; }

private:
    std::string text_;
};
} // namespace gmpi_sdk
