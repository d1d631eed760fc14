/*
 * Forwards the calls of the older resource interfaces to the newer objects the adapters hold, and
 * finds those newer objects again when an adapter comes back as an argument. Calls that differ in
 * shape are translated: newer getters write through a pointer where older ones return a value, and
 * newly locked pixels or opened sinks are wrapped before they are handed out. Destructors give
 * back the held reference through releaseHeld. The unwrap functions at the end go the other way,
 * from older argument to newer object, and give null for an object that isn't one of these
 * adapters.
 */
#include "drawing/legacy/LegacyResources.h"

#include <algorithm>

namespace wb
{
using G = GmpiToSDK3Context_base;

namespace
{
// Gives back the one reference an adapter holds. Taking the pointer by reference lets it clear the
// member too, so a second call on the same member does nothing.
template <class T> void releaseHeld(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}
} // namespace

G::g3_BitmapPixels::g3_BitmapPixels(newapi::IBitmapPixels* pixels) : pixels_(pixels) {}

G::g3_BitmapPixels::~g3_BitmapPixels()
{
    releaseHeld(pixels_);
}

int32_t G::g3_BitmapPixels::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    // Passes the older ids this adapter goes by; the other adapters below do the same with their
    // own lists.
    return answer(iid, returnInterface, {&oldapi::SE_IID_BITMAP_PIXELS_MPGUI});
}

uint8_t* G::g3_BitmapPixels::getAddress() const
{
    // Starts at null, so a newer call that fails without writing gives the caller null and not a
    // stray value. The two getters below start at 0 for the same reason.
    uint8_t* address = nullptr;
    pixels_->getAddress(&address);
    return address;
}

int32_t G::g3_BitmapPixels::getBytesPerRow() const
{
    int32_t bytesPerRow = 0;
    pixels_->getBytesPerRow(&bytesPerRow);
    return bytesPerRow;
}

int32_t G::g3_BitmapPixels::getPixelFormat() const
{
    int32_t format = 0;
    pixels_->getPixelFormat(&format);
    return format;
}

G::g3_Bitmap::g3_Bitmap(newapi::IBitmap* bitmap, oldapi::IMpFactory* factory) : bitmap_(bitmap), factory_(factory) {}

// Releases the bitmap but not factory_, which is a plain pointer the adapter does not own.
G::g3_Bitmap::~g3_Bitmap()
{
    releaseHeld(bitmap_);
}

int32_t G::g3_Bitmap::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&oldapi::SE_IID_BITMAP_MPGUI});
}

void G::g3_Bitmap::GetFactory(oldapi::IMpFactory** factory)
{
    // Hands the pointer out without adding a reference. A null output is ignored.
    if (factory)
        *factory = factory_;
}

// The newer interface reports whole pixels, so 640 by 480 comes back as 640.0 by 480.0. GetSize
// gives the unconverted integers.
oldapi::MP1_SIZE G::g3_Bitmap::GetSizeF()
{
    gmpi::drawing::SizeU size;
    bitmap_->getSizeU(&size);
    return {static_cast<float>(size.width), static_cast<float>(size.height)};
}

int32_t G::g3_Bitmap::lockPixelsOld(oldapi::IMpBitmapPixels** returnPixels, bool)
{
    // The older call carries no access flags, so it asks for both kinds of access and shares the
    // wrapping and error handling of lockPixels.
    return lockPixels(returnPixels, gmpi::drawing::BitmapLockFlags::Read | gmpi::drawing::BitmapLockFlags::Write);
}

int32_t G::g3_Bitmap::GetSize(oldapi::MP1_SIZE_U* returnSize)
{
    return bitmap_->getSizeU(returnSize);
}

