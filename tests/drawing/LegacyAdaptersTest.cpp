// The older drawing interface over the newer one: the device-context adapter,
// the factory adapter and the resource adapters.

#include "DrawingTestHelpers.h"

#include "drawing/StrokeStyle.h"
#include "drawing/legacy/DeviceContextLegacyAdapter.h"
#include "drawing/legacy/GmpiToSDK3Factory.h"
#include "drawing/legacy/LegacyResources.h"
#include "moduledb/MpString.h"

#include <gtest/gtest.h>

namespace
{
using namespace drawtest;
namespace old = GmpiDrawing_API;

// A target with the older face over it, as the screenshot hands it to a view.
struct LegacyTarget
{
    // Member order matters. The adapter is built from the raw target pointer and the address of
    // oldFactory, so it is declared after both and destroyed before them.
    Ref<api::IBitmapRenderTarget> target;
    wb::GmpiToSDK3Factory oldFactory{&factory()};
    std::unique_ptr<DeviceContextLegacyAdapter> adapter;
    // Borrowed from the adapter, which the unique_ptr owns. It needs no release: addRef and
    // release on this face both answer 1 without counting.
    old::IMpDeviceContext* context = nullptr;

    // makeTarget has already begun drawing and cleared the target to transparent. Tests therefore
    // draw at once, and call endDraw on the target before reading pixels.
    explicit LegacyTarget(uint32_t size = 20)
    {
        makeTarget(target, size, size);
        adapter = std::make_unique<DeviceContextLegacyAdapter>(target.get(), &oldFactory);
        adapter->queryInterface(&old::SE_IID_DEVICECONTEXT_MPGUI, reinterpret_cast<void**>(&context));
    }
};

// An id that none of the adapters knows, for the paths that refuse a query.
constexpr gmpi::MpGuid unknownId{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// An older brush of some other back end.
class ForeignOldBitmap final : public old::IMpBitmap
{
public:
    // Refuses each id it is asked for, so no adapter or newer bitmap can be reached through it.
    int32_t queryInterface(const gmpi::MpGuid&, void** out) override
    {
        *out = nullptr;
        return gmpi::result::notSupported;
    }
    // The count is fixed because the test keeps this object on the stack, where a release must not
    // delete it.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    void GetFactory(old::IMpFactory** factory) override { *factory = nullptr; }
    old::MP1_SIZE GetSizeF() override { return {4, 4}; }
    int32_t lockPixelsOld(old::IMpBitmapPixels**, bool) override { return -1; }
    void ApplyAlphaCorrection() override {}
    int32_t GetSize(old::MP1_SIZE_U*) override { return -1; }
    int32_t lockPixels(old::IMpBitmapPixels**, int32_t) override { return -1; }
};
} // namespace

TEST(LegacyDeviceContext, QueriesReachTheOlderFaceAndTheAdapter)
{
    LegacyTarget t;
    ASSERT_NE(t.context, nullptr);
    void* out = nullptr;
    EXPECT_EQ(t.context->queryInterface(old::SE_IID_DEVICECONTEXT_EXT_MPGUI, &out), gmpi::result::ok);
    // The extension face is a face of its own, which leads back to the context.
    EXPECT_NE(out, static_cast<void*>(t.context));
    void* again = nullptr;
    // The void pointer has to be cast to the interface that was asked for, since each face may
    // have its own address within the adapter.
    EXPECT_EQ(static_cast<old::IMpDeviceContextExt*>(out)->queryInterface(old::SE_IID_DEVICECONTEXT_MPGUI, &again), 0);
    EXPECT_EQ(again, static_cast<void*>(t.context));
    // The base interface must lead to the same pointer as the context face, so that callers can
    // compare identities.
    EXPECT_EQ(t.context->queryInterface(gmpi::iid::IMpUnknown, &out), gmpi::result::ok);
    EXPECT_EQ(out, static_cast<void*>(t.context));
    // At this point out still holds the context from the query before, so the null below proves
    // that a refused query clears it.
    EXPECT_EQ(t.context->queryInterface(unknownId, &out), gmpi::result::notSupported);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(t.context->addRef(), 1);
    EXPECT_EQ(t.context->release(), 1);

    void* newer = nullptr;
    ASSERT_EQ(t.adapter->queryInterface(&api::IDeviceContext_iid, &newer), gmpi::result::ok);
    // The adapter offers itself as the newer device context rather than handing out the wrapped
    // one. The cast selects the newer face, whose address may differ from that of the adapter.
    EXPECT_EQ(newer, static_cast<api::IBitmapRenderTarget*>(t.adapter.get()));
    t.adapter->release(); // counted by the wrapped target
    ASSERT_EQ(t.adapter->queryInterface(&gmpi::api::IUnknown_iid, &newer), gmpi::result::ok);
    EXPECT_EQ(newer, static_cast<void*>(t.target.get())); // anything else: the wrapped context answers
    // Gives back the reference the query took on the wrapped target. Without this release and the
    // one through the adapter above, the target would outlive its Ref.
    t.target->release();
    EXPECT_EQ(t.adapter->queryInterface(&unknownId, &newer), gmpi::result::notSupported);

    old::IMpFactory* factory = nullptr;
    t.context->GetFactory(&factory);
    // Callers get the adapter they can use through the older interface, not the newer factory
    // behind it.
    EXPECT_EQ(factory, &t.oldFactory);
}

TEST(LegacyDeviceContext, AnOlderTransformShowsInTheNewerInterface)
{
    LegacyTarget t;
    // Four different values for the scales and offsets, so that any swapped pair would show.
    const gmpi::drawing::Matrix3x2 moved{2, 0, 0, 3, 5, 7};
    EXPECT_EQ(t.context->SetTransform(&moved), 0);
    gmpi::drawing::Matrix3x2 seen;
    t.target->getTransform(&seen);
    EXPECT_EQ(seen._11, 2);
    EXPECT_EQ(seen._22, 3);
    EXPECT_EQ(seen._31, 5);
    EXPECT_EQ(seen._32, 7);
}

TEST(LegacyDeviceContext, ASolidBrushFillsThroughTheOlderFace)
{
    LegacyTarget t;
    const old::MP1_COLOR blue{0, 0, 1, 1};
    drawtest::Ref<old::IMpSolidColorBrush> brush;
    ASSERT_EQ(t.context->CreateSolidColorBrush(&blue, brush.put()), 0);
    // Leaves a border of 2 pixels on the 20 x 20 target. Pixel (1,1) is in that border and must
    // still be transparent from the first clear.
    const old::MP1_RECT area{2, 2, 18, 18};
    EXPECT_EQ(t.context->FillRectangle(&area, brush.get()), 0);
    t.target->endDraw();
    // Pixels read as B, G, R, A, so opaque blue has its 255 in the first and last bytes.
    EXPECT_EQ(pixel(t.target.get(), 10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(t.target.get(), 1, 1)[3], 0);
}

TEST(LegacyDeviceContext, ACompatibleTargetsBitmapDrawsOnTheFirstContext)
{
    LegacyTarget t;
    const old::MP1_SIZE size{8, 8};
    drawtest::Ref<old::IMpBitmapRenderTarget> offscreen;
    ASSERT_EQ(t.context->CreateCompatibleRenderTarget(&size, offscreen.put()), 0);
    // The offscreen target has its own drawing bracket, apart from the one makeTarget opened on
    // the first target. It is ended before its bitmap is taken.
    offscreen->BeginDraw();
    const old::MP1_COLOR red{1, 0, 0, 1};
    offscreen->Clear(&red);
    offscreen->EndDraw();
    drawtest::Ref<old::IMpBitmap> bitmap;
    ASSERT_EQ(offscreen->GetBitmap(bitmap.put()), 0);
    EXPECT_EQ(bitmap->GetSizeF().width, 8.0f);
    const old::MP1_RECT destination{0, 0, 8, 8};
    // The same rectangle serves as destination and source, so the 8 x 8 bitmap is copied one to
    // one. This works across contexts because the older bitmap leads back to a newer one from the
    // same factory.
    EXPECT_EQ(t.context->DrawBitmap(bitmap.get(), &destination, 1.0f, 1, &destination), 0);
    t.target->endDraw();
    // Red is the third byte, so a result of {255, 0, 0, 255} would mean swapped channels.
    EXPECT_EQ(pixel(t.target.get(), 4, 4), (std::array<uint8_t, 4>{0, 0, 255, 255}));

    // The extension makes one of whole pixels.
    old::IMpDeviceContextExt* extension = nullptr;
    ASSERT_EQ(t.context->queryInterface(old::SE_IID_DEVICECONTEXT_EXT_MPGUI, reinterpret_cast<void**>(&extension)), 0);
    drawtest::Ref<old::IMpBitmapRenderTarget> whole;
    // The sides differ so that an exchange of width and height would be caught by the size checks
    // below.
    ASSERT_EQ(extension->CreateBitmapRenderTarget({3, 5}, false, whole.put()), 0);
    drawtest::Ref<old::IMpBitmap> wholeBitmap;
    ASSERT_EQ(whole->GetBitmap(wholeBitmap.put()), 0);
    old::MP1_SIZE_U pixels;
    EXPECT_EQ(wholeBitmap->GetSize(&pixels), 0);
    EXPECT_EQ(pixels.width, 3u);
    EXPECT_EQ(pixels.height, 5u);
    void* out = nullptr;
    EXPECT_EQ(whole->queryInterface(old::SE_IID_DEVICECONTEXT_EXT_MPGUI, &out), 0);
    // Pays back the query just above. The Ref still holds its own reference and drops it at the
    // end of the test.
    whole->release(); // the extension face counts on the target
}

TEST(LegacyDeviceContext, ForeignOrNullObjectsDrawNothing)
{
    LegacyTarget t;
    ForeignOldBitmap foreign;
    // Covers the whole target, so a bitmap drawn by mistake would reach the pixel checked at the
    // end.
    const old::MP1_RECT area{0, 0, 20, 20};
    // An object that is not one of the adapters has no newer bitmap behind it to pass on. The call
    // must fail with a result code, just as it does for null.
    EXPECT_EQ(t.context->DrawBitmap(&foreign, &area, 1.0f, 1, &area), gmpi::result::fail);
    EXPECT_EQ(t.context->DrawBitmap(nullptr, &area, 1.0f, 1, &area), gmpi::result::fail);
    drawtest::Ref<old::IMpBitmapBrush> brush;
    EXPECT_EQ(t.context->CreateBitmapBrush(&foreign, nullptr, nullptr, brush.put()), gmpi::result::fail);
    EXPECT_EQ(brush.get(), nullptr);
    drawtest::Ref<old::IMpLinearGradientBrush> gradient;
    const old::MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES ends{{0, 0}, {1, 1}};
    // A gradient cannot be made without its stops: a null collection is refused and no brush comes
    // back.
    EXPECT_EQ(t.context->CreateLinearGradientBrush(&ends, nullptr, nullptr, gradient.put()), gmpi::result::fail);
    EXPECT_EQ(gradient.get(), nullptr);
    t.target->endDraw();
    EXPECT_EQ(pixel(t.target.get(), 10, 10)[3], 0);
}

TEST(LegacyDeviceContext, GradientsAndBitmapBrushesAreMadeFromAdapters)
{
    LegacyTarget t;
    const old::MP1_GRADIENT_STOP stops[] = {{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 0, 1, 1}}};
    drawtest::Ref<old::IMpGradientStopCollection> collection;
    ASSERT_EQ(t.context->CreateGradientStopCollection(stops, 2, collection.put()), 0);
    drawtest::Ref<old::IMpLinearGradientBrush> linear;
    // The axis runs from x = 0 to x = 20, the full width of the target, so colour changes from
    // left to right and not down the rows.
    const old::MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES ends{{0, 0}, {20, 0}};
    ASSERT_EQ(t.context->CreateLinearGradientBrush(&ends, nullptr, collection.get(), linear.put()), 0);
    drawtest::Ref<old::IMpRadialGradientBrush> radial;
    const old::MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES circle{{10, 10}, {0, 0}, 10, 10};
    // One collection serves both brushes. The radial one is not drawn; the test needs it for the
    // factory check below.
    ASSERT_EQ(t.context->CreateRadialGradientBrush(&circle, nullptr, collection.get(), radial.put()), 0);
    const old::MP1_RECT all{0, 0, 20, 20};
    EXPECT_EQ(t.context->FillRectangle(&all, linear.get()), 0);
    t.target->endDraw();
    // The centre of pixel 1 is at 1.5 / 20 = 0.075 along the axis, nearly all red, and that of
    // pixel 18 at 0.925, nearly all blue. Comparing the two channels avoids fixing exact blended
    // values.
    const auto left = pixel(t.target.get(), 1, 10);
    const auto right = pixel(t.target.get(), 18, 10);
    EXPECT_GT(left[2], left[0]);   // red on the left
    EXPECT_GT(right[0], right[2]); // blue on the right

    // Every brush adapter names the factory adapter.
    old::IMpFactory* factory = nullptr;
    linear->GetFactory(&factory);
    EXPECT_EQ(factory, &t.oldFactory);
    // Reset so that the second check cannot pass on the pointer left by the linear brush.
    factory = nullptr;
    radial->GetFactory(&factory);
    EXPECT_EQ(factory, &t.oldFactory);
}

TEST(LegacyResources, ASolidBrushKeepsItsColour)
{
    LegacyTarget t;
    // One half has an exact float value, so the alpha can be compared for equality after its trip
    // through the adapter.
    const old::MP1_COLOR green{0, 1, 0, 0.5f};
    drawtest::Ref<old::IMpSolidColorBrush> brush;
    ASSERT_EQ(t.context->CreateSolidColorBrush(&green, brush.put()), 0);
    EXPECT_EQ(brush->GetColor().g, 1.0f);
    EXPECT_EQ(brush->GetColor().a, 0.5f);
    const old::MP1_COLOR red{1, 0, 0, 1};
    brush->SetColor(&red);
    EXPECT_EQ(brush->GetColor().r, 1.0f);
    // Green must drop to 0: SetColor replaces the whole colour, not just the parts that are set.
    EXPECT_EQ(brush->GetColor().g, 0.0f);
    old::IMpFactory* factory = nullptr;
    brush->GetFactory(&factory);
    EXPECT_EQ(factory, &t.oldFactory);

    void* out = nullptr;
    EXPECT_EQ(brush->queryInterface(old::SE_IID_SOLIDCOLORBRUSH_MPGUI, &out), 0);
    // Returns the reference taken by the successful query. The refused one below takes none.
    brush->release();
    // Unlike the factory adapter, a brush adapter does not pass a newer id on to the object it
    // wraps.
    EXPECT_EQ(brush->queryInterface(api::IBrush_iid, &out), gmpi::result::notSupported);
}

TEST(LegacyResources, StrokeStylesAnswerWhatTheyWereGiven)
{
    wb::GmpiToSDK3Factory oldFactory(&factory());
    old::MP1_STROKE_STYLE_PROPERTIES properties;
    // The three caps are all different, so a getter that answered with another cap would be
    // noticed.
    properties.startCap = static_cast<int32_t>(gmpi::drawing::CapStyle::Round);
    properties.endCap = static_cast<int32_t>(gmpi::drawing::CapStyle::Square);
    properties.dashCap = static_cast<int32_t>(gmpi::drawing::CapStyle::Triangle);
    properties.lineJoin = 2;
    properties.miterLimit = 4.0f;
    properties.dashStyle = static_cast<int32_t>(gmpi::drawing::DashStyle::Custom);
    properties.dashOffset = 0.5f;
    const float dashes[] = {2.0f, 1.0f, 0.5f};
    drawtest::Ref<old::IMpStrokeStyle> style;
    ASSERT_EQ(oldFactory.CreateStrokeStyle(&properties, dashes, 3, style.put()), 0);
    EXPECT_EQ(style->GetStartCap(), 2);
    EXPECT_EQ(style->GetEndCap(), 1);
    EXPECT_EQ(style->GetDashCap(), 3);
    EXPECT_EQ(style->GetLineJoin(), 2);
    EXPECT_EQ(style->GetMiterLimit(), 4.0f);
    EXPECT_EQ(style->GetDashStyle(), 5);
    EXPECT_EQ(style->GetDashOffset(), 0.5f);
    ASSERT_EQ(style->GetDashesCount(), 3);
    // One slot more than there are dashes, filled with 9. Asked for 4, GetDashes must copy the 3
    // it has and leave the last slot at 9.
    float read[4] = {9, 9, 9, 9};
    style->GetDashes(read, 4);
    EXPECT_EQ(read[0], 2.0f);
    EXPECT_EQ(read[2], 0.5f);
    EXPECT_EQ(read[3], 9.0f);
    style->GetDashes(read, 1);

    // The newer style behind it took the start cap as its caps.
    auto* adapter = dynamic_cast<wb::GmpiToSDK3Context_base::g3_StrokeStyle*>(style.get());
    ASSERT_NE(adapter, nullptr);
    // Goes from the newer interface to the class that implements it, because the properties are
    // read from that class. The result is checked before use.
    const auto* newer = gmpi::directx::ourStrokeStyle(adapter->native());
    ASSERT_NE(newer, nullptr);
    // The newer properties have room for one cap only, here 2 for round. The end and dash caps, 1
    // and 3, do not fit there, yet the older getters above still give them back.
    EXPECT_EQ(newer->properties().lineCap, 2);
}

TEST(LegacyResources, TheFactoryAdapterPassesOtherIdsToTheNewerFactory)
{
    wb::GmpiToSDK3Factory oldFactory(&factory());
    void* out = nullptr;
    EXPECT_EQ(oldFactory.queryInterface(old::SE_IID_FACTORY2_MPGUI, &out), 0);
    // Both older factory ids lead to one and the same face, so a caller that asks for the first
    // version holds the second as well.
    EXPECT_EQ(out, static_cast<old::IMpFactory2*>(&oldFactory));
    EXPECT_EQ(oldFactory.queryInterface(old::SE_IID_FACTORY_MPGUI, &out), 0);
    EXPECT_EQ(out, static_cast<old::IMpFactory2*>(&oldFactory));
    EXPECT_EQ(oldFactory.queryInterface(api::IFactory_iid, &out), 0);
    // The newer id yields the wrapped factory itself, which lets code holding the older factory
    // reach the newer one.
    EXPECT_EQ(out, static_cast<api::IFactory*>(&factory()));
}

TEST(LegacyResources, ImagesAreEightBitPremultipliedAndLockAsSuch)
{
    wb::GmpiToSDK3Factory oldFactory(&factory());
    drawtest::Ref<old::IMpBitmap> image;
    ASSERT_EQ(oldFactory.CreateImage(3, 2, image.put()), 0);
    old::MP1_SIZE_U size;
    EXPECT_EQ(image->GetSize(&size), 0);
    EXPECT_EQ(size.width, 3u);
    // Declared after the image, so the lock is released before the bitmap it belongs to.
    drawtest::Ref<old::IMpBitmapPixels> pixels;
    ASSERT_EQ(image->lockPixelsOld(pixels.put(), false), 0);
    EXPECT_EQ(pixels->getPixelFormat(), 2308);
    EXPECT_NE(pixels->getAddress(), nullptr);
    // Three pixels of 4 bytes need 12, but a row may be padded. Code that walks the rows must step
    // by this value and not by the width.
    EXPECT_GE(pixels->getBytesPerRow(), 12);

    drawtest::Ref<old::IMpBitmap> none;
    // An image without pixels is refused with an error and leaves no object behind.
    EXPECT_NE(oldFactory.CreateImage(0, 0, none.put()), 0);
    EXPECT_EQ(none.get(), nullptr);
}

TEST(LegacyResources, GeometryThroughTheOlderSinkAndItsTests)
{
    wb::GmpiToSDK3Factory oldFactory(&factory());
    drawtest::Ref<old::IMpPathGeometry> geometry;
    ASSERT_EQ(oldFactory.CreatePathGeometry(geometry.put()), 0);

    // Before its sink closes the geometry cannot be tested: false, an empty rectangle and -1.
    bool contains = true;
    // The flag starts as true and the rectangle below as all ones, so the values checked
    // afterwards must have been written by the failing calls.
    EXPECT_EQ(geometry->FillContainsPoint({5, 5}, nullptr, &contains), gmpi::result::fail);
    EXPECT_FALSE(contains);
    old::MP1_RECT bounds{1, 1, 1, 1};
    EXPECT_EQ(geometry->GetWidenedBounds(1.0f, nullptr, nullptr, &bounds), gmpi::result::fail);
    EXPECT_EQ(bounds.right, 0.0f);

    drawtest::Ref<old::IMpGeometrySink> sink;
    ASSERT_EQ(geometry->Open(sink.put()), 0);
    old::IMpGeometrySink2* sink2 = nullptr;
    // The second sink version is a further reference to the same sink, held in a raw pointer and
    // released by hand after Close.
    ASSERT_EQ(sink->queryInterface(old::SE_IID_GEOMETRYSINK2_MPGUI, reinterpret_cast<void**>(&sink2)), 0);
    sink2->BeginFigure({0, 0}, 0);
    sink2->AddLine({10, 0});
    sink2->AddLine({10, 10});
    sink2->AddLine({0, 10});
    sink2->EndFigure(1);
    // Close turns the recorded figure into something that can be tested. The same calls that
    // failed above succeed from here on.
    EXPECT_EQ(sink2->Close(), 0);
    sink2->release();

    EXPECT_EQ(geometry->FillContainsPoint({5, 5}, nullptr, &contains), 0);
    EXPECT_TRUE(contains);
    EXPECT_EQ(geometry->FillContainsPoint({15, 5}, nullptr, &contains), 0);
    EXPECT_FALSE(contains);
    // The point (10,5) is on the right edge, in the middle of the pen that covers 9 to 11.
    EXPECT_EQ(geometry->StrokeContainsPoint({10, 5}, 2.0f, nullptr, nullptr, &contains), 0);
    EXPECT_TRUE(contains);
    EXPECT_EQ(geometry->GetWidenedBounds(2.0f, nullptr, nullptr, &bounds), 0);
    // Half the pen is added to the edge: 10 + 1 = 11.
    EXPECT_NEAR(bounds.right, 11.0f, 0.5f);

    drawtest::Ref<old::IMpGeometrySink> second;
    // A geometry is built once, also through the older interface: after the first sink has closed,
    // another Open fails and gives no sink.
    EXPECT_NE(geometry->Open(second.put()), 0);
    EXPECT_EQ(second.get(), nullptr);
}

TEST(LegacyResources, TextIsMeasuredWithoutWrapping)
{
    wb::GmpiToSDK3Factory oldFactory(&factory());
    drawtest::Ref<old::IMpTextFormat> format;
    ASSERT_EQ(oldFactory.CreateTextFormat("Arial", nullptr, 400, 0, 5, 20.0f, nullptr, format.put()), 0);
    const std::string text = "a fairly long line that would wrap in a narrow box";
    old::MP1_SIZE size;
    // The length is passed along with the pointer, so the call is not told any box width to wrap
    // at.
    ASSERT_EQ(format->GetTextExtentU(text.data(), static_cast<int32_t>(text.size()), &size), 0);
    // The text has 50 characters, so 300 asks for an average of just 6 DIPs each at size 20. A
    // wrapped measurement would come out narrower and taller.
    EXPECT_GT(size.width, 300.0f);
    // One line at size 20 fits below 40, while two lines would not.
    EXPECT_LT(size.height, 40.0f);
}
