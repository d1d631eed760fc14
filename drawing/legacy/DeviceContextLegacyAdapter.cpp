/*
 * Wraps one drawing context so that a client can reach both the newer interface and the older one
 * from the same object. Newer calls go straight to context_ with arguments and result codes
 * unchanged, while queries for the two older context ids go to legacy_, which is built over the
 * same context and factory. No drawing state is kept here: transform, clips and the reference
 * count are the context's own. The methods with logic of their own are queryInterface and
 * getBitmap.
 */
#include "drawing/legacy/DeviceContextLegacyAdapter.h"

#include "drawing/legacy/GmpiToSDK3Factory.h"

namespace api = gmpi::drawing::api;
namespace d = gmpi::drawing;

// The context gains a reference here, dropped in the destructor. The factory gets none in this
// body, yet the destructor releases it, so a caller that passes a factory gives one reference
// away. A null factory is skipped on release.
DeviceContextLegacyAdapter::DeviceContextLegacyAdapter(api::IDeviceContext* context, wb::GmpiToSDK3Factory* factory)
    : context_(context), factory_(factory), legacy_(context, factory)
{
    context_->addRef();
}

DeviceContextLegacyAdapter::~DeviceContextLegacyAdapter()
{
    context_->release();
    if (factory_)
        factory_->release();
}

// Answers in three steps: older context ids from legacy_, the two newer context ids from this
// adapter, and others from the wrapped context. A client asking for a newer context interface thus
// stays on the adapter and can still ask it for the older one, while an id from the last group
// leads to whatever the context answers, outside the adapter.
int32_t DeviceContextLegacyAdapter::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    if (!iid)
        return gmpi::result::notSupported;
    if (*iid == GmpiDrawing_API::SE_IID_DEVICECONTEXT_MPGUI || *iid == GmpiDrawing_API::SE_IID_DEVICECONTEXT_EXT_MPGUI)
        return legacy_.queryInterface(*iid, returnInterface);
    // Both ids get the same pointer, even when the wrapped context is no render target; getBitmap
    // finds that out when it is called.
    if (*iid == api::IBitmapRenderTarget_iid || *iid == api::IDeviceContext_iid)
    {
        *returnInterface = static_cast<api::IBitmapRenderTarget*>(this);
        addRef();
        return gmpi::result::ok;
    }
    return context_->queryInterface(iid, returnInterface);
}

// The count is the context's, so references to the adapter and to the context form one total.
int32_t DeviceContextLegacyAdapter::addRef()
{
    return context_->addRef();
}

// Never deletes the adapter: its owner must destroy it. While the callers' releases balance, the
// adapter's own reference keeps context_ alive until then.
int32_t DeviceContextLegacyAdapter::release()
{
    return context_->release();
}

// Gives the context's own factory, not the factory_ passed to the constructor. The null check on
// the output is left to the context, as in the other forwarded calls.
int32_t DeviceContextLegacyAdapter::getFactory(api::IFactory** returnFactory)
{
    return context_->getFactory(returnFactory);
}

// The brush comes from the wrapped context and is handed on unwrapped, as are the ones below, so
// it can go straight back into the draw calls.
int32_t DeviceContextLegacyAdapter::createBitmapBrush(api::IBitmap* bitmap, const d::BrushProperties* brushProperties,
                                                      api::IBitmapBrush** returnBitmapBrush)
{
    return context_->createBitmapBrush(bitmap, brushProperties, returnBitmapBrush);
}

int32_t DeviceContextLegacyAdapter::createSolidColorBrush(const d::Color* color,
                                                          const d::BrushProperties* brushProperties,
                                                          api::ISolidColorBrush** returnSolidColorBrush)
{
    return context_->createSolidColorBrush(color, brushProperties, returnSolidColorBrush);
}

int32_t DeviceContextLegacyAdapter::createGradientstopCollection(const d::Gradientstop* gradientstops,
                                                                 uint32_t gradientstopsCount, int32_t extendMode,
                                                                 api::IGradientstopCollection** returnCollection)
{
    return context_->createGradientstopCollection(gradientstops, gradientstopsCount, extendMode, returnCollection);
}

int32_t DeviceContextLegacyAdapter::createLinearGradientBrush(const d::LinearGradientBrushProperties* linearProperties,
                                                              const d::BrushProperties* brushProperties,
                                                              api::IGradientstopCollection* gradientstopCollection,
                                                              api::ILinearGradientBrush** returnBrush)
{
    return context_->createLinearGradientBrush(linearProperties, brushProperties, gradientstopCollection, returnBrush);
}

int32_t DeviceContextLegacyAdapter::createRadialGradientBrush(const d::RadialGradientBrushProperties* radialProperties,
                                                              const d::BrushProperties* brushProperties,
                                                              api::IGradientstopCollection* gradientstopCollection,
                                                              api::IRadialGradientBrush** returnBrush)
{
    return context_->createRadialGradientBrush(radialProperties, brushProperties, gradientstopCollection, returnBrush);
}

// Brush and stroke style pass through untouched, null included, so the context decides what they
// mean.
int32_t DeviceContextLegacyAdapter::drawLine(d::Point point0, d::Point point1, api::IBrush* brush, float strokeWidth,
                                             api::IStrokeStyle* strokeStyle)
{
    return context_->drawLine(point0, point1, brush, strokeWidth, strokeStyle);
}

int32_t DeviceContextLegacyAdapter::drawRectangle(const d::Rect* rect, api::IBrush* brush, float strokeWidth,
                                                  api::IStrokeStyle* strokeStyle)
{
    return context_->drawRectangle(rect, brush, strokeWidth, strokeStyle);
}

