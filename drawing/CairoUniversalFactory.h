#pragma once
// The back end's universal factory: a gmpi::directx::Factory and the older
// interface's factory over it, sharing its font tables.

#include "drawing/Factory.h"
#include "drawing/LegacyBackEnd.h"
#include "drawing/UniversalFactory.h"

namespace gmpi::directx
{
class UniversalFactory final : public ::UniversalFactory
{
public:
    explicit UniversalFactory(const std::filesystem::path& fontFolder = defaultFontFolder)
        : newer_(fontFolder), older_(&newer_)
    {
    }
    // Over the font set of `fontsOf`, which outlives this one.
    explicit UniversalFactory(Factory& fontsOf) : newer_(fontsOf), older_(&newer_) {}

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    const std::string& startupError() const override { return newer_.startupError(); }

    Factory& newer() { return newer_; }
    wb::directx::Factory_base& older() { return older_; }

private:
    Factory newer_;
    wb::directx::Factory_base older_;
};
} // namespace gmpi::directx
