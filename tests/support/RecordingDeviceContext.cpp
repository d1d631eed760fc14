/*
 * Turns each drawing call into one line of text, adds it to the log and then hands the unchanged
 * arguments to the real target, whose answer goes back to the caller. The line is written before
 * the call is passed on, so a call that the target refuses is in the log too. Small text helpers
 * build the lines, so equal arguments give equal lines whichever method wrote them. Interface
 * queries and reference counting leave no line. Two answers are not simply the target's: endDraw
 * can be told to fail, and getBitmap first has to ask the target for its bitmap interface.
 */
#include "support/RecordingDeviceContext.h"

#include <cstdio>
#include <initializer_list>

namespace wbtest
{
namespace api = gmpi::drawing::api;
namespace d = gmpi::drawing;

namespace
{
std::string numbers(std::initializer_list<double> values)
{
    std::string text;
    for (double value : values)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        // Each number prints at least one character, so the text is empty only before the first
        // one and no comma leads the list.
        if (!text.empty())
            text += ',';
        text += buffer;
    }
    return text;
}

// The word comes from the caller and the address is never printed, so the same drawing gives the
// same log in every run. Two different brushes therefore look alike.
std::string object(const void* pointer, const char* name)
{
    return pointer ? name : "null";
}

// Left, top, right, bottom. A null rectangle becomes a word, so the call still gets its line in
// the log and the null still reaches the target.
std::string rect(const d::Rect* r)
{
    return r ? numbers({r->left, r->top, r->right, r->bottom}) : "null";
}

// Red, green, blue, alpha as the plain component values, for example "1,0,0,1".
std::string colour(const d::Color* c)
{
    return c ? numbers({c->r, c->g, c->b, c->a}) : "null";
}

std::string call(const char* name, const std::string& arguments)
{
    return std::string(name) + "(" + arguments + ")";
}
} // namespace

// The target must not be null: it is used at once here and in every forwarded call without a
// check.
RecordingDeviceContext::RecordingDeviceContext(api::IDeviceContext* target) : target_(target)
{
    target_->addRef();
}

RecordingDeviceContext::~RecordingDeviceContext()
{
    // Gives back the one reference taken in the constructor. References that callers took through
    // addRef are theirs to release.
    target_->release();
}

int32_t RecordingDeviceContext::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    // With nowhere to put the answer, neither the recorder nor the target is asked.
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    // Both ids get the recorder, so code that asks its context for one of these interfaces goes on
    // being logged. Any other id, or a null one, goes to the target, and calls made through the
    // interface it hands out do not pass through here.
    if (iid && (*iid == api::IDeviceContext_iid || *iid == api::IBitmapRenderTarget_iid))
    {
        *returnInterface = static_cast<api::IBitmapRenderTarget*>(this);
        // The new reference is counted on the target, where the caller's later release() is
        // counted as well.
        addRef();
        return gmpi::result::ok;
    }
    return target_->queryInterface(iid, returnInterface);
}

// The recorder has no count of its own. As it holds one reference itself, balanced addRef and
// release calls from the drawing code leave the target alive until the recorder is destroyed.
int32_t RecordingDeviceContext::addRef()
{
    return target_->addRef();
}

int32_t RecordingDeviceContext::release()
{
    // Never deletes the recorder, whatever count the target answers; its lifetime is that of the
    // variable in the test.
    return target_->release();
}

int32_t RecordingDeviceContext::getFactory(api::IFactory** returnFactory)
{
    // Pointers for results are left out of the log, here and in the other methods that have them.
    log("getFactory()");
    return target_->getFactory(returnFactory);
}

int32_t RecordingDeviceContext::createBitmapBrush(api::IBitmap* bitmap, const d::BrushProperties* brushProperties,
                                                  api::IBitmapBrush** returnBitmapBrush)
{
    // The brush properties are passed on but not logged, as in the other brush methods.
    log(call("createBitmapBrush", object(bitmap, "bitmap")));
    return target_->createBitmapBrush(bitmap, brushProperties, returnBitmapBrush);
}

int32_t RecordingDeviceContext::createSolidColorBrush(const d::Color* color, const d::BrushProperties* brushProperties,
                                                      api::ISolidColorBrush** returnSolidColorBrush)
{
    log(call("createSolidColorBrush", colour(color)));
    return target_->createSolidColorBrush(color, brushProperties, returnSolidColorBrush);
}

