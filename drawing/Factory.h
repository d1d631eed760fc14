#pragma once
// The root of the Cairo back end: makes every resource that does not belong
// to a device context, and owns the font set.
//
// Pictures are reproducible: the factory builds its own fontconfig
// configuration from six DejaVu files named one by one (Sans, Sans Bold, Sans
// Mono, Sans Mono Bold, Serif, Serif Bold) and never reads a system or user
// font configuration; text is laid out by Pango with greyscale antialiasing,
// no hinting, unrounded glyph positions and absolute sizes in DIPs.
//
// Usage: construct a gmpi::directx::Factory (check startupError()), use it as
// a gmpi::drawing::api::IFactory; it is not reference counted and must
// outlive everything it made.

#include "interfaces/DrawingApi.h"

#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _FcConfig FcConfig;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontDescription PangoFontDescription;

namespace gmpi::directx
{
inline constexpr const char* defaultFontFolder = "/usr/share/fonts/truetype/dejavu";

struct FontFamilyEntry
{
    std::string familyName;       // as the font spells it
    float bodyHeightScale = 0.0f; // 32 / (ascent + descent) at size 32; 0 until measured
    float capHeightScale = 0.0f;  // 32 / capHeight at size 32; 0 until measured
};

// The state the factory shares with the older drawing interface's factory.
struct FactoryInfo
{
    FcConfig* fontConfig = nullptr;
    PangoFontMap* fontMap = nullptr;
    PangoContext* pangoContext = nullptr; // measuring context: identity transform, the fixed options
    // Key: family name in UTF-8 with ASCII letters lower-cased.
    std::unordered_map<std::string, FontFamilyEntry> availableFonts;
    // Family names, sorted.
    std::vector<std::string> supportedFontFamilies;
    // Requested name as given -> the family it resolves to.
    std::map<std::string, std::string> fallbackFamilies;
    // Empty when the fonts were loaded; else why text cannot be made.
    std::string startupError;
};

// The newer drawing interface's factory (the older interface's is wb::directx::Factory_base).
class Factory_base : public gmpi::drawing::api::IFactory
{
public:
    explicit Factory_base(FactoryInfo* info) : info_(info) {}

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t createPathGeometry(gmpi::drawing::api::IPathGeometry** returnPathGeometry) override;
    int32_t createTextFormat(const char* fontFamilyName, int32_t fontWeight, int32_t fontStyle, int32_t fontStretch,
                             float fontSize, int32_t fontFlags,
                             gmpi::drawing::api::ITextFormat** returnTextFormat) override;
    int32_t createImage(int32_t width, int32_t height, int32_t flags,
                        gmpi::drawing::api::IBitmap** returnBitmap) override;
    int32_t loadImageU(const char* uri, gmpi::drawing::api::IBitmap** returnBitmap) override;
    int32_t createStrokeStyle(const gmpi::drawing::StrokeStyleProperties* strokeStyleProperties, const float* dashes,
                              int32_t dashesCount, gmpi::drawing::api::IStrokeStyle** returnStrokeStyle) override;
    int32_t getFontFamilyName(int32_t fontIndex, gmpi::IString* returnName) override;
    int32_t getPlatformPixelFormat(int32_t* returnPixelFormat) override;
    int32_t createRichTextFormat(const char* markdownText, float fontSize, const char* fontFamilyName,
                                 int32_t fontFlags, int32_t textAlignment, int32_t paragraphAlignment,
                                 int32_t wordWrapping, float lineSpacing, float baseline,
                                 gmpi::drawing::api::IRichTextFormat** returnRichTextFormat) override;
    int32_t createCpuRenderTarget(gmpi::drawing::SizeU size, int32_t flags,
                                  gmpi::drawing::api::IBitmapRenderTarget** returnBitmapRenderTarget,
                                  float dpi) override;

    FactoryInfo& info() { return *info_; }

    // The family entry a requested name resolves to: the name itself (ASCII
    // case ignored), else through the generic tables by class; null only when
    // the fonts did not load. "system-ui" is fontconfig's "sans-serif".
    FontFamilyEntry* resolveFamily(const std::string& requested);
    // A Pango description of the family at an absolute size in DIPs.
    PangoFontDescription* makeFontDescription(const FontFamilyEntry& entry, int32_t weight, int32_t style,
                                              int32_t stretch, float size) const;
    // The metrics of the font a description selects, in DIPs.
    gmpi::drawing::FontMetrics fontMetrics(const PangoFontDescription* font) const;
    // The height of the ink of a text: the cap height ("H") or x-height ("x")
    // of a font that does not state them.
    float inkHeight(const PangoFontDescription* font, const char* text) const;

    // The family the fixed font set answers for a name it does not have, by
    // the generic tables' class; cached per requested name.
    std::string fallbackFamily(const std::string& requested);

private:
    FactoryInfo* info_;
};

class Factory final : public Factory_base
{
public:
    explicit Factory(const std::filesystem::path& fontFolder = defaultFontFolder);
    // Over the font set of another factory, which outlives this one: building a font set reads and
    // parses every font file, the largest part of a run that draws one picture.
    explicit Factory(Factory& fontsOf);
    ~Factory();
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    // Empty when the factory started whole.
    const std::string& startupError() const { return shared_ ? shared_->startupError : ownInfo_.startupError; }

private:
    FactoryInfo ownInfo_;
    const FactoryInfo* shared_ = nullptr;
};
} // namespace gmpi::directx
