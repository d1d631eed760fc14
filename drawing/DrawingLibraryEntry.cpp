// The drawing library's one entry: what the program asks of the Cairo back end.

#include "drawing/CairoUniversalFactory.h"
#include "drawing/DrawingLibrary.h"
#include "drawing/TextLayout.h"

#include <pango/pango.h>

namespace
{
// The font set that font measurements and every drawing factory use, made on first use and kept
// for the process: an export measures the skin's fonts and draws a picture, and builds it once.
gmpi::directx::Factory& measuringFactory()
{
    static gmpi::directx::Factory factory;
    return factory;
}

class CairoDrawingLibrary final : public DrawingLibrary
{
public:
    UniversalFactory* createUniversalFactory() override
    {
        return new gmpi::directx::UniversalFactory(measuringFactory());
    }

    void destroyUniversalFactory(UniversalFactory* factory) override
    {
        delete static_cast<gmpi::directx::UniversalFactory*>(factory);
    }

    std::vector<std::string> fontFamilies() override { return measuringFactory().info().supportedFontFamilies; }

    bool resolveFace(const std::string& family, std::string& face) override
    {
        gmpi::directx::FontFamilyEntry* entry = measuringFactory().resolveFamily(family);
        if (!entry)
            return false;
        face = entry->familyName;
        return true;
    }

    bool measureFace(const std::string& family, int32_t weight, int32_t style, float size,
                     MeasuredFace& measured) override
    {
        auto& factory = measuringFactory();
        gmpi::directx::FontFamilyEntry* entry = factory.resolveFamily(family);
        if (!entry)
            return false;
        measured.face = entry->familyName;
        PangoFontDescription* font = factory.makeFontDescription(*entry, weight, style, 5, size);
        gmpi::directx::TextLayoutParams params;
        params.font = font;
        const gmpi::directx::TextLayout eight(factory.info().pangoContext, "8", nullptr, params);
        const gmpi::directx::TextLayout em(factory.info().pangoContext, "M", nullptr, params);
        pango_font_description_free(font);
        measured.width8 = eight.width();
        measured.height8 = eight.height();
        measured.widthM = em.width();
        measured.heightM = em.height();
        return true;
    }
};
} // namespace

extern "C" __attribute__((visibility("default"))) DrawingLibrary* wbDrawingLibrary()
{
    static CairoDrawingLibrary library;
    return &library;
}
