/*
 * Translates drawing calls of the older interface into calls on the inner context. Drawing methods
 * take the older resource adapters apart and forward the newer objects found in them. Creation
 * methods go the other way: the inner context makes the object, an adapter takes it in, and the
 * adapter is handed out under its older id. Transforms and clips are not stored here, as the inner
 * context holds them. The two concrete faces share all of this and differ in queryInterface and
 * lifetime: one lives uncounted inside its owner, the other is counted and releases its offscreen
 * target at the end.
 */
#include "drawing/legacy/GmpiToSDK3Context.h"

#include "drawing/legacy/GmpiToSDK3Factory.h"
#include "drawing/legacy/LegacyResources.h"

#include <vector>

namespace wb
{
namespace
{
// Accepts a null out pointer, so methods can call it before they check their arguments. The
// caller's pointer is then null on each early failure return, not left with an old value.
template <class Out> void clearOut(Out** out)
{
    if (out)
        *out = nullptr;
}
} // namespace

// Hands out the stored pointer without adding a reference, and does nothing when there is no place
// to put it.
void GmpiToSDK3Context_base::GetFactory(oldapi::IMpFactory** factory)
{
    if (factory)
        *factory = factory_;
}

// The older bitmap brush properties are left unnamed because the newer call has no parameter for
// them; only the general brush properties are passed on.
int32_t GmpiToSDK3Context_base::CreateBitmapBrush(oldapi::IMpBitmap* bitmap, const oldapi::MP1_BITMAP_BRUSH_PROPERTIES*,
                                                  const oldapi::MP1_BRUSH_PROPERTIES* brushProperties,
                                                  oldapi::IMpBitmapBrush** returnBitmapBrush)
{
    clearOut(returnBitmapBrush);
    newapi::IBitmap* inner = unwrapBitmap(bitmap);
    // A null result means that no newer bitmap could be taken from the argument, so the inner
    // context is not called at all.
    if (!inner || !returnBitmapBrush)
        return gmpi::result::fail;
    newapi::IBitmapBrush* brush = nullptr;
    const int32_t result = inner_->createBitmapBrush(inner, brushProperties, &brush);
    // The adapter is built only if a brush came back; otherwise null goes along with the result
    // code. The factory travels with each adapter made in this class.
    return handOutCreated(result, brush ? new g3_BitmapBrush(brush, factory_) : nullptr,
                          oldapi::SE_IID_BITMAPBRUSH_MPGUI, returnBitmapBrush);
}

int32_t GmpiToSDK3Context_base::CreateSolidColorBrush(const oldapi::MP1_COLOR* color,
                                                      oldapi::IMpSolidColorBrush** returnSolidColorBrush)
{
    clearOut(returnSolidColorBrush);
    // The colour has to be checked here because it is dereferenced below, when the adapter
    // receives it.
    if (!color || !returnSolidColorBrush)
        return gmpi::result::fail;
    // The older call has no brush properties, so a default-constructed set stands in for them.
    const gmpi::drawing::BrushProperties defaults;
    newapi::ISolidColorBrush* brush = nullptr;
    const int32_t result = inner_->createSolidColorBrush(color, &defaults, &brush);
    return handOutCreated(result, brush ? new g3_SolidColorBrush(brush, *color, factory_) : nullptr,
                          oldapi::SE_IID_SOLIDCOLORBRUSH_MPGUI, returnSolidColorBrush);
}

int32_t GmpiToSDK3Context_base::CreateGradientStopCollection(const oldapi::MP1_GRADIENT_STOP* gradientStops,
                                                             uint32_t gradientStopsCount,
                                                             oldapi::IMpGradientStopCollection** returnCollection)
{
    clearOut(returnCollection);
    if (!returnCollection)
        return gmpi::result::fail;
    newapi::IGradientstopCollection* stops = nullptr;
    // The older signature carries no extend mode, so 0 is passed each time. The stops and their
    // count go through as given.
    const int32_t result = inner_->createGradientstopCollection(gradientStops, gradientStopsCount, 0, &stops);
    return handOutCreated(result, stops ? new g3_GradientStopCollection(stops, factory_) : nullptr,
                          oldapi::SE_IID_GRADIENTSTOPCOLLECTION_MPGUI, returnCollection);
}

int32_t
GmpiToSDK3Context_base::CreateLinearGradientBrush(const oldapi::MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* linearProperties,
                                                  const oldapi::MP1_BRUSH_PROPERTIES* brushProperties,
                                                  oldapi::IMpGradientStopCollection* gradientStopCollection,
                                                  oldapi::IMpLinearGradientBrush** returnBrush)
{
    clearOut(returnBrush);
    // The inner context needs its own kind of stop collection, so the adapter made by
    // CreateGradientStopCollection is opened here. If that yields nothing, the method fails before
    // any brush is created.
    newapi::IGradientstopCollection* stops = unwrapStops(gradientStopCollection);
    if (!stops || !returnBrush)
        return gmpi::result::fail;
    newapi::ILinearGradientBrush* brush = nullptr;
    const int32_t result = inner_->createLinearGradientBrush(linearProperties, brushProperties, stops, &brush);
    return handOutCreated(result, brush ? new g3_LinearGradientBrush(brush, factory_) : nullptr,
                          oldapi::SE_IID_LINEARGRADIENTBRUSH_MPGUI, returnBrush);
}

int32_t
GmpiToSDK3Context_base::CreateRadialGradientBrush(const oldapi::MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* radialProperties,
                                                  const oldapi::MP1_BRUSH_PROPERTIES* brushProperties,
                                                  oldapi::IMpGradientStopCollection* gradientStopCollection,
                                                  oldapi::IMpRadialGradientBrush** returnBrush)
{
    clearOut(returnBrush);
    // Same rule as for the linear brush: without a newer stop collection there is nothing to build
    // from, and the call fails with returnBrush already cleared.
    newapi::IGradientstopCollection* stops = unwrapStops(gradientStopCollection);
    if (!stops || !returnBrush)
        return gmpi::result::fail;
    newapi::IRadialGradientBrush* brush = nullptr;
    const int32_t result = inner_->createRadialGradientBrush(radialProperties, brushProperties, stops, &brush);
    return handOutCreated(result, brush ? new g3_RadialGradientBrush(brush, factory_) : nullptr,
                          oldapi::SE_IID_RADIALGRADIENTBRUSH_MPGUI, returnBrush);
}

// Pattern for the drawing methods below: points, rectangles and other plain values pass through
// unconverted, brush and stroke style are unwrapped for this one call, and the inner context's
// result code is returned unchanged.
int32_t GmpiToSDK3Context_base::DrawLine(oldapi::MP1_POINT point0, oldapi::MP1_POINT point1, oldapi::IMpBrush* brush,
                                         float strokeWidth, oldapi::IMpStrokeStyle* strokeStyle)
{
    return inner_->drawLine(point0, point1, unwrapBrush(brush), strokeWidth, unwrapStrokeStyle(strokeStyle));
}

int32_t GmpiToSDK3Context_base::DrawRectangle(const oldapi::MP1_RECT* rect, oldapi::IMpBrush* brush, float strokeWidth,
                                              oldapi::IMpStrokeStyle* strokeStyle)
{
    return inner_->drawRectangle(rect, unwrapBrush(brush), strokeWidth, unwrapStrokeStyle(strokeStyle));
}

int32_t GmpiToSDK3Context_base::FillRectangle(const oldapi::MP1_RECT* rect, oldapi::IMpBrush* brush)
{
    return inner_->fillRectangle(rect, unwrapBrush(brush));
}

int32_t GmpiToSDK3Context_base::DrawRoundedRectangle(const oldapi::MP1_ROUNDED_RECT* roundedRect,
                                                     oldapi::IMpBrush* brush, float strokeWidth,
                                                     oldapi::IMpStrokeStyle* strokeStyle)
{
    return inner_->drawRoundedRectangle(roundedRect, unwrapBrush(brush), strokeWidth, unwrapStrokeStyle(strokeStyle));
}

int32_t GmpiToSDK3Context_base::FillRoundedRectangle(const oldapi::MP1_ROUNDED_RECT* roundedRect,
                                                     oldapi::IMpBrush* brush)
{
    return inner_->fillRoundedRectangle(roundedRect, unwrapBrush(brush));
}

int32_t GmpiToSDK3Context_base::DrawEllipse(const oldapi::MP1_ELLIPSE* ellipse, oldapi::IMpBrush* brush,
                                            float strokeWidth, oldapi::IMpStrokeStyle* strokeStyle)
{
    return inner_->drawEllipse(ellipse, unwrapBrush(brush), strokeWidth, unwrapStrokeStyle(strokeStyle));
}

int32_t GmpiToSDK3Context_base::FillEllipse(const oldapi::MP1_ELLIPSE* ellipse, oldapi::IMpBrush* brush)
{
    return inner_->fillEllipse(ellipse, unwrapBrush(brush));
}

int32_t GmpiToSDK3Context_base::DrawGeometry(oldapi::IMpPathGeometry* geometry, oldapi::IMpBrush* brush,
                                             float strokeWidth, oldapi::IMpStrokeStyle* strokeStyle)
{
    return inner_->drawGeometry(unwrapGeometry(geometry), unwrapBrush(brush), strokeWidth,
                                unwrapStrokeStyle(strokeStyle));
}

// Both brushes go through the same unwrapping, so the opacity brush must also be one of the older
// adapters.
int32_t GmpiToSDK3Context_base::FillGeometry(oldapi::IMpPathGeometry* geometry, oldapi::IMpBrush* brush,
                                             oldapi::IMpBrush* opacityBrush)
{
    return inner_->fillGeometry(unwrapGeometry(geometry), unwrapBrush(brush), unwrapBrush(opacityBrush));
}

int32_t GmpiToSDK3Context_base::DrawBitmap(oldapi::IMpBitmap* bitmap, const oldapi::MP1_RECT* destinationRectangle,
                                           float opacity, int32_t interpolationMode,
                                           const oldapi::MP1_RECT* sourceRectangle)
{
    newapi::IBitmap* inner = unwrapBitmap(bitmap);
    if (!inner)
        return gmpi::result::fail;
    return inner_->drawBitmap(inner, destinationRectangle, opacity, interpolationMode, sourceRectangle);
}

int32_t GmpiToSDK3Context_base::DrawTextU(const char* utf8String, int32_t stringLength,
                                          oldapi::IMpTextFormat* textFormat, const oldapi::MP1_RECT* layoutRect,
                                          oldapi::IMpBrush* defaultForegroundBrush, int32_t options)
{
    // The older length is signed and the newer one unsigned. A plain cast would turn -1 into
    // 4294967295, so zero and negative lengths all become 0, while 12 stays 12.
    const uint32_t length = stringLength > 0 ? static_cast<uint32_t>(stringLength) : 0u;
    return inner_->drawTextU(utf8String, length, unwrapTextFormat(textFormat), layoutRect,
                             unwrapBrush(defaultForegroundBrush), options);
}

// Acts directly on the inner context, so the new transform also holds for drawing that reaches
// that context by another route. A GUI that changes it for a while should read the old one with
// GetTransform and put it back.
int32_t GmpiToSDK3Context_base::SetTransform(const oldapi::MP1_MATRIX_3X2* transform)
{
    return inner_->setTransform(transform);
}

int32_t GmpiToSDK3Context_base::GetTransform(oldapi::MP1_MATRIX_3X2* returnTransform)
{
    return inner_->getTransform(returnTransform);
}

int32_t GmpiToSDK3Context_base::PushAxisAlignedClip(const oldapi::MP1_RECT* clipRect)
{
    return inner_->pushAxisAlignedClip(clipRect);
}

int32_t GmpiToSDK3Context_base::PopAxisAlignedClip()
{
    return inner_->popAxisAlignedClip();
}

int32_t GmpiToSDK3Context_base::GetAxisAlignedClip(oldapi::MP1_RECT* returnClipRect)
{
    return inner_->getAxisAlignedClip(returnClipRect);
}

int32_t GmpiToSDK3Context_base::Clear(const oldapi::MP1_COLOR* clearColor)
{
    return inner_->clear(clearColor);
}

int32_t GmpiToSDK3Context_base::BeginDraw()
{
    return inner_->beginDraw();
}

int32_t GmpiToSDK3Context_base::EndDraw()
{
    return inner_->endDraw();
}

// The adapter owns the target from its construction and releases it in its destructor, so neither
// this method nor its callers may release the target afterwards. Both ways of making an offscreen
// target end here, which is why the target must be non-null.
int32_t GmpiToSDK3Context_base::handOutRenderTarget(newapi::IBitmapRenderTarget* target,
                                                    oldapi::IMpBitmapRenderTarget** returnBitmapRenderTarget)
{
    auto* adapter = new g3_BitmapRenderTarget(target, factory_);
    return handOutLegacy(adapter, oldapi::SE_IID_BITMAP_RENDERTARGET_MPGUI, returnBitmapRenderTarget);
}

int32_t GmpiToSDK3Context_base::CreateCompatibleRenderTarget(const oldapi::MP1_SIZE* desiredSize,
                                                             oldapi::IMpBitmapRenderTarget** returnBitmapRenderTarget)
{
    clearOut(returnBitmapRenderTarget);
    if (!desiredSize || !returnBitmapRenderTarget)
        return gmpi::result::fail;
    newapi::IBitmapRenderTarget* target = nullptr;
    const int32_t result = inner_->createCompatibleRenderTarget(*desiredSize, 0, &target);
    // An error code from the inner context is passed on as it is. Success without a target is
    // turned into a failure, so a caller that sees ok can rely on having a target.
    if (result != gmpi::result::ok || !target)
        return result == gmpi::result::ok ? gmpi::result::fail : result;
    return handOutRenderTarget(target, returnBitmapRenderTarget);
}

int32_t GmpiToSDK3Context_base::GetBitmap(oldapi::IMpBitmap** returnBitmap)
{
    clearOut(returnBitmap);
    if (!returnBitmap)
        return gmpi::result::fail;
    newapi::IBitmapRenderTarget* target = nullptr;
    // The inner context is known here only as a device context, so it is asked whether it is also
    // a bitmap render target. Success brings a reference that this method has to give back.
    int32_t result = inner_->queryInterface(&newapi::IBitmapRenderTarget_iid, reinterpret_cast<void**>(&target));
    if (result != gmpi::result::ok || !target)
        return result == gmpi::result::ok ? gmpi::result::fail : result;
    newapi::IBitmap* bitmap = nullptr;
    result = target->getBitmap(&bitmap);
    // Released before the result is checked, so the reference is given back exactly once whether
    // getBitmap worked or not. The bitmap has its own reference, which passes to the adapter
    // below.
    target->release();
    if (result != gmpi::result::ok || !bitmap)
        return result == gmpi::result::ok ? gmpi::result::fail : result;
    return handOutLegacy(new g3_Bitmap(bitmap, factory_), oldapi::SE_IID_BITMAP_MPGUI, returnBitmap);
}

// The owner answers for its extension, so a caller holding only the extension can get back to the
// drawing face, and both give the same answer for each id.
int32_t GmpiToSDK3Context_base::ExtAdapter::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return owner_->queryInterface(iid, returnInterface);
}

