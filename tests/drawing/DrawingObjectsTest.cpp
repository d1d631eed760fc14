// Interface ids, interface queries and reference counts of the drawing objects.

#include "drawing/Factory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace api = gmpi::drawing::api;
using namespace gmpi::drawing;

namespace
{
std::string guidText(const gmpi::api::Guid& g)
{
    char text[40];
    // Printing the three leading fields as numbers makes the text independent of byte order; the
    // eight trailing bytes follow in array order, split two and six. The text takes 36 characters
    // and a terminator, which fit the buffer of 40.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

TEST(DrawingInterfaceIds, MatchTheirTextualForms)
{
    const struct
    {
        const gmpi::api::Guid* id;
        const char* text;
    } cases[] = {
        {&gmpi::api::IUnknown_iid, "00000000-0000-C000-0000-000000000046"},
        {&api::IFactory_iid, "D47DEB59-BBA2-4B52-AF12-7983330A8C8A"},
        {&api::IDeviceContext_iid, "F38EC187-BA04-4A63-B1D6-22D931E1F308"},
        {&api::IBitmapRenderTarget_iid, "242DC082-399A-4CAF-8782-878134502F99"},
        {&api::IBitmap_iid, "EDF250B7-29FE-4FEC-8C6A-FBCB1F0A301A"},
        {&api::IBitmapPixels_iid, "CCE4F628-289E-4EAB-9837-1755D9E5F793"},
        {&api::ITextFormat_iid, "ED903255-3FE0-4CE4-8CD1-97D72D51B7CB"},
        {&api::IRichTextFormat_iid, "A3B8F4C1-7E2D-4A5F-9C6E-1D8B3F5A2E47"},
        {&api::IBrush_iid, "617750C9-14DC-4157-BBD0-FEDF5270D8FD"},
        {&api::ISolidColorBrush_iid, "BB3FD251-47A0-4273-90AB-A5CDC88F57B9"},
        {&api::ILinearGradientBrush_iid, "986C3B9A-9D0A-4BF5-B721-0B9611B2798D"},
        {&api::IRadialGradientBrush_iid, "A3436B5B-C3F7-4A27-9BD9-710D653EE560"},
        {&api::IBitmapBrush_iid, "10E6068D-75D7-4C36-89AD-1C8878E70988"},
        {&api::IGradientstopCollection_iid, "AEE31225-BFF4-42DE-B8CA-233C5A3441CB"},
        {&api::IStrokeStyle_iid, "27D19BF3-9DB2-49CC-A8EE-28E0716EA8B6"},
        {&api::IGeometrySink_iid, "A935E374-8F14-4824-A5CB-58287E994193"},
        {&api::IPathGeometry_iid, "89C6E868-B8A5-49BF-B771-02FB1EEF38AD"},
    };
    // Comparing as text makes a mismatch readable. Interfaces are looked up through these ids, so
    // a changed value would make queries with the expected id miss.
    for (const auto& c : cases)
        EXPECT_EQ(guidText(*c.id), c.text);
}
} // namespace

#include "DrawingTestHelpers.h"
#include "drawing/PathGeometry.h"

namespace
{
using drawtest::factory;
using drawtest::Ref;

using drawtest::ForeignBrush;

TEST(DrawingObjects, QueryAnswersKnownIdsWithAReferenceAndUnknownIdsWithMinusTwo)
{
    Ref<api::IBitmap> bitmap;
    ASSERT_EQ(factory().createImage(4, 4, 0, bitmap.put()), 0);

    // Starts non-null, so the null check shows that a refused query clears the output rather than
    // leaving it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(bitmap->queryInterface(&api::ITextFormat_iid, &out), -2);
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(bitmap->queryInterface(&gmpi::api::IUnknown_iid, &out), 0);
    EXPECT_EQ(out, static_cast<void*>(bitmap.get()));
    EXPECT_EQ(bitmap->addRef(), 3); // the caller's, the query's, this one
    // The first release undoes the addRef above and the second the query's reference; the one left
    // belongs to the bitmap variable.
    EXPECT_EQ(bitmap->release(), 2);
    EXPECT_EQ(bitmap->release(), 1);
}

TEST(DrawingObjects, EachObjectAnswersItsOwnInterfaces)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 4, 4);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    Ref<api::IPathGeometry> geometry;
    ASSERT_EQ(factory().createPathGeometry(geometry.put()), 0);

