/*
 * Starts the back end's fonts from six fixed files and creates the drawing resources that need no
 * device context. startFonts fills a FactoryInfo once, at construction, and the methods of
 * Factory_base reach it through a pointer, so several factories can work over one font set. When
 * the start fails, the reason stays in startupError and text formats are refused, because no
 * family resolves. Bitmaps and text formats are made after the caller's pointer has been set to
 * null, and leave through handOut, so a failure gives null and a success gives exactly one
 * reference.
 */
#include "drawing/Factory.h"

#include "core/TextUtils.h"
#include "interfaces/IString.h"

#include "drawing/Bitmap.h"
#include "drawing/BitmapRenderTarget.h"
#include "drawing/ImageLoader.h"
#include "drawing/PathGeometry.h"
#include "drawing/RichTextFormat.h"
#include "drawing/StrokeStyle.h"
#include "drawing/TextFormat.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "platform/Descriptor.h"
#include "platform/Folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace gmpi::directx
{
namespace api = gmpi::drawing::api;

namespace
{
// The fixed font set: these six files and nothing else.
constexpr const char* fontFiles[] = {
    "DejaVuSans.ttf",          "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf",
    "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf",     "DejaVuSerif-Bold.ttf",
};

// The name fontconfig and FreeType read a font file by: its descriptor's /proc/self/fd name. The file
// is opened once from the folder held open and checked there; the descriptor stays open for the life
// of the process, so the name never comes to stand for another file (cairo keeps faces by file name).
// Empty with `error` set when the file is missing or no regular file.
std::string heldFontName(const wb::platform::Folder& folder, const char* file, std::string& error)
{
    // Shared by every factory in the process, hence the lock. The key is device and inode, not
    // path, so the same file reached through two folders gets one name.
    static std::mutex lock;
    static std::map<std::pair<dev_t, ino_t>, std::string> names;
    static std::vector<wb::platform::Descriptor> held;

    wb::platform::PathProblem problem;
    wb::platform::Descriptor opened = folder.openRegularFile(file, problem);
    // The status is read from the open descriptor, not from the path, so the key describes the
    // very file that will be read.
    struct stat status = {};
    if (!opened.valid() || ::fstat(opened.get(), &status) != 0)
    {
        error = (problem.error == ENOENT ? "font file missing: " : "font file cannot be read: ") +
                folder.pathOf(file).string();
        return {};
    }
    const std::lock_guard<std::mutex> guard(lock);
    // A second factory over the same folder finds the entry present and gets the first name back;
    // its own new descriptor is not kept. A fresh entry starts as an empty string and is filled
    // below before the lock is released.
    auto [entry, added] = names.try_emplace({status.st_dev, status.st_ino});
    if (added)
    {
        // The number must be read before the descriptor is moved away. Descriptor 7, for instance,
        // gives "/proc/self/fd/7", which stays valid only because held keeps it open.
        entry->second = "/proc/self/fd/" + std::to_string(opened.get());
        held.push_back(std::move(opened));
    }
    return entry->second;
}

// Builds the font configuration, the Pango font map and the measuring
// context; on failure leaves the reason in info.startupError.
void startFonts(FactoryInfo& info, const std::filesystem::path& folder)
{
    wb::platform::PathProblem problem;
    const wb::platform::Folder fontFolder = wb::platform::Folder::open(folder, problem);
    if (!fontFolder.valid())
    {
        // A folder that cannot be opened is reported by its first font file, so the message has
        // the same form as for a single missing file.
        info.startupError = (problem.error == ENOENT ? "font file missing: " : "font file cannot be read: ") +
                            (folder / fontFiles[0]).string();
        return;
    }
    // All six names are gathered before any fontconfig object exists, so a missing file can return
    // with nothing to free. The order matches fontFiles, which lets one index serve both below.
    std::vector<std::string> names;
    for (const char* file : fontFiles)
    {
        names.push_back(heldFontName(fontFolder, file, info.startupError));
        if (names.back().empty())
            return;
    }
    // An empty configuration: no system or user configuration file, no rules,
    // no cache folders. Made current before any font map exists, so fontconfig
    // never loads the default configuration for anyone in this process.
    FcConfig* config = FcConfigCreate();
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(names[i].c_str())))
        {
            // The configuration is not yet stored in info, so the destructor would not find it and
            // it has to be destroyed here. The message gives the real path, since the /proc name
            // would tell the user nothing.
            FcConfigDestroy(config);
            info.startupError = "font file cannot be read: " + (folder / fontFiles[i]).string();
            return;
        }
    }
    FcConfigSetCurrent(config);
    info.fontConfig = config;

    // The FreeType kind is asked for by name because the cast to PANGO_FC_FONT_MAP below needs a
    // fontconfig-based map.
    info.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!info.fontMap)
    {
        info.startupError = "no FreeType font map";
        return;
    }
    // The map gets its configuration before the context is created, so no font is looked up
    // without it.
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(info.fontMap), config);
    // A DIP is 1/96 inch, so at this resolution one layout unit is one DIP.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(info.fontMap), 96.0);

    info.pangoContext = pango_font_map_create_context(info.fontMap);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // Metric hinting would round advances to whole pixels. It is switched off together with
    // Pango's own rounding below, which is on by default; text widths stay fractional only with
    // both off.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(info.pangoContext, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(info.pangoContext, 96.0);
    pango_context_set_round_glyph_positions(info.pangoContext, FALSE);
    // The language picks fonts and shaping: fixed, never the user's locale.
    pango_context_set_language(info.pangoContext, pango_language_from_string("en"));
    pango_context_set_base_dir(info.pangoContext, PANGO_DIRECTION_LTR);

    // An empty pattern matches every font of the configuration, and the object set asks for the
    // family name alone.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    for (int i = 0; fonts && i < fonts->nfont; ++i)
    {
        // The string belongs to the font set, so it is copied into name before the set is
        // destroyed.
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
        {
            const std::string name = reinterpret_cast<const char*>(family);
            // Regular and bold files share a family, so the name joins the list only when its key
            // is new. "DejaVu Sans" is stored under "dejavu sans" but listed as spelled.
            if (info.availableFonts.emplace(toLower(name), FontFamilyEntry{name}).second)
                info.supportedFontFamilies.push_back(name);
        }
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // fontconfig promises no order, and getFontFamilyName hands out positions in this list, so
    // sorting keeps the indexes the same from run to run.
    std::sort(info.supportedFontFamilies.begin(), info.supportedFontFamilies.end());
}
} // namespace

