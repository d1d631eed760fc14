// An image a module GUI names by the URI the host's lookup answered is drawn from the file that
// lookup judged, by either drawing factory, whatever the path leads to by the time it is drawn.

#include "ViewTestSupport.h"

#include "drawing/CairoUniversalFactory.h"
#include "drawing/PixelLock.h"
#include "interfaces/DrawingApi.h"
#include "interfaces/LegacyDrawingApi.h"
#include "moduledb/MpString.h"
#include "skins/GmpiResourceManager_editor.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace
{
using Pixel = std::array<uint8_t, 4>; // B, G, R, A

// A 1 x 1 opaque PNG of the colour "rrggbb".
void writeImage(const fs::path& path, const std::string& colour)
{
    wbtest::pngTool({"write", path.string(), "1", "1", "6", "8", colour + "ff"});
}

// The first pixel of the image at `uri` as the newer factory loads it; zeros when it does not load.
Pixel newerPixel(gmpi::directx::UniversalFactory& factory, const std::string& uri)
{
    Pixel bgra{};
    gmpi::drawing::api::IBitmap* loaded = nullptr;
    if (factory.newer().loadImageU(uri.c_str(), &loaded) != 0 || !loaded)
        return bgra;
    const gmpi::drawing::Bitmap bitmap(loaded);
    loaded->release(); // the holder took a reference of its own
    gmpi::drawing::PixelLock lock;
    if (bitmap.lockPixels(lock, gmpi::drawing::BitmapLockFlags::Read) && lock.address)
        std::memcpy(bgra.data(), lock.address, 4);
    return bgra;
}

// The same through the older factory.
Pixel olderPixel(gmpi::directx::UniversalFactory& factory, const std::string& uri)
{
    Pixel bgra{};
    GmpiDrawing_API::IMpBitmap* bitmap = nullptr;
    if (factory.older().LoadImageU(uri.c_str(), &bitmap) != 0 || !bitmap)
        return bgra;
    GmpiDrawing_API::IMpBitmapPixels* pixels = nullptr;
    if (bitmap->lockPixels(&pixels, 1) == 0 && pixels)
    {
        std::memcpy(bgra.data(), pixels->getAddress(), 4);
        pixels->release();
    }
    bitmap->release();
    return bgra;
}
} // namespace

TEST(KeptImages, TheImageALookupJudgedIsDrawnThoughItsPathLeadsElsewhereNow)
{
    viewtest::KnobSkinFolder skins;
    writeImage(skins.knob(), "ff0000");
    wbtest::TempFolder other;
    writeImage(other / "blue.png", "0000ff");
    const Pixel red{0, 0, 255, 255};
    const Pixel blue{255, 0, 0, 255};

    gmpi_sdk::MpString uri;
    ASSERT_EQ(GmpiResourceManager_editor::Instance().FindResourceUri(7, "dark", "knob", "Image", &uri),
              gmpi::result::ok);
    ASSERT_EQ(uri.str(), skins.knob().string());
    // Another user who may write the skin folder swaps the file after the lookup.
    fs::copy_file(other / "blue.png", other / "swapped.png");
    fs::rename(other / "swapped.png", skins.knob());

    gmpi::directx::UniversalFactory factory;
    ASSERT_EQ(factory.startupError(), "");
    const struct
    {
        const char* name;
        std::function<Pixel(const std::string&)> firstPixel;
    } factories[] = {
        {"newer factory", [&](const std::string& at) { return newerPixel(factory, at); }},
        {"older factory", [&](const std::string& at) { return olderPixel(factory, at); }},
    };
    // Each loads the kept file from its start, so one after the other they draw the same.
    for (const auto& f : factories)
    {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.firstPixel(uri.str()), red);
        // A path no lookup answered is opened as it stands.
        EXPECT_EQ(f.firstPixel((other / "blue.png").string()), blue);
    }
}
