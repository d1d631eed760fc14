#pragma once
// The drawing side of the module SDK's older GUI family: the graphics faces a
// GUI may offer (measure, arrange, render, pointer), the graphics host it is
// given, the host's native dialogs and menus with their completion, and the
// sink a GUI adds its context-menu entries to. Operations keep their slot
// order; results are 0 success, -1 failure, -2 not supported, -3 cancelled.

#include "interfaces/DrawingTypes.h"
#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi_gui_api
{
using gmpi::MpGuid;

inline constexpr MpGuid IMpGraphics_iid{0x4540C6EE, 0x98AB, 0x4C79, {0xB8, 0x57, 0x66, 0xAE, 0x64, 0x24, 0x91, 0x25}};
inline constexpr MpGuid IMpGraphics2_iid{0x6AEF51B9, 0xC92A, 0x472B, {0xA5, 0x3E, 0x4A, 0x47, 0x6D, 0xF8, 0x5C, 0x85}};
inline constexpr MpGuid IMpGraphics3_iid{0xCE4448E5, 0x5DBC, 0x426A, {0xA9, 0x63, 0xE8, 0xCE, 0x0E, 0x2C, 0x25, 0x33}};
inline constexpr MpGuid IMpGraphics4_iid{0xD5A0A608, 0x97F7, 0x4FFA, {0x91, 0x62, 0x06, 0x0E, 0xE1, 0x97, 0x60, 0xBF}};

class IMpGraphics : public gmpi::IMpUnknown
{
public:
    virtual int32_t measure(gmpi::drawing::Size availableSize,
                            gmpi::drawing::Size* returnDesiredSize) = 0; // [main thread]
    virtual int32_t arrange(gmpi::drawing::Rect finalRect) = 0;          // [main thread]
    // [main thread] The context is any interface of a drawing context; the GUI asks it for the one it draws with.
    virtual int32_t OnRender(gmpi::IMpUnknown* drawingContext) = 0;
    virtual int32_t onPointerDown(int32_t flags, gmpi::drawing::Point point) = 0; // [main thread]
    virtual int32_t onPointerMove(int32_t flags, gmpi::drawing::Point point) = 0; // [main thread]
    virtual int32_t onPointerUp(int32_t flags, gmpi::drawing::Point point) = 0;   // [main thread]

protected:
    ~IMpGraphics() = default;
};

class IMpGraphics2 : public IMpGraphics
{
public:
    virtual int32_t hitTest(gmpi::drawing::Point point) = 0;                                    // [main thread]
    virtual int32_t getToolTip(gmpi::drawing::Point point, gmpi::IMpUnknown* returnString) = 0; // [main thread]

protected:
    ~IMpGraphics2() = default;
};

class IMpGraphics3 : public IMpGraphics2
{
public:
    virtual int32_t hitTest2(int32_t flags, gmpi::drawing::Point point) = 0;                    // [main thread]
    virtual int32_t onMouseWheel(int32_t flags, int32_t delta, gmpi::drawing::Point point) = 0; // [main thread]
    virtual int32_t setHover(bool isMouseOverMe) = 0;                                           // [main thread]

protected:
    ~IMpGraphics3() = default;
};

class IMpGraphics4 : public IMpGraphics3
{
public:
    virtual int32_t getClipArea(gmpi::drawing::Rect* returnRect) = 0; // [main thread]

protected:
    ~IMpGraphics4() = default;
};
} // namespace gmpi_gui_api

