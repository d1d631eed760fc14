#pragma once
// The completion object a module hands to a file chooser of the dialog host: reference counted
// (1 at creation, the last release deletes it); when the dialog ends with a file chosen (result
// 0) it calls its function with the UTF-8 path, and ignores any other ending. Main thread only.

#include "interfaces/GmpiGuiApi.h"
#include "interfaces/RefCounted.h"

#include <functional>
#include <string>
#include <utility>

namespace gmpi::sdk
{
class FileDialogCallback final : public wb::RefCounted<gmpi::api::IFileDialogCallback>
{
public:
    explicit FileDialogCallback(std::function<void(const std::string&)> chosen) : chosen_(std::move(chosen)) {}

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override
    {
        if (iid && (*iid == gmpi::api::IFileDialogCallback_iid || *iid == gmpi::api::IUnknown_iid))
        {
            *returnInterface = static_cast<gmpi::api::IFileDialogCallback*>(this);
            addRef();
            return gmpi::result::ok;
        }
        *returnInterface = nullptr;
        return gmpi::result::notSupported;
    }
    void Finished(int32_t result, const char* path) override
    {
        if (result == 0 && path && chosen_)
            chosen_(path);
    }

private:
    ~FileDialogCallback() = default;

    std::function<void(const std::string&)> chosen_;
};
} // namespace gmpi::sdk