int32_t DeviceContextLegacyAdapter::fillRectangle(const d::Rect* rect, api::IBrush* brush)
{
    return context_->fillRectangle(rect, brush);
}

int32_t DeviceContextLegacyAdapter::drawRoundedRectangle(const d::RoundedRect* roundedRect, api::IBrush* brush,
                                                         float strokeWidth, api::IStrokeStyle* strokeStyle)
{
    return context_->drawRoundedRectangle(roundedRect, brush, strokeWidth, strokeStyle);
}

int32_t DeviceContextLegacyAdapter::fillRoundedRectangle(const d::RoundedRect* roundedRect, api::IBrush* brush)
{
    return context_->fillRoundedRectangle(roundedRect, brush);
}

int32_t DeviceContextLegacyAdapter::drawEllipse(const d::Ellipse* ellipse, api::IBrush* brush, float strokeWidth,
                                                api::IStrokeStyle* strokeStyle)
{
    return context_->drawEllipse(ellipse, brush, strokeWidth, strokeStyle);
}

int32_t DeviceContextLegacyAdapter::fillEllipse(const d::Ellipse* ellipse, api::IBrush* brush)
{
    return context_->fillEllipse(ellipse, brush);
}

int32_t DeviceContextLegacyAdapter::drawGeometry(api::IPathGeometry* pathGeometry, api::IBrush* brush,
                                                 float strokeWidth, api::IStrokeStyle* strokeStyle)
{
    return context_->drawGeometry(pathGeometry, brush, strokeWidth, strokeStyle);
}

int32_t DeviceContextLegacyAdapter::fillGeometry(api::IPathGeometry* pathGeometry, api::IBrush* brush,
                                                 api::IBrush* opacityBrush)
{
    return context_->fillGeometry(pathGeometry, brush, opacityBrush);
}

int32_t DeviceContextLegacyAdapter::drawBitmap(api::IBitmap* bitmap, const d::Rect* destinationRectangle, float opacity,
                                               int32_t interpolationMode, const d::Rect* sourceRectangle)
{
    return context_->drawBitmap(bitmap, destinationRectangle, opacity, interpolationMode, sourceRectangle);
}

int32_t DeviceContextLegacyAdapter::drawTextU(const char* string, uint32_t stringLength, api::ITextFormat* textFormat,
                                              const d::Rect* layoutRect, api::IBrush* defaultForegroundBrush,
                                              int32_t options)
{
    return context_->drawTextU(string, stringLength, textFormat, layoutRect, defaultForegroundBrush, options);
}

int32_t DeviceContextLegacyAdapter::drawRichText(api::IRichTextFormat* textFormat, const d::Rect* layoutRect,
                                                 api::IBrush* defaultForegroundBrush, int32_t options)
{
    return context_->drawRichText(textFormat, layoutRect, defaultForegroundBrush, options);
}

// Stored in the context and not cached here, so getTransform reads back the context's current
// value, whoever set it.
int32_t DeviceContextLegacyAdapter::setTransform(const d::Matrix3x2* transform)
{
    return context_->setTransform(transform);
}

int32_t DeviceContextLegacyAdapter::getTransform(d::Matrix3x2* returnTransform)
{
    return context_->getTransform(returnTransform);
}

// Pushes and pops act on the context's own clips, shared with other holders of the same context,
// so each user must balance its own.
int32_t DeviceContextLegacyAdapter::pushAxisAlignedClip(const d::Rect* clipRect)
{
    return context_->pushAxisAlignedClip(clipRect);
}

int32_t DeviceContextLegacyAdapter::popAxisAlignedClip()
{
    return context_->popAxisAlignedClip();
}

int32_t DeviceContextLegacyAdapter::getAxisAlignedClip(d::Rect* returnClipRect)
{
    return context_->getAxisAlignedClip(returnClipRect);
}

int32_t DeviceContextLegacyAdapter::clear(const d::Color* clearColor)
{
    return context_->clear(clearColor);
}

// No flag is kept here, so pairing this with endDraw is up to the caller.
int32_t DeviceContextLegacyAdapter::beginDraw()
{
    return context_->beginDraw();
}

int32_t DeviceContextLegacyAdapter::endDraw()
{
    return context_->endDraw();
}

// The new target is the context's and gets no adapter, so a query on it for an older id is
// answered by that target itself.
int32_t DeviceContextLegacyAdapter::createCompatibleRenderTarget(d::Size desiredSize, int32_t flags,
                                                                 api::IBitmapRenderTarget** returnBitmapRenderTarget)
{
    return context_->createCompatibleRenderTarget(desiredSize, flags, returnBitmapRenderTarget);
}

// context_ is held as a plain device context, so its render-target interface is asked for first.
// When the context has none, the call fails with *returnBitmap null.
int32_t DeviceContextLegacyAdapter::getBitmap(api::IBitmap** returnBitmap)
{
    if (!returnBitmap)
        return gmpi::result::fail;
    *returnBitmap = nullptr;
    api::IBitmapRenderTarget* target = nullptr;
    if (context_->queryInterface(&api::IBitmapRenderTarget_iid, reinterpret_cast<void**>(&target)) !=
            gmpi::result::ok ||
        !target)
        return gmpi::result::fail;
    const int32_t result = target->getBitmap(returnBitmap);
    // Drops the reference that the query added, whether or not getBitmap succeeded.
    target->release();
    return result;
}