// Wraps the newer pixel lock in a g3_BitmapPixels, which takes over the reference and releases it
// when the adapter is destroyed.
int32_t G::g3_Bitmap::lockPixels(oldapi::IMpBitmapPixels** returnPixels, int32_t flags)
{
    newapi::IBitmapPixels* pixels = nullptr;
    const int32_t result = bitmap_->lockPixels(&pixels, flags);
    // An ok result without pixels becomes fail, so ok tells the caller there is an adapter to use.
    // Other error codes pass through unchanged.
    if (result != gmpi::result::ok || !pixels)
        return result == gmpi::result::ok ? gmpi::result::fail : result;
    // The lock has already been taken at this point, so its reference has to be given back before
    // leaving; no adapter exists yet to do it.
    if (!returnPixels)
    {
        pixels->release();
        return gmpi::result::fail;
    }
    *returnPixels = new g3_BitmapPixels(pixels);
    return result;
}

// Runs for the four brush adapters as their base destructor, which is why none of them declares
// its own release.
G::g3_BrushBase::~g3_BrushBase()
{
    releaseHeld(brush_);
}

namespace
{
// Shared body of the GetFactory methods below. It adds no reference and tolerates a null output.
void answerFactory(oldapi::IMpFactory* factory, oldapi::IMpFactory** returnFactory)
{
    if (returnFactory)
        *returnFactory = factory;
}
} // namespace

int32_t G::g3_BitmapBrush::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&oldapi::SE_IID_BITMAPBRUSH_MPGUI});
}

void G::g3_BitmapBrush::GetFactory(oldapi::IMpFactory** factory)
{
    answerFactory(factory_, factory);
}

int32_t G::g3_SolidColorBrush::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&oldapi::SE_IID_SOLIDCOLORBRUSH_MPGUI});
}

void G::g3_SolidColorBrush::GetFactory(oldapi::IMpFactory** factory)
{
    answerFactory(factory_, factory);
}

void G::g3_SolidColorBrush::SetColor(const oldapi::MP1_COLOR* color)
{
    if (!color)
        return;
    // Kept as well as forwarded, because GetColor answers from color_ and does not ask the newer
    // brush.
    color_ = *color;
    // The downcast holds because the constructor accepts nothing but an ISolidColorBrush, which
    // the base stores as a plain IBrush.
    static_cast<newapi::ISolidColorBrush*>(brush_)->setColor(color);
}

int32_t G::g3_LinearGradientBrush::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&oldapi::SE_IID_LINEARGRADIENTBRUSH_MPGUI});
}

void G::g3_LinearGradientBrush::GetFactory(oldapi::IMpFactory** factory)
{
    answerFactory(factory_, factory);
}

int32_t G::g3_RadialGradientBrush::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&oldapi::SE_IID_RADIALGRADIENTBRUSH_MPGUI});
}

void G::g3_RadialGradientBrush::GetFactory(oldapi::IMpFactory** factory)
{
    answerFactory(factory_, factory);
}

G::g3_GradientStopCollection::~g3_GradientStopCollection()
{
    releaseHeld(stops_);
}

int32_t G::g3_GradientStopCollection::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&oldapi::SE_IID_GRADIENTSTOPCOLLECTION_MPGUI});
}

void G::g3_GradientStopCollection::GetFactory(oldapi::IMpFactory** factory)
{
    answerFactory(factory_, factory);
}

G::g3_StrokeStyle::~g3_StrokeStyle()
{
    releaseHeld(style_);
}

int32_t G::g3_StrokeStyle::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&oldapi::SE_IID_STROKESTYLE_MPGUI});
}

void G::g3_StrokeStyle::GetFactory(oldapi::IMpFactory** factory)
{
    answerFactory(factory_, factory);
}

// With four dashes kept, a request for two copies the first two, and a request for six copies four
// and leaves the last two slots untouched. Callers can size the buffer with GetDashesCount.
void G::g3_StrokeStyle::GetDashes(float* dashes, int32_t dashesCount)
{
    // A negative count has to be stopped before the cast below, which would turn it into a huge
    // unsigned number and copy the full list.
    if (!dashes || dashesCount <= 0)
        return;
    const auto count = std::min(dashes_.size(), static_cast<std::size_t>(dashesCount));
    std::copy_n(dashes_.begin(), count, dashes);
}