int32_t RecordingDeviceContext::createGradientstopCollection(const d::Gradientstop* gradientstops,
                                                             uint32_t gradientstopsCount, int32_t extendMode,
                                                             api::IGradientstopCollection** returnCollection)
{
    // Only the number of stops and the extend mode are logged, not the stops themselves: two stops
    // with mode 0 give "createGradientstopCollection(2,0)".
    log(call("createGradientstopCollection", numbers({double(gradientstopsCount), double(extendMode)})));
    return target_->createGradientstopCollection(gradientstops, gradientstopsCount, extendMode, returnCollection);
}

int32_t RecordingDeviceContext::createLinearGradientBrush(const d::LinearGradientBrushProperties* linearProperties,
                                                          const d::BrushProperties* brushProperties,
                                                          api::IGradientstopCollection* gradientstopCollection,
                                                          api::ILinearGradientBrush** returnBrush)
{
    // Start point, then end point. A gradient from (0,0) to (10,0) is logged as
    // "createLinearGradientBrush(0,0,10,0 stops)".
    const std::string ends = linearProperties ? numbers({linearProperties->startPoint.x, linearProperties->startPoint.y,
                                                         linearProperties->endPoint.x, linearProperties->endPoint.y})
                                              : "null";
    log(call("createLinearGradientBrush", ends + " " + object(gradientstopCollection, "stops")));
    return target_->createLinearGradientBrush(linearProperties, brushProperties, gradientstopCollection, returnBrush);
}

int32_t RecordingDeviceContext::createRadialGradientBrush(const d::RadialGradientBrushProperties* radialProperties,
                                                          const d::BrushProperties* brushProperties,
                                                          api::IGradientstopCollection* gradientstopCollection,
                                                          api::IRadialGradientBrush** returnBrush)
{
    // The centre, then the two radii; these four numbers are all that the log shows of the radial
    // properties.
    const std::string shape = radialProperties ? numbers({radialProperties->center.x, radialProperties->center.y,
                                                          radialProperties->radiusX, radialProperties->radiusY})
                                               : "null";
    log(call("createRadialGradientBrush", shape + " " + object(gradientstopCollection, "stops")));
    return target_->createRadialGradientBrush(radialProperties, brushProperties, gradientstopCollection, returnBrush);
}

int32_t RecordingDeviceContext::drawLine(d::Point point0, d::Point point1, api::IBrush* brush, float strokeWidth,
                                         api::IStrokeStyle* strokeStyle)
{
    // The width is the fifth number, after the two points. A line from (0,0) to (10,5), 1 wide and
    // without a style, gives "drawLine(0,0,10,5,1 brush null)".
    log(call("drawLine", numbers({point0.x, point0.y, point1.x, point1.y, strokeWidth}) + " " + object(brush, "brush") +
                             " " + object(strokeStyle, "style")));
    return target_->drawLine(point0, point1, brush, strokeWidth, strokeStyle);
}

int32_t RecordingDeviceContext::drawRectangle(const d::Rect* r, api::IBrush* brush, float strokeWidth,
                                              api::IStrokeStyle* strokeStyle)
{
    // The width follows the four edges after a comma, so it reads as a fifth number:
    // "drawRectangle(2,2,18,18,1 brush null)". With a null rectangle the line starts
    // "drawRectangle(null,1".
    log(call("drawRectangle", rect(r) + "," + numbers({strokeWidth}) + " " + object(brush, "brush") + " " +
                                  object(strokeStyle, "style")));
    return target_->drawRectangle(r, brush, strokeWidth, strokeStyle);
}

int32_t RecordingDeviceContext::fillRectangle(const d::Rect* r, api::IBrush* brush)
{
    log(call("fillRectangle", rect(r) + " " + object(brush, "brush")));
    return target_->fillRectangle(r, brush);
}

int32_t RecordingDeviceContext::drawRoundedRectangle(const d::RoundedRect* roundedRect, api::IBrush* brush,
                                                     float strokeWidth, api::IStrokeStyle* strokeStyle)
{
    // Four edges, then the two corner radii. A null shape is the single word "null", not six of
    // them.
    const std::string shape =
        roundedRect ? rect(&roundedRect->rect) + "," + numbers({roundedRect->radiusX, roundedRect->radiusY}) : "null";
    // The stroke width comes seventh, after the edges and radii.
    log(call("drawRoundedRectangle",
             shape + "," + numbers({strokeWidth}) + " " + object(brush, "brush") + " " + object(strokeStyle, "style")));
    return target_->drawRoundedRectangle(roundedRect, brush, strokeWidth, strokeStyle);
}