// Counting goes to the owner because the extension is a member of it and cannot outlive it. With
// an offscreen target, holding the extension therefore keeps the whole target alive; with the
// uncounted face this changes nothing.
int32_t GmpiToSDK3Context_base::ExtAdapter::addRef()
{
    return owner_->addRef();
}

int32_t GmpiToSDK3Context_base::ExtAdapter::release()
{
    return owner_->release();
}

int32_t
GmpiToSDK3Context_base::ExtAdapter::CreateBitmapRenderTarget(oldapi::MP1_SIZE_U desiredSize, bool,
                                                             oldapi::IMpBitmapRenderTarget** returnBitmapRenderTarget)
{
    clearOut(returnBitmapRenderTarget);
    if (!returnBitmapRenderTarget)
        return gmpi::result::fail;
    // The newer call takes its size in floats. A request for 640 by 480 pixels becomes 640.0 by
    // 480.0, and whole numbers up to 16777216 convert exactly.
    const gmpi::drawing::Size size{static_cast<float>(desiredSize.width), static_cast<float>(desiredSize.height)};
    newapi::IBitmapRenderTarget* target = nullptr;
    const int32_t result = owner_->inner()->createCompatibleRenderTarget(size, 0, &target);
    if (result != gmpi::result::ok || !target)
        return result == gmpi::result::ok ? gmpi::result::fail : result;
    // This method is protected in the owner's class, but a nested class may call it. The target's
    // reference moves on with the call.
    return owner_->handOutRenderTarget(target, returnBitmapRenderTarget);
}