G::g3_GeometrySink::~g3_GeometrySink()
{
    releaseHeld(sink_);
}

int32_t G::g3_GeometrySink::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    // Answers to both sink ids, since the adapter implements IMpGeometrySink2, the extended form.
    return answer(iid, returnInterface, {&oldapi::SE_IID_GEOMETRYSINK_MPGUI, &oldapi::SE_IID_GEOMETRYSINK2_MPGUI});
}

void G::g3_GeometrySink::BeginFigure(oldapi::MP1_POINT startPoint, int32_t figureBegin)
{
    sink_->beginFigure(startPoint, figureBegin);
}

void G::g3_GeometrySink::AddLines(const oldapi::MP1_POINT* points, uint32_t pointsCount)
{
    // Points and segments pass through without conversion in the sink methods, so the older and
    // newer structs must stay interchangeable.
    sink_->addLines(points, pointsCount);
}

void G::g3_GeometrySink::AddBeziers(const oldapi::MP1_BEZIER_SEGMENT* beziers, uint32_t beziersCount)
{
    sink_->addBeziers(beziers, beziersCount);
}

void G::g3_GeometrySink::EndFigure(int32_t figureEnd)
{
    sink_->endFigure(figureEnd);
}

int32_t G::g3_GeometrySink::Close()
{
    // The newer sink's result is the one place where this adapter can report a failure; the
    // drawing calls return nothing. Closing does not release the sink, which waits for the
    // destructor.
    return sink_->close();
}

void G::g3_GeometrySink::AddLine(oldapi::MP1_POINT point)
{
    sink_->addLine(point);
}

void G::g3_GeometrySink::AddBezier(const oldapi::MP1_BEZIER_SEGMENT* bezier)
{
    sink_->addBezier(bezier);
}

void G::g3_GeometrySink::AddQuadraticBezier(const oldapi::MP1_QUADRATIC_BEZIER_SEGMENT* bezier)
{
    sink_->addQuadraticBezier(bezier);
}

void G::g3_GeometrySink::AddQuadraticBeziers(const oldapi::MP1_QUADRATIC_BEZIER_SEGMENT* beziers, uint32_t beziersCount)
{
    sink_->addQuadraticBeziers(beziers, beziersCount);
}

void G::g3_GeometrySink::AddArc(const oldapi::MP1_ARC_SEGMENT* arc)
{
    sink_->addArc(arc);
}

void G::g3_GeometrySink::SetFillMode(int32_t fillMode)
{
    sink_->setFillMode(fillMode);
}

G::g3_PathGeometry::~g3_PathGeometry()
{
    releaseHeld(geometry_);
}

int32_t G::g3_PathGeometry::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&oldapi::SE_IID_PATHGEOMETRY_MPGUI});
}

void G::g3_PathGeometry::GetFactory(oldapi::IMpFactory** factory)
{
    answerFactory(factory_, factory);
}

// The caller receives a sink adapter that owns the newer sink. The output is null on each failing
// path that has somewhere to write.
int32_t G::g3_PathGeometry::Open(oldapi::IMpGeometrySink** returnGeometrySink)
{
    if (!returnGeometrySink)
        return gmpi::result::fail;
    *returnGeometrySink = nullptr;
    newapi::IGeometrySink* sink = nullptr;
    const int32_t result = geometry_->open(&sink);
    // Both conditions are needed: an error keeps its own code, while ok with no sink turns into
    // fail.
    if (result != gmpi::result::ok || !sink)
        return result == gmpi::result::ok ? gmpi::result::fail : result;
    *returnGeometrySink = new g3_GeometrySink(sink);
    return gmpi::result::ok;
}