    const struct
    {
        gmpi::api::IUnknown* object;
        const gmpi::api::Guid* iid;
    } cases[] = {
        {target.get(), &api::IBitmapRenderTarget_iid},
        {target.get(), &api::IDeviceContext_iid},
        {brush.get(), &api::IBrush_iid},
        {brush.get(), &api::ISolidColorBrush_iid},
        {geometry.get(), &api::IPathGeometry_iid},
        {&factory(), &api::IFactory_iid},
    };
    for (const auto& c : cases)
    {
        void* out = nullptr;
        // A successful query adds a reference, which the release at the end of the loop body gives
        // back. ASSERT leaves the test on failure, before a reference that was never added could
        // be released.
        ASSERT_EQ(c.object->queryInterface(c.iid, &out), 0);
        // Base and derived ids lead to the same address, so the result can be compared with the
        // object itself whichever id was asked for.
        EXPECT_EQ(out, static_cast<void*>(c.object));
        c.object->release();
    }
    // The factory is not counted: addRef and release both answer 1, where a counted object with
    // one owner would answer 2 after addRef.
    EXPECT_EQ(factory().addRef(), 1);
    EXPECT_EQ(factory().release(), 1);
}

TEST(DrawingObjects, ImageSizesOutsideTheLimitsMakeNothing)
{
    const struct
    {
        int32_t width, height;
        bool made;
    } cases[] = {
        {30, 20, true},    {1, 1, true},      {0, 10, false},        {10, 0, false},
        {-5, 5, false},    {32769, 1, false}, {20000, 20000, false}, // more than 2^28 pixels
        {1, 32769, false},
    };
    // The rows separate the limits: 32769 x 1 has few pixels but too long a side, while 20000 x
    // 20000 fails on its 400,000,000 pixels, above 268,435,456. Zero and negative sides are
    // refused as well.
    for (const auto& c : cases)
    {
        // Non-null at first, to prove that a refused size writes null. A raw pointer allows that
        // start value, but a bitmap that was made must then be released by hand.
        api::IBitmap* bitmap = reinterpret_cast<api::IBitmap*>(1);
        const int32_t result = factory().createImage(c.width, c.height, 0, &bitmap);
        EXPECT_EQ(result == 0, c.made) << c.width << " x " << c.height;
        EXPECT_EQ(bitmap != nullptr, c.made) << c.width << " x " << c.height;
        if (bitmap)
            bitmap->release();

        api::IBitmapRenderTarget* target = reinterpret_cast<api::IBitmapRenderTarget*>(1);
        // The render target takes unsigned sizes: -5 becomes 4294967291, so the negative case
        // reaches it as a side far over the limit.
        const SizeU size{static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height)};
        EXPECT_EQ(factory().createCpuRenderTarget(size, 4, &target, 96.0f) == 0, c.made);
        EXPECT_EQ(target != nullptr, c.made);
        if (target)
            target->release();
    }
}

TEST(DrawingObjects, ImageSizeIsReported)
{
    Ref<api::IBitmap> bitmap;
    ASSERT_EQ(factory().createImage(30, 20, 0, bitmap.put()), 0);
    SizeU size;
    EXPECT_EQ(bitmap->getSizeU(&size), 0);
    // The unequal sides would reveal a swap of width and height.
    EXPECT_EQ(size.width, 30u);
    EXPECT_EQ(size.height, 20u);
}