int32_t GmpiToSDK3Context::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    // The extension is a separate object inside this one, so its own address must be returned; a
    // cast of this would give the caller the wrong method table.
    if (iid == oldapi::SE_IID_DEVICECONTEXT_EXT_MPGUI)
    {
        *returnInterface = static_cast<oldapi::IMpDeviceContextExt*>(&extension_);
        return gmpi::result::ok;
    }
    // No reference is added here or above, since addRef and release do nothing on this face. The
    // pointer is good only as long as the owner lives.
    if (iid == oldapi::SE_IID_DEVICECONTEXT_MPGUI || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<oldapi::IMpDeviceContext*>(this);
        return gmpi::result::ok;
    }
    // The render target id is not matched above, so it ends up here like any unknown id. Without a
    // fallback the answer is notSupported, and the out pointer stays null.
    return fallback_ ? fallback_->queryInterface(iid, returnInterface) : gmpi::result::notSupported;
}

// The base class holds the same target as inner_ but does not release it, so this is the one
// release that matches the reference taken over at construction.
g3_BitmapRenderTarget::~g3_BitmapRenderTarget()
{
    if (target_)
        target_->release();
}

int32_t g3_BitmapRenderTarget::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    // One pointer serves all three ids because the older render target interface derives from the
    // older device context interface, which in turn supplies the unknown methods.
    if (iid == oldapi::SE_IID_BITMAP_RENDERTARGET_MPGUI || iid == oldapi::SE_IID_DEVICECONTEXT_MPGUI ||
        iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<oldapi::IMpBitmapRenderTarget*>(this);
        addRef();
        return gmpi::result::ok;
    }
    if (iid == oldapi::SE_IID_DEVICECONTEXT_EXT_MPGUI)
    {
        *returnInterface = static_cast<oldapi::IMpDeviceContextExt*>(&extension_);
        // Adds to the target's own count. The caller later calls release on the extension, which
        // forwards it to this object, so the two balance.
        addRef();
        return gmpi::result::ok;
    }
    // No reference is added on this path, because the pointer belongs to the fallback and not to
    // this object.
    return fallback_ ? fallback_->queryInterface(iid, returnInterface) : gmpi::result::notSupported;
}
} // namespace wb