// The base class is built before ownInfo_ and may only store the address; the fonts are started in
// the body, when ownInfo_ exists.
Factory::Factory(const std::filesystem::path& fontFolder) : Factory_base(&ownInfo_)
{
    startFonts(ownInfo_, fontFolder);
}

// info() gives the set the other factory works over, so sharing from a factory that itself shares
// still reaches the owner. ownInfo_ stays empty here, and height scales measured through one
// factory serve the others.
Factory::Factory(Factory& fontsOf) : Factory_base(&fontsOf.info()), shared_(&fontsOf.info()) {}

// Releases only ownInfo_, whose pointers are all null in a sharing factory. The context goes
// before its font map, and the map before the configuration it reads.
Factory::~Factory()
{
    ownInfo_.fallbackFamilies.clear();
    ownInfo_.supportedFontFamilies.clear();
    ownInfo_.availableFonts.clear();
    if (ownInfo_.pangoContext)
        g_object_unref(ownInfo_.pangoContext);
    if (ownInfo_.fontMap)
        g_object_unref(ownInfo_.fontMap);
    if (ownInfo_.fontConfig)
        FcConfigDestroy(ownInfo_.fontConfig);
}

// Adds no reference, unlike the query of counted objects, because the factory's lifetime is not
// governed by its count.
int32_t Factory_base::queryInterface(const api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    if (!iid || (!gmpi::guidEquals(*iid, api::IFactory_iid) && !gmpi::guidEquals(*iid, gmpi::api::IUnknown_iid)))
        return gmpi::result::notSupported;
    *returnInterface = static_cast<api::IFactory*>(this);
    return gmpi::result::ok;
}

int32_t Factory_base::createPathGeometry(api::IPathGeometry** returnPathGeometry)
{
    return gmpi::directx::createPathGeometry(returnPathGeometry);
}

int32_t Factory_base::createImage(int32_t width, int32_t height, int32_t flags, api::IBitmap** returnBitmap)
{
    if (!returnBitmap)
        return gmpi::result::fail;
    *returnBitmap = nullptr;
    auto store = makePixelStore(width, height, layoutForFlags(flags));
    if (!store)
        return gmpi::result::fail;
    return handOut(new Bitmap(this, std::move(store)), api::IBitmap_iid, returnBitmap);
}

int32_t Factory_base::loadImageU(const char* uri, api::IBitmap** returnBitmap)
{
    if (!returnBitmap)
        return gmpi::result::fail;
    *returnBitmap = nullptr;
    auto store = loadImageUri(uri);
    if (!store)
        return gmpi::result::fail;
    return handOut(new Bitmap(this, std::move(store)), api::IBitmap_iid, returnBitmap);
}

int32_t Factory_base::createStrokeStyle(const gmpi::drawing::StrokeStyleProperties* strokeStyleProperties,
                                        const float* dashes, int32_t dashesCount, api::IStrokeStyle** returnStrokeStyle)
{
    return gmpi::directx::createStrokeStyle(this, strokeStyleProperties, dashes, dashesCount, returnStrokeStyle);
}

// Valid indexes run from 0 to the number of families less one; with no fonts loaded every index
// fails. The name is passed with its length in bytes.
int32_t Factory_base::getFontFamilyName(int32_t fontIndex, gmpi::IString* returnName)
{
    const auto& names = info_->supportedFontFamilies;
    if (!returnName || fontIndex < 0 || static_cast<std::size_t>(fontIndex) >= names.size())
        return gmpi::result::fail;
    const std::string& name = names[static_cast<std::size_t>(fontIndex)];
    returnName->setData(name.data(), static_cast<int32_t>(name.size()));
    return gmpi::result::ok;
}