int32_t RecordingDeviceContext::fillRoundedRectangle(const d::RoundedRect* roundedRect, api::IBrush* brush)
{
    const std::string shape =
        roundedRect ? rect(&roundedRect->rect) + "," + numbers({roundedRect->radiusX, roundedRect->radiusY}) : "null";
    log(call("fillRoundedRectangle", shape + " " + object(brush, "brush")));
    return target_->fillRoundedRectangle(roundedRect, brush);
}

int32_t RecordingDeviceContext::drawEllipse(const d::Ellipse* ellipse, api::IBrush* brush, float strokeWidth,
                                            api::IStrokeStyle* strokeStyle)
{
    // The ellipse's point, then its radii; drawEllipse adds the stroke width as a fifth number,
    // while fillEllipse stops at four.
    const std::string shape =
        ellipse ? numbers({ellipse->point.x, ellipse->point.y, ellipse->radiusX, ellipse->radiusY}) : "null";
    log(call("drawEllipse",
             shape + "," + numbers({strokeWidth}) + " " + object(brush, "brush") + " " + object(strokeStyle, "style")));
    return target_->drawEllipse(ellipse, brush, strokeWidth, strokeStyle);
}

int32_t RecordingDeviceContext::fillEllipse(const d::Ellipse* ellipse, api::IBrush* brush)
{
    const std::string shape =
        ellipse ? numbers({ellipse->point.x, ellipse->point.y, ellipse->radiusX, ellipse->radiusY}) : "null";
    log(call("fillEllipse", shape + " " + object(brush, "brush")));
    return target_->fillEllipse(ellipse, brush);
}

int32_t RecordingDeviceContext::drawGeometry(api::IPathGeometry* pathGeometry, api::IBrush* brush, float strokeWidth,
                                             api::IStrokeStyle* strokeStyle)
{
    // The geometry is a word, so a space and not a comma stands before the width:
    // "drawGeometry(geometry 1.5 brush null)". The path's outline does not show in the log.
    log(call("drawGeometry", object(pathGeometry, "geometry") + " " + numbers({strokeWidth}) + " " +
                                 object(brush, "brush") + " " + object(strokeStyle, "style")));
    return target_->drawGeometry(pathGeometry, brush, strokeWidth, strokeStyle);
}

int32_t RecordingDeviceContext::fillGeometry(api::IPathGeometry* pathGeometry, api::IBrush* brush,
                                             api::IBrush* opacityBrush)
{
    // Both brushes are written with the same word and only their place tells them apart:
    // "fillGeometry(geometry brush null)" has no opacity brush.
    log(call("fillGeometry",
             object(pathGeometry, "geometry") + " " + object(brush, "brush") + " " + object(opacityBrush, "brush")));
    return target_->fillGeometry(pathGeometry, brush, opacityBrush);
}

int32_t RecordingDeviceContext::drawBitmap(api::IBitmap* bitmap, const d::Rect* destinationRectangle, float opacity,
                                           int32_t interpolationMode, const d::Rect* sourceRectangle)
{
    // Opacity and interpolation mode are joined to the destination, and the source follows after a
    // space: "drawBitmap(bitmap 0,0,16,16,1,0 0,0,8,8)" draws an 8 by 8 part into 16 by 16 at
    // opacity 1 with mode 0.
    log(call("drawBitmap", object(bitmap, "bitmap") + " " + rect(destinationRectangle) + "," +
                               numbers({opacity, double(interpolationMode)}) + " " + rect(sourceRectangle)));
    return target_->drawBitmap(bitmap, destinationRectangle, opacity, interpolationMode, sourceRectangle);
}

int32_t RecordingDeviceContext::drawTextU(const char* string, uint32_t stringLength, api::ITextFormat* textFormat,
                                          const d::Rect* layoutRect, api::IBrush* defaultForegroundBrush,
                                          int32_t options)
{
    // Takes exactly stringLength bytes, so the text needs no terminating null and may be part of a
    // longer string.
    const std::string text = string ? std::string(string, stringLength) : std::string("null");
    // The text is put between quotes as it is, without escaping: "Hi" gives drawTextU("Hi" format
    // 0,0,50,20 brush 0).
    log(call("drawTextU", "\"" + text + "\" " + object(textFormat, "format") + " " + rect(layoutRect) + " " +
                              object(defaultForegroundBrush, "brush") + " " + numbers({double(options)})));
    return target_->drawTextU(string, stringLength, textFormat, layoutRect, defaultForegroundBrush, options);
}

