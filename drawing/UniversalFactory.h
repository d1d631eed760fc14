#pragma once
// The one object that holds both drawing factories, the newer one and the
// older interface's, over the same fonts, and answers for either interface.
// Not counted: made by createUniversalFactory and freed by
// destroyUniversalFactory, after every object either factory made is gone.
// Main thread only.

#include "drawing/Factory.h"
#include "drawing/LegacyBackEnd.h"

class UniversalFactory final : public gmpi::api::IUnknown
{
public:
    explicit UniversalFactory(const std::filesystem::path& fontFolder = gmpi::directx::defaultFontFolder)
        : newer_(fontFolder), older_(&newer_)
    {
    }

    // The older factory ids: the older factory; anything else: the newer one.
    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    gmpi::directx::Factory& newer() { return newer_; }
    wb::directx::Factory_base& older() { return older_; }
    // Empty when the fonts loaded.
    const std::string& startupError() const { return newer_.startupError(); }

private:
    gmpi::directx::Factory newer_;
    wb::directx::Factory_base older_;
};

UniversalFactory* createUniversalFactory();
void destroyUniversalFactory(UniversalFactory* factory);

// Drawing objects need no per-thread set-up here; 0.
int32_t initComApartment();