int32_t Factory_base::getPlatformPixelFormat(int32_t* returnPixelFormat)
{
    if (!returnPixelFormat)
        return gmpi::result::fail;
    *returnPixelFormat = gmpi::drawing::PixelFormatCode::Bgra8Premultiplied;
    return gmpi::result::ok;
}

int32_t Factory_base::createCpuRenderTarget(gmpi::drawing::SizeU size, int32_t flags,
                                            api::IBitmapRenderTarget** returnBitmapRenderTarget, float dpi)
{
    // CpuReadable is added whatever flags the caller gives.
    return createBitmapRenderTarget(this, nullptr, static_cast<float>(size.width), static_cast<float>(size.height),
                                    flags | gmpi::drawing::RenderTargetFlags::CpuReadable, dpi,
                                    returnBitmapRenderTarget);
}

int32_t Factory_base::createTextFormat(const char* fontFamilyName, int32_t fontWeight, int32_t fontStyle,
                                       int32_t fontStretch, float fontSize, int32_t fontFlags,
                                       api::ITextFormat** returnTextFormat)
{
    if (!returnTextFormat)
        return gmpi::result::fail;
    *returnTextFormat = nullptr;
    // A null name is passed on with length 0, so strlen never sees it. An unknown name still
    // resolves to a family of the set.
    FontFamilyEntry* entry = resolveFamily(validUtf8(fontFamilyName, fontFamilyName ? std::strlen(fontFamilyName) : 0));
    if (!entry)
        return gmpi::result::fail;
    // The scales are measured once per family, at size 32 and in the weight, style and stretch of
    // the first request, then reused. If the metrics are not positive they stay 0 and the next
    // request measures again.
    if (entry->bodyHeightScale == 0.0f)
    {
        PangoFontDescription* probe = makeFontDescription(*entry, fontWeight, fontStyle, fontStretch, 32.0f);
        const gmpi::drawing::FontMetrics m = fontMetrics(probe);
        pango_font_description_free(probe);
        if (m.ascent + m.descent > 0.0f && m.capHeight > 0.0f)
        {
            entry->bodyHeightScale = 32.0f / (m.ascent + m.descent);
            // With a cap height of 24 at size 32 the scale is 32 / 24 = 1.333, so a requested cap
            // height of 12 becomes size 16, whose capitals are 12 high.
            entry->capHeightScale = 32.0f / m.capHeight;
        }
    }
    // The bounds are tested after scaling, on the size Pango will get. At the upper limit, 100000
    // * 1024 = 102,400,000 still fits an int. NaN would pass both comparisons, hence the separate
    // finiteness test.
    float size = fontSize;
    if ((fontFlags & gmpi::drawing::FontFlags::CapHeightSize) && entry->capHeightScale > 0.0f)
        size *= entry->capHeightScale;
    // Pango counts sizes in 1/1024 units in ints.
    if (!std::isfinite(size) || size <= 0.0f || size > 100000.0f)
        return gmpi::result::fail;
    // This description goes to the TextFormat and is not freed here, unlike the probe.
    PangoFontDescription* font = makeFontDescription(*entry, fontWeight, fontStyle, fontStretch, size);
    return handOut(new TextFormat(this, info_->pangoContext, font), api::ITextFormat_iid, returnTextFormat);
}

// Builds an ordinary text format first, so family lookup, cap-height scaling and size limits are
// those of createTextFormat, then sets the layout options on it and hands it over with the
// markdown.
int32_t Factory_base::createRichTextFormat(const char* markdownText, float fontSize, const char* fontFamilyName,
                                           int32_t fontFlags, int32_t textAlignment, int32_t paragraphAlignment,
                                           int32_t wordWrapping, float lineSpacing, float baseline,
                                           api::IRichTextFormat** returnRichTextFormat)
{
    if (!returnRichTextFormat)
        return gmpi::result::fail;
    *returnRichTextFormat = nullptr;
    api::ITextFormat* base = nullptr;
    if (createTextFormat(fontFamilyName, gmpi::drawing::FontWeight::Normal,
                         static_cast<int32_t>(gmpi::drawing::FontStyle::Normal), gmpi::drawing::FontStretch::Normal,
                         fontSize, fontFlags, &base) != gmpi::result::ok)
        return gmpi::result::fail;
    TextFormat* format = ourTextFormat(base);
    format->setTextAlignment(textAlignment);
    format->setParagraphAlignment(paragraphAlignment);
    format->setWordWrapping(wordWrapping);
    // A negative spacing means none was asked for: the format keeps its own, and baseline is
    // ignored.
    if (lineSpacing >= 0.0f)
        format->setLineSpacing(lineSpacing, baseline);
    const std::string markdown = validUtf8(markdownText, markdownText ? std::strlen(markdownText) : 0);
    // The font set has no Consolas, so this resolves by class, and the name passed on is that of a
    // family the set does have.
    FontFamilyEntry* code = resolveFamily("Consolas");
    const int32_t result = gmpi::directx::createRichTextFormat(
        format, markdown, fontSize, code ? code->familyName : std::string(), returnRichTextFormat);
    // Drops the reference createTextFormat gave, whether or not the rich format was made.
    base->release();
    return result;
}
} // namespace gmpi::directx