TEST(DrawingObjects, FlagsChooseThePixelFormat)
{
    const struct
    {
        int32_t flags;
        int32_t code;
        int32_t minimumBytesPerRow;
    } cases[] = {
        {0, 520, 1600},
        {RenderTargetFlags::EightBitPixels, 2308, 800},
        {RenderTargetFlags::AlphaMask, 257, 200},
        {RenderTargetFlags::AlphaMask | RenderTargetFlags::EightBitPixels, 257, 200},
    };
    // The minimum row sizes are 200 pixels at 8, 4 and 1 bytes each. AlphaMask wins when both
    // flags are given: the last case expects the same code as the mask alone.
    for (const auto& c : cases)
    {
        Ref<api::IBitmapRenderTarget> target;
        ASSERT_EQ(factory().createCpuRenderTarget({200, 100}, c.flags, target.put(), 192.0f), 0);
        // Drawing is begun and ended, though nothing is painted, before the bitmap is taken and
        // locked.
        target->beginDraw();
        EXPECT_EQ(target->endDraw(), 0);
        Ref<api::IBitmap> bitmap;
        ASSERT_EQ(target->getBitmap(bitmap.put()), 0);
        Ref<api::IBitmapPixels> pixels;
        ASSERT_EQ(bitmap->lockPixels(pixels.put(), BitmapLockFlags::Read), 0);
        int32_t code = 0, bytesPerRow = 0;
        pixels->getPixelFormat(&code);
        pixels->getBytesPerRow(&bytesPerRow);
        EXPECT_EQ(code, c.code) << "flags " << c.flags;
        // A lower bound rather than an exact size, since rows may be padded.
        EXPECT_GE(bytesPerRow, c.minimumBytesPerRow) << "flags " << c.flags;
    }
    int32_t platformFormat = 0;
    EXPECT_EQ(factory().getPlatformPixelFormat(&platformFormat), 0);
    // The same code that EightBitPixels gives above.
    EXPECT_EQ(platformFormat, 2308);
}

TEST(DrawingObjects, BrushCreationWithoutUsableInputsMakesNothing)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 4, 4);
    api::ISolidColorBrush* solid = reinterpret_cast<api::ISolidColorBrush*>(1);
    EXPECT_EQ(target->createSolidColorBrush(nullptr, nullptr, &solid), -1);
    EXPECT_EQ(solid, nullptr);

    const LinearGradientBrushProperties linear{{0, 0}, {10, 0}};
    ForeignBrush notStops;
    api::ILinearGradientBrush* gradient = reinterpret_cast<api::ILinearGradientBrush*>(1);
    EXPECT_EQ(target->createLinearGradientBrush(&linear, nullptr, nullptr, &gradient), -1);
    EXPECT_EQ(gradient, nullptr);
    // An object of another kind is refused just like null stops, with -1 and a null output, so the
    // collection has to be recognised before its stops are read.
    EXPECT_EQ(target->createLinearGradientBrush(&linear, nullptr,
                                                reinterpret_cast<api::IGradientstopCollection*>(&notStops), &gradient),
              -1);
    EXPECT_EQ(gradient, nullptr);

    api::IBitmapBrush* bitmapBrush = reinterpret_cast<api::IBitmapBrush*>(1);
    EXPECT_EQ(target->createBitmapBrush(nullptr, nullptr, &bitmapBrush), -1);
    EXPECT_EQ(bitmapBrush, nullptr);
}

TEST(DrawingObjects, PathGeometryHasNoFactoryToGive)
{
    Ref<api::IPathGeometry> geometry;
    ASSERT_EQ(factory().createPathGeometry(geometry.put()), 0);
    // Starts at a real factory, so the null afterwards must have been written by the call.
    api::IFactory* out = &factory();
    EXPECT_EQ(geometry->getFactory(&out), -1);
    EXPECT_EQ(out, nullptr);
}

TEST(DrawingObjects, ResourcesNameTheirFactory)
{
    Ref<api::IBitmap> bitmap;
    ASSERT_EQ(factory().createImage(2, 2, 0, bitmap.put()), 0);
    api::IFactory* out = nullptr;
    EXPECT_EQ(bitmap->getFactory(&out), 0);
    // The pointer is the factory itself, and as the factory is not counted, nothing has to be
    // released here.
    EXPECT_EQ(out, &factory());
}
} // namespace