int32_t RecordingDeviceContext::drawRichText(api::IRichTextFormat* textFormat, const d::Rect* layoutRect,
                                             api::IBrush* defaultForegroundBrush, int32_t options)
{
    // The call has no text argument, so the line names only the format, the layout rectangle, the
    // brush and the options.
    log(call("drawRichText", object(textFormat, "format") + " " + rect(layoutRect) + " " +
                                 object(defaultForegroundBrush, "brush") + " " + numbers({double(options)})));
    return target_->drawRichText(textFormat, layoutRect, defaultForegroundBrush, options);
}

int32_t RecordingDeviceContext::setTransform(const d::Matrix3x2* transform)
{
    // Row by row, with the translation last: the identity gives "setTransform(1,0,0,1,0,0)" and a
    // move by (5,7) gives "setTransform(1,0,0,1,5,7)".
    log(call("setTransform", transform ? numbers({transform->_11, transform->_12, transform->_21, transform->_22,
                                                  transform->_31, transform->_32})
                                       : "null"));
    return target_->setTransform(transform);
}

int32_t RecordingDeviceContext::getTransform(d::Matrix3x2* returnTransform)
{
    // Only the question is logged; the matrix is the one the target holds, as the recorder keeps
    // no copy.
    log("getTransform()");
    return target_->getTransform(returnTransform);
}

int32_t RecordingDeviceContext::pushAxisAlignedClip(const d::Rect* clipRect)
{
    log(call("pushAxisAlignedClip", rect(clipRect)));
    return target_->pushAxisAlignedClip(clipRect);
}

int32_t RecordingDeviceContext::popAxisAlignedClip()
{
    // The recorder does not count pushes and pops; a test can check that they pair up from the
    // order of the lines.
    log("popAxisAlignedClip()");
    return target_->popAxisAlignedClip();
}

int32_t RecordingDeviceContext::getAxisAlignedClip(d::Rect* returnClipRect)
{
    log("getAxisAlignedClip()");
    return target_->getAxisAlignedClip(returnClipRect);
}

int32_t RecordingDeviceContext::clear(const d::Color* clearColor)
{
    log(call("clear", colour(clearColor)));
    return target_->clear(clearColor);
}

int32_t RecordingDeviceContext::beginDraw()
{
    log("beginDraw()");
    return target_->beginDraw();
}

int32_t RecordingDeviceContext::endDraw()
{
    log("endDraw()");
    // The target ends its drawing before the failure is put in place of its answer, so its pixels
    // are finished either way.
    const int32_t result = target_->endDraw();
    // Once set, the failure stays for every later endDraw; clearing the log does not reset it.
    return endDrawFails_ ? gmpi::result::fail : result;
}

int32_t RecordingDeviceContext::createCompatibleRenderTarget(d::Size desiredSize, int32_t flags,
                                                             api::IBitmapRenderTarget** returnBitmapRenderTarget)
{
    // The new render target is the target's own and is not wrapped, so drawing into it adds
    // nothing to this log.
    log(call("createCompatibleRenderTarget", numbers({desiredSize.width, desiredSize.height, double(flags)})));
    return target_->createCompatibleRenderTarget(desiredSize, flags, returnBitmapRenderTarget);
}

int32_t RecordingDeviceContext::getBitmap(api::IBitmap** returnBitmap)
{
    log("getBitmap()");
    if (!returnBitmap)
        return gmpi::result::fail;
    *returnBitmap = nullptr;
    api::IBitmapRenderTarget* target = nullptr;
    // The target is known here only as a device context, so it is asked whether it is a bitmap
    // render target too. When it is not, the caller gets a failure and a null bitmap.
    if (target_->queryInterface(&api::IBitmapRenderTarget_iid, reinterpret_cast<void**>(&target)) != gmpi::result::ok ||
        !target)
        return gmpi::result::fail;
    const int32_t result = target->getBitmap(returnBitmap);
    // Gives back the reference that the query added; without this each call would leave the target
    // with one too many.
    target->release();
    return result;
}
} // namespace wbtest
