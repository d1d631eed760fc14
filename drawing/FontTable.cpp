// Family resolution and font metrics of the factory.

#include "drawing/Factory.h"

#include "core/TextUtils.h"
#include "drawing/TextLayout.h"

#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace gmpi::directx
{
namespace
{
// One row of the generic-name table. The class column counts only where it equals romanClass or
// modernClass; the other values in the table select nothing in familyForClass.
struct GenericFamily
{
    const char* requested;
    const char* faceName;
    int pitchAndFamily;
};

// The generic names, compared exactly and case-sensitively.
constexpr GenericFamily genericFamilies[] = {
    {"serif", "Times New Roman", 16}, {"sans-serif", "Arial", 32},      {"cursive", "Zapf-Chancery", 64},
    {"fantasy", "Western", 80},       {"monospace", "Courier New", 48},
};

constexpr int romanClass = 16;
constexpr int modernClass = 48;

// What a font of the fixed set answers for a face name and class: serif
// faces for the roman class, the monospaced face for the modern class and
// for "Consolas", the sans face for everything else.
const char* familyForClass(const std::string& faceName, int pitchAndFamily)
{
    if (pitchAndFamily == romanClass)
        return "DejaVu Serif";
    // Lowercased here, so any spelling of the name reaches the monospaced face, while the generic
    // names must match letter for letter.
    if (pitchAndFamily == modernClass || toLower(faceName) == "consolas")
        return "DejaVu Sans Mono";
    return "DejaVu Sans";
}
} // namespace

// Picks a family of the fixed set for a name and remembers the answer. The key is the name exactly
// as asked, so two spellings that differ in case take two entries. The result is a name, not a
// proof that the family is installed; resolveFamily still has to look it up.
std::string Factory_base::fallbackFamily(const std::string& requested)
{
    const auto cached = info_->fallbackFamilies.find(requested);
    if (cached != info_->fallbackFamilies.end())
        return cached->second;
    std::string faceName = requested;
    // Zero equals neither class, so a name outside the table ends at the sans face unless it is
    // Consolas. "serif" carries 16 and gives DejaVu Serif; "cursive" carries 64 and gives DejaVu
    // Sans.
    int pitchAndFamily = 0;
    for (const auto& generic : genericFamilies)
    {
        if (requested == generic.requested)
        {
            faceName = generic.faceName;
            pitchAndFamily = generic.pitchAndFamily;
            break;
        }
    }
    const std::string family = familyForClass(faceName, pitchAndFamily);
    info_->fallbackFamilies.emplace(requested, family);
    return family;
}

// Tries the name itself, then its fallback family, then DejaVu Sans, and answers null when none is
// present. Keys are looked up in lower case, so the table must be filled that way. The pointer
// refers to an entry inside info_->availableFonts: callers must not free it or keep it past the
// entry's removal.
FontFamilyEntry* Factory_base::resolveFamily(const std::string& requested)
{
    if (!info_->startupError.empty() || info_->availableFonts.empty())
        return nullptr;
    // The system UI font is fontconfig's "sans-serif".
    const std::string name = toLower(requested) == "system-ui" ? std::string("sans-serif") : requested;
    auto& fonts = info_->availableFonts;
    auto it = fonts.find(toLower(name));
    if (it == fonts.end())
        it = fonts.find(toLower(fallbackFamily(name)));
    if (it == fonts.end())
        it = fonts.find("dejavu sans");
    return it == fonts.end() ? nullptr : &it->second;
}

// The caller owns the returned description and has to release it with pango_font_description_free.
PangoFontDescription* Factory_base::makeFontDescription(const FontFamilyEntry& entry, int32_t weight, int32_t style,
                                                        int32_t stretch, float size) const
{
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, entry.familyName.c_str());
    // Out-of-range weights are pulled in, not refused: 0 becomes 100 and 1200 becomes 1000.
    pango_font_description_set_weight(font, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
    pango_font_description_set_style(font, style == 2   ? PANGO_STYLE_ITALIC
                                           : style == 1 ? PANGO_STYLE_OBLIQUE
                                                        : PANGO_STYLE_NORMAL);
    // Stretch counts from 1 to 9 while Pango's enum starts at 0, hence the subtraction: 5 becomes
    // 4, PANGO_STRETCH_NORMAL.
    pango_font_description_set_stretch(font, static_cast<PangoStretch>(std::clamp(stretch, 1, 9) - 1));
    // Sizes are absolute DIPs, never points.
    pango_font_description_set_absolute_size(font, static_cast<double>(size) * PANGO_SCALE);
    return font;
}

// Reads the metrics from the font's OpenType tables in design units and scales them to DIPs. A
// font that cannot be loaded gives the default-constructed metrics.
gmpi::drawing::FontMetrics Factory_base::fontMetrics(const PangoFontDescription* font) const
{
    gmpi::drawing::FontMetrics metrics;
    PangoFont* loaded = pango_font_map_load_font(info_->fontMap, info_->pangoContext, font);
    if (!loaded)
        return metrics;
    hb_font_t* pangoFont = pango_font_get_hb_font(loaded);
    hb_face_t* face = pangoFont ? hb_font_get_face(pangoFont) : nullptr;
    // Zero stands for a missing face too, and keeps the division below from running on it.
    const unsigned upem = face ? hb_face_get_upem(face) : 0;
    if (upem > 0)
    {
        // A font at the face's own scale reads positions in design units.
        hb_font_t* design = hb_font_create(face);
        const auto read = [design](hb_ot_metrics_tag_t tag)
        {
            // Stays zero when the font does not state the metric, which is what sends cap height
            // and x height to the glyph measurement below.
            hb_position_t value = 0;
            hb_ot_metrics_get_position(design, tag, &value);
            return static_cast<float>(value);
        };
        // Dividing by PANGO_SCALE undoes the factor in makeFontDescription. At 12 DIPs and 2048
        // units per em, an ascender of 1900 units becomes 1900 * 12 / 2048, about 11.13 DIPs.
        const float scale =
            static_cast<float>(pango_font_description_get_size(font)) / PANGO_SCALE / static_cast<float>(upem);
        metrics.ascent = read(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER) * scale;
        // Font tables give the descender as a negative offset below the baseline; negated, -480
        // units become a positive descent.
        metrics.descent = -read(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER) * scale;
        metrics.lineGap = read(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP) * scale;
        metrics.capHeight = read(HB_OT_METRICS_TAG_CAP_HEIGHT) * scale;
        metrics.xHeight = read(HB_OT_METRICS_TAG_X_HEIGHT) * scale;
        metrics.underlinePosition = read(HB_OT_METRICS_TAG_UNDERLINE_OFFSET) * scale;
        metrics.underlineThickness = read(HB_OT_METRICS_TAG_UNDERLINE_SIZE) * scale;
        metrics.strikethroughPosition = read(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET) * scale;
        metrics.strikethroughThickness = read(HB_OT_METRICS_TAG_STRIKEOUT_SIZE) * scale;
        hb_font_destroy(design);
    }
    // The face is borrowed from the loaded font, so this release has to follow the last read.
    g_object_unref(loaded);
    // Fonts whose tables do not state them (DejaVu's among them): measured on the glyphs.
    if (metrics.capHeight <= 0.0f)
        metrics.capHeight = inkHeight(font, "H");
    if (metrics.xHeight <= 0.0f)
        metrics.xHeight = inkHeight(font, "x");
    return metrics;
}

float Factory_base::inkHeight(const PangoFontDescription* font, const char* text) const
{
    TextLayoutParams params;
    params.font = font;
    return TextLayout(info_->pangoContext, text, nullptr, params).inkHeight();
}
} // namespace gmpi::directx
