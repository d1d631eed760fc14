#pragma once
// The drawing factory a headless host hands its views: the older drawing
// interface's ids give the adapter over the newer factory (so older GUIs draw
// through the same native factory as newer ones), anything else goes to the
// universal factory. Not counted; lives on the screenshot's frame. Main thread only.

#include "drawing/UniversalFactory.h"
#include "drawing/legacy/GmpiToSDK3Factory.h"

namespace wb_cl
{
class ScreenshotUniversalFactory final : public gmpi::api::IUnknown
{
public:
    // Neither is owned; the drawing factory is the universal factory's newer interface.
    ScreenshotUniversalFactory(UniversalFactory* universal, gmpi::drawing::api::IFactory* drawingFactory)
        : universal_(universal), legacy_(drawingFactory)
    {
    }

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    wb::GmpiToSDK3Factory& legacyFactory() { return legacy_; }

private:
    UniversalFactory* universal_;
    wb::GmpiToSDK3Factory legacy_;
};
} // namespace wb_cl