namespace gmpi_gui
{
using gmpi::MpGuid;

inline constexpr MpGuid IMpGraphicsHost_iid{
    0xE394AF51, 0xC4D0, 0x4885, {0x84, 0xF1, 0x96, 0x3C, 0xA8, 0x18, 0x29, 0x64}};
inline constexpr MpGuid IMpGraphicsHostBase_iid{
    0xE4717EA4, 0xCA6D, 0x4FAE, {0x9D, 0x35, 0xBA, 0x95, 0xEB, 0xAA, 0xEA, 0x2B}};

// The completion of a native dialog or menu of the older family.
class ICompletionCallback : public gmpi::IMpUnknown
{
public:
    // [main thread] 0 done, -3 cancelled.
    virtual void OnComplete(int32_t result) = 0;

protected:
    ~ICompletionCallback() = default;
};

namespace legacy
{
inline constexpr MpGuid IMpFileDialog_iid{0xE795D844, 0x4709, 0x479E, {0x9C, 0xDF, 0x71, 0xD0, 0x51, 0x6C, 0xF3, 0x53}};
inline constexpr MpGuid IMpPlatformMenu_iid{
    0x19AE8501, 0xF207, 0x43AC, {0xA1, 0x39, 0xD0, 0xF8, 0x4E, 0x11, 0x9E, 0x4C}};
inline constexpr MpGuid IMpPlatformText_iid{
    0xA37A41CB, 0xD731, 0x4557, {0xA7, 0x17, 0xA1, 0xEA, 0xD5, 0x44, 0x2B, 0xE8}};

class IMpFileDialog : public gmpi::IMpUnknown
{
public:
    virtual int32_t AddExtension(const char* extension, const char* description) = 0; // [main thread]
    virtual int32_t SetInitialFilename(const char* fileName) = 0;                     // [main thread]
    virtual int32_t setInitialDirectory(const char* folder) = 0;                      // [main thread]
    virtual int32_t ShowAsync(ICompletionCallback* callback) = 0;                     // [main thread]
    // [main thread] Hands the chosen path (UTF-8) to the text receiver.
    virtual int32_t GetSelectedFilename(gmpi::IMpUnknown* returnString) = 0;

protected:
    ~IMpFileDialog() = default;
};

class IMpPlatformMenu : public gmpi::IMpUnknown
{
public:
    virtual int32_t AddItem(const char* text, int32_t id, int32_t flags) = 0;                  // [main thread]
    virtual int32_t SetAlignment(int32_t alignment, int32_t reserved1, int32_t reserved2) = 0; // [main thread]
    virtual int32_t ShowAsync(ICompletionCallback* callback) = 0;                              // [main thread]
    // [main thread] -1 until an item was chosen.
    virtual int32_t GetSelectedId() = 0;

protected:
    ~IMpPlatformMenu() = default;
};

class IMpPlatformText : public gmpi::IMpUnknown
{
public:
    virtual int32_t SetText(const char* text) = 0;                                             // [main thread]
    virtual int32_t GetText(gmpi::IMpUnknown* returnString) = 0;                               // [main thread]
    virtual int32_t ShowAsync(ICompletionCallback* callback) = 0;                              // [main thread]
    virtual int32_t SetAlignment(int32_t alignment, int32_t reserved1, int32_t reserved2) = 0; // [main thread]
    virtual int32_t SetTextSize(int32_t size, int32_t reserved1, int32_t reserved2) = 0;       // [main thread]

protected:
    ~IMpPlatformText() = default;
};
} // namespace legacy

// What an older GUI asks of the host that draws it.
class IMpGraphicsHostBase : public gmpi::IMpUnknown
{
public:
    virtual int32_t createFileDialog(int32_t dialogType, legacy::IMpFileDialog** returnFileDialog) = 0; // [main thread]
    // [main thread] The older drawing factory (GmpiDrawing_API::IMpFactory2).
    virtual int32_t GetDrawingFactory(gmpi::IMpUnknown** returnFactory) = 0;
    virtual void invalidateRect(const gmpi::drawing::Rect* invalidRect) = 0; // [main thread]
    virtual void invalidateMeasure() = 0;                                    // [main thread]
    virtual int32_t setCapture() = 0;                                        // [main thread]
    virtual int32_t getCapture(int32_t& returnValue) = 0;                    // [main thread]
    virtual int32_t releaseCapture() = 0;                                    // [main thread]
    virtual int32_t createPlatformMenu(const gmpi::drawing::Rect* rect,
                                       legacy::IMpPlatformMenu** returnMenu) = 0; // [main thread]
    // [main thread]
    virtual int32_t createPlatformTextEdit(const gmpi::drawing::Rect* rect,
                                           legacy::IMpPlatformText** returnTextEdit) = 0;
    virtual int32_t createOkCancelDialog(int32_t dialogType, gmpi::IMpUnknown** returnDialog) = 0; // [main thread]

protected:
    ~IMpGraphicsHostBase() = default;
};

class IMpGraphicsHost : public IMpGraphicsHostBase
{
protected:
    ~IMpGraphicsHost() = default;
};
} // namespace gmpi_gui

namespace gmpi
{
inline constexpr MpGuid IMpContextItemSink_iid{
    0xBC152E7E, 0x7FB8, 0x4921, {0x84, 0xEE, 0xBE, 0xD7, 0xCF, 0xD9, 0xA8, 0x97}};

// Where an older GUI adds its context-menu entries.
class IMpContextItemSink : public IMpUnknown
{
public:
    virtual int32_t AddItem(const char* text, int32_t id, int32_t flags) = 0; // [main thread]

protected:
    ~IMpContextItemSink() = default;
};
} // namespace gmpi