int32_t G::g3_PathGeometry::StrokeContainsPoint(oldapi::MP1_POINT point, float strokeWidth,
                                                oldapi::IMpStrokeStyle* strokeStyle,
                                                const oldapi::MP1_MATRIX_3X2* worldTransform, bool* returnContains)
{
    if (!returnContains)
        return gmpi::result::fail;
    *returnContains = false;
    // The newer geometry can't take an older style, so the wrapped one is passed. A null style, or
    // one that isn't a g3_StrokeStyle, arrives as null.
    return geometry_->strokeContainsPoint(point, strokeWidth, unwrapStrokeStyle(strokeStyle), worldTransform,
                                          returnContains);
}

int32_t G::g3_PathGeometry::FillContainsPoint(oldapi::MP1_POINT point, const oldapi::MP1_MATRIX_3X2* worldTransform,
                                              bool* returnContains)
{
    if (!returnContains)
        return gmpi::result::fail;
    *returnContains = false;
    // The output was set to false first, so a call that fails without writing still leaves a
    // defined answer.
    return geometry_->fillContainsPoint(point, worldTransform, returnContains);
}

int32_t G::g3_PathGeometry::GetWidenedBounds(float strokeWidth, oldapi::IMpStrokeStyle* strokeStyle,
                                             const oldapi::MP1_MATRIX_3X2* worldTransform,
                                             oldapi::MP1_RECT* returnBounds)
{
    if (!returnBounds)
        return gmpi::result::fail;
    *returnBounds = {};
    // Takes the style through the same unwrapping as StrokeContainsPoint, and the bounds are
    // emptied beforehand for the same reason as the flag there.
    return geometry_->getWidenedBounds(strokeWidth, unwrapStrokeStyle(strokeStyle), worldTransform, returnBounds);
}

G::g3_TextFormat::~g3_TextFormat()
{
    releaseHeld(format_);
}

int32_t G::g3_TextFormat::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&oldapi::SE_IID_TEXTFORMAT_MPGUI});
}

int32_t G::g3_TextFormat::GetTextExtentU(const char* utf8String, int32_t stringLength, oldapi::MP1_SIZE* returnSize)
{
    // The older call has no width argument but the newer one needs a limit. Text wider than 100000
    // would meet that limit.
    return format_->getTextExtentU(utf8String, stringLength, 100000.0f, returnSize);
}

newapi::IBrush* unwrapBrush(oldapi::IMpBrush* brush)
{
    // A cast across the class, not down it: g3_BrushBase is no relative of IMpBrush, and the two
    // meet just in the concrete brush adapters. It needs run-time type information; a static_cast
    // would not compile.
    auto* adapter = dynamic_cast<G::g3_BrushBase*>(brush);
    return adapter ? adapter->native() : nullptr;
}

newapi::IStrokeStyle* unwrapStrokeStyle(oldapi::IMpStrokeStyle* style)
{
    // dynamic_cast gives null for a null pointer as well as for a foreign type, so one test covers
    // both. The pointer returned here and by the other unwrap functions is borrowed: no reference
    // is added.
    auto* adapter = dynamic_cast<G::g3_StrokeStyle*>(style);
    return adapter ? adapter->native() : nullptr;
}

newapi::IPathGeometry* unwrapGeometry(oldapi::IMpPathGeometry* geometry)
{
    auto* adapter = dynamic_cast<G::g3_PathGeometry*>(geometry);
    return adapter ? adapter->native() : nullptr;
}

newapi::ITextFormat* unwrapTextFormat(oldapi::IMpTextFormat* format)
{
    auto* adapter = dynamic_cast<G::g3_TextFormat*>(format);
    return adapter ? adapter->native() : nullptr;
}

newapi::IBitmap* unwrapBitmap(oldapi::IMpBitmap* bitmap)
{
    // Also matches classes derived from g3_Bitmap, which is not final; the same goes for
    // geometries and text formats.
    auto* adapter = dynamic_cast<G::g3_Bitmap*>(bitmap);
    return adapter ? adapter->native() : nullptr;
}

newapi::IGradientstopCollection* unwrapStops(oldapi::IMpGradientStopCollection* stops)
{
    auto* adapter = dynamic_cast<G::g3_GradientStopCollection*>(stops);
    return adapter ? adapter->native() : nullptr;
}
} // namespace wb
