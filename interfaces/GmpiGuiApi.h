#pragma once
// The GUI interfaces of the newer plug-in API (gmpi::api) as host and GUI see
// them: the editor and its host, drawing and input clients and their hosts,
// the dialog host with its dialogs and their completions, the key listener,
// the parameter setter and the context-menu item sink. Operations keep their
// slot order; results are 0 success, -1 failure, -2 not supported (-3
// cancelled in completions).

#include "interfaces/ApiUnknown.h"
#include "interfaces/DrawingTypes.h"

#include <cstdint>

namespace gmpi::api
{
using gmpi::drawing::Point;
using gmpi::drawing::Rect;
using gmpi::drawing::Size;

inline constexpr Guid IEditor_iid{0xE3942893, 0x69B2, 0x401C, {0x8B, 0xCA, 0x74, 0x65, 0x0F, 0xAA, 0xE3, 0x1C}};
inline constexpr Guid IDrawingClient_iid{0xE922D16F, 0x447B, 0x4E82, {0xB0, 0xB1, 0xFD, 0x99, 0x5C, 0xA4, 0x21, 0x0E}};
inline constexpr Guid IInputClient_iid{0xD2D020D1, 0xBCEE, 0x49F9, {0xA1, 0x73, 0x97, 0xBC, 0x64, 0x60, 0xA7, 0x27}};
inline constexpr Guid IEditorHost_iid{0x8A8CF7DC, 0xBC36, 0x4743, {0xA0, 0x9A, 0x96, 0x75, 0x71, 0x35, 0x5A, 0x1A}};
inline constexpr Guid IEditorHost2_iid{0x89C64A37, 0xE10E, 0x42A3, {0xAC, 0x3D, 0x44, 0xA5, 0x8B, 0xC6, 0x06, 0x74}};
inline constexpr Guid IDialogHost_iid{0x7BB86E70, 0x88CB, 0x44B5, {0x80, 0x59, 0x7D, 0x3D, 0x1C, 0xBE, 0x9F, 0x56}};
inline constexpr Guid IInputHost_iid{0xB5109952, 0x2608, 0x48B3, {0x96, 0x85, 0x78, 0x8D, 0x36, 0xEB, 0xA7, 0xAF}};
inline constexpr Guid IDrawingHost_iid{0x4E7EEF02, 0x1F0B, 0x4E10, {0xAA, 0x44, 0xDD, 0x54, 0xC0, 0xB1, 0xCB, 0xB0}};
inline constexpr Guid IParameterSetter_iid{
    0xCC7A7938, 0x2CD0, 0x4413, {0x8C, 0xA8, 0x11, 0x78, 0x1B, 0x2E, 0x89, 0xB2}};
inline constexpr Guid IContextItemSink_iid{
    0x4D91F798, 0x7AD1, 0x4919, {0xA4, 0xFB, 0xA7, 0xC2, 0x4E, 0x35, 0x41, 0xBE}};
// A popup menu answers the same id as the dialog host.
inline constexpr Guid IPopupMenu_iid = IDialogHost_iid;
inline constexpr Guid IPopupMenuCallback_iid{
    0xE88E02C8, 0x61B1, 0x415B, {0x93, 0x79, 0x11, 0xAB, 0x73, 0x68, 0xB9, 0x03}};
// No published id: this one is the program's own.
inline constexpr Guid IKeyListenerCallback_iid{
    0x6A1F7C3E, 0x52B0, 0x4D8E, {0x9C, 0x27, 0x3B, 0x81, 0xE4, 0x0F, 0xA6, 0x5D}};
inline constexpr Guid ITextEdit_iid{0x90098F84, 0x7F4C, 0x4811, {0xB0, 0x1E, 0x13, 0x76, 0x60, 0x7C, 0xAC, 0x29}};
inline constexpr Guid ITextEditCallback_iid{
    0x49D321C5, 0x2CE4, 0x452D, {0x99, 0x9D, 0x91, 0x0F, 0x23, 0x61, 0x3B, 0x74}};
inline constexpr Guid IFileDialog_iid{0x5D44F94E, 0x26DB, 0x4A22, {0x93, 0x4B, 0xFC, 0x07, 0xBF, 0xDD, 0x60, 0x96}};
inline constexpr Guid IFileDialogCallback_iid{
    0x909C13FA, 0x6059, 0x4A9B, {0xA6, 0x2E, 0x03, 0x40, 0x75, 0x34, 0xDA, 0x05}};
inline constexpr Guid IStockDialog_iid{0x4C0D0BFE, 0xCF8E, 0x4C8B, {0x90, 0xCC, 0x30, 0x25, 0xC2, 0x69, 0x28, 0x5A}};

class IEditor : public IUnknown
{
public:
    virtual int32_t setHost(IUnknown* host) = 0;                                                 // [main thread]
    virtual int32_t initialize() = 0;                                                            // [main thread]
    virtual int32_t setPin(int32_t pinIndex, int32_t voice, int32_t size, const void* data) = 0; // [main thread]
    virtual int32_t notifyPin(int32_t pinIndex, int32_t voice) = 0;                              // [main thread]

protected:
    ~IEditor() = default;
};

class IDrawingClient : public IUnknown
{
public:
    virtual int32_t open(IUnknown* host) = 0;                                        // [main thread]
    virtual int32_t measure(const Size* availableSize, Size* returnDesiredSize) = 0; // [main thread]
    virtual int32_t arrange(const Rect* finalRect) = 0;                              // [main thread]
    // [main thread] The context is any interface of a device context; the client asks it for the one it draws with.
    virtual int32_t render(IUnknown* drawingContext) = 0;
    virtual int32_t getClipArea(Rect* returnRect) = 0; // [main thread]

protected:
    ~IDrawingClient() = default;
};

class IInputClient : public IUnknown
{
public:
    virtual int32_t attach(IUnknown* host) = 0;                                   // [main thread]
    virtual int32_t setHover(bool isMouseOverMe) = 0;                             // [main thread]
    virtual int32_t hitTest(Point point, int32_t flags) = 0;                      // [main thread]
    virtual int32_t onPointerDown(Point point, int32_t flags) = 0;                // [main thread]
    virtual int32_t onPointerMove(Point point, int32_t flags) = 0;                // [main thread]
    virtual int32_t onPointerUp(Point point, int32_t flags) = 0;                  // [main thread]
    virtual int32_t onMouseWheel(Point point, int32_t flags, int32_t delta) = 0;  // [main thread]
    virtual int32_t populateContextMenu(Point point, IUnknown* menuItemSink) = 0; // [main thread]
    virtual int32_t onKeyPress(wchar_t c) = 0;                                    // [main thread]

protected:
    ~IInputClient() = default;
};

class IEditorHost : public IUnknown
{
public:
    virtual int32_t setPin(int32_t pinIndex, int32_t voice, int32_t size, const void* data) = 0; // [main thread]
    virtual int32_t getHandle() = 0;                                                             // [main thread]

protected:
    ~IEditorHost() = default;
};

class IEditorHost2 : public IUnknown
{
public:
    virtual int32_t requestLayout() = 0; // [main thread]

protected:
    ~IEditorHost2() = default;
};

class IInputHost : public IUnknown
{
public:
    virtual int32_t setCapture() = 0;                  // [main thread]
    virtual int32_t getCapture(bool& returnValue) = 0; // [main thread]
    virtual int32_t releaseCapture() = 0;              // [main thread]

protected:
    ~IInputHost() = default;
};

class IDrawingHost : public IUnknown
{
public:
    // [main thread] The drawing factory (one of its interfaces; not counted).
    virtual int32_t getDrawingFactory(IUnknown** returnFactory) = 0;
    // [main thread] Null: all of the client.
    virtual void invalidateRect(const Rect* invalidRect) = 0;
    virtual void invalidateMeasure() = 0;      // [main thread]
    virtual float getRasterizationScale() = 0; // [main thread]

protected:
    ~IDrawingHost() = default;
};

// Makes native dialogs; each comes as an object with one reference that the
// caller asks for the dialog's interface.
class IDialogHost : public IUnknown
{
public:
    virtual int32_t createTextEdit(const Rect* rect, IUnknown** returnTextEdit) = 0;   // [main thread]
    virtual int32_t createPopupMenu(const Rect* rect, IUnknown** returnPopupMenu) = 0; // [main thread]
    virtual int32_t createKeyListener(const Rect* rect, IUnknown* callback,
                                      IUnknown** returnObject) = 0; // [main thread]
    // [main thread] Type 0 opens a file, 1 saves one.
    virtual int32_t MakeFileChooser(int32_t dialogType, IUnknown** returnFileDialog) = 0;
    // [main thread]
    virtual int32_t createStockDialog(int32_t dialogType, const char* title, const char* text,
                                      IUnknown** returnStockDialog) = 0;

protected:
    ~IDialogHost() = default;
};

// Adds entries to a menu; each entry reports its choice to its callback.
class IContextItemSink : public IUnknown
{
public:
    virtual int32_t addItem(const char* text, int32_t id, int32_t flags, IUnknown* callback) = 0; // [main thread]

protected:
    ~IContextItemSink() = default;
};

class IPopupMenuCallback : public IUnknown
{
public:
    // [main thread] Result 0 with the chosen item's id; anything else: nothing was chosen.
    virtual void onComplete(int32_t result, int32_t selectedId) = 0;

protected:
    ~IPopupMenuCallback() = default;
};

// Key events for a listener a view registers (IDialogHost::createKeyListener):
// a text key with its modifiers, a control key (Escape, Tab, Return ...), and
// the loss of focus.
class IKeyListenerCallback : public IUnknown
{
public:
    // [main thread] Modifier bit 0x10000: extend the selection.
    virtual int32_t onKey(int32_t keyCode, int32_t modifierFlags) = 0;
    virtual int32_t onKeyDown(int32_t keyCode) = 0; // [main thread]
    virtual void onLostFocus() = 0;                 // [main thread]

protected:
    ~IKeyListenerCallback() = default;
};

class IPopupMenu : public IContextItemSink
{
public:
    virtual int32_t setAlignment(int32_t alignment, int32_t reserved1, int32_t reserved2) = 0; // [main thread]
    virtual int32_t showAsync() = 0;                                                           // [main thread]

protected:
    ~IPopupMenu() = default;
};

class ITextEditCallback : public IUnknown
{
public:
    virtual void onChanged(const char* text) = 0; // [main thread]
    virtual void onComplete(int32_t result) = 0;  // [main thread]

protected:
    ~ITextEditCallback() = default;
};

class ITextEdit : public IUnknown
{
public:
    virtual int32_t setText(const char* text) = 0;                                             // [main thread]
    virtual int32_t setAlignment(int32_t alignment, int32_t reserved1, int32_t reserved2) = 0; // [main thread]
    virtual int32_t setTextSize(int32_t size, int32_t reserved1, int32_t reserved2) = 0;       // [main thread]
    // [main thread] Keeps a reference on the callback until it completes.
    virtual int32_t showAsync(ITextEditCallback* callback) = 0;

protected:
    ~ITextEdit() = default;
};

class IFileDialogCallback : public IUnknown
{
public:
    // [main thread] Result 0 with a UTF-8 path: chosen; anything else: cancelled.
    virtual void Finished(int32_t result, const char* path) = 0;

protected:
    ~IFileDialogCallback() = default;
};

class IFileDialog : public IUnknown
{
public:
    virtual int32_t AddFilter(const char* extension, const char* description) = 0; // [main thread]
    virtual int32_t SetProposedName(const char* fileName) = 0;                     // [main thread]
    virtual int32_t SetStartFolder(const char* folder) = 0;                        // [main thread]
    // [main thread] Keeps a reference on the callback until it calls Finished.
    virtual int32_t RunAsync(const Rect* ownerRect, IFileDialogCallback* callback) = 0;

protected:
    ~IFileDialog() = default;
};

class IStockDialogCallback : public IUnknown
{
public:
    virtual void onComplete(int32_t result) = 0; // [main thread]

protected:
    ~IStockDialogCallback() = default;
};

class IStockDialog : public IUnknown
{
public:
    virtual int32_t showAsync(IStockDialogCallback* callback) = 0; // [main thread]

protected:
    ~IStockDialog() = default;
};

class IParameterSetter : public IUnknown
{
public:
    virtual int32_t getParameterHandle(int32_t moduleParameterId, int32_t& returnHandle) = 0; // [main thread]
    // [main thread]
    virtual int32_t setParameter(int32_t parameterHandle, int32_t fieldId, int32_t voice, int32_t size,
                                 const void* data) = 0;

protected:
    ~IParameterSetter() = default;
};
} // namespace gmpi::api
