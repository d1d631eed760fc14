#pragma once
// The child view of one module: it holds the module's plug-in GUI, if the
// module has one, and stands between that GUI and the view. It turns pointer
// events into the GUI's coordinates and forwards them to whichever GUI
// interface the plug-in implements, carries pin values between the GUIs of
// modules joined by GUI wires (pin links), knows the module's patch points
// and adds the GUI's entries to the context menu. The panel and structure
// views derive their module views from it. Main thread only.

#include "interfaces/DrawingApi.h"
#include "interfaces/GuiGraphicsApi.h"
#include "interfaces/GuiInterfaces.h"
#include "views/GuiInterfaces.h"
#include "views/ViewChild.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Module_Info;

namespace WB2
{
class GmpiHelper;
class ModuleView;
class Sdk3Helper;

// Receives the GUI pins of a module: (output?, datatype) per pin.
class IGuiPinReceiver
{
public:
    virtual ~IGuiPinReceiver() = default;
    virtual void onPin(bool isOutput, int32_t datatype) = 0;
};

// Where a delivery of a pin value has been: (view, pin) pairs it entered.
using DeliveryPath = std::vector<std::pair<const ModuleView*, int32_t>>;

class ModuleView : public ViewChild
{
public:
    // One GUI pin link: this view's pin to another view's pin.
    struct PinLink
    {
        ModuleView* other = nullptr;
        int32_t ownPin = 0;
        int32_t otherPin = 0;
    };

    // Nested deliveries a view takes part in; the next one is dropped.
    static constexpr int32_t maxDeliveryDepth = 10;
    // A pin count from a document is held to the document's pin cap.
    static constexpr int32_t maxPinCount = 4096;

    // From the module's element of the container's view JSON: rectangle by the
    // parent's view type, "selected", the module type from "type".
    ModuleView(const Json::Value* node, ViewBase* parent);
    // A module the document does not list, by type id.
    ModuleView(const std::wstring& typeId, ViewBase* parent, int32_t handle);
    // Releases the GUI, then deletes its hosts. Links to partners stay: the
    // view root disconnects them first.
    ~ModuleView() override;

    // IPresentedChild
    void initializeGui() override;

    // IViewChild
    int32_t setHover(bool mouseIsOver) override;
    int32_t hitTest(Point point, int32_t flags) override;
    int32_t onPointerDown(Point point, int32_t flags) override;
    int32_t onPointerMove(Point point, int32_t flags) override;
    int32_t onPointerUp(Point point, int32_t flags) override;
    int32_t onMouseWheel(Point point, int32_t flags, int32_t delta) override;
    int32_t populateContextMenu(Point point, gmpi::api::IUnknown* menuItemSink) override;
    void deliverToGui(const GuiMessage& message) override;
    void disconnectGuiPins() override;
    std::string getToolTip(Point point) override;
    void setBounds(Rect rect) override;
    void setNodes(const std::vector<Point>&) override {}
    void findCableDropPin(const CableEnds& cable, Point point, DropPin& best) override;
    Point getPinPosition(int32_t kind, int32_t pinId) override;
    void invalidateLayout() override { layoutInvalid_ = true; }
    bool isLayoutInvalid() override { return layoutInvalid_; }
    void updateLayout() override;

    // Operations of module views.
    virtual void setPinFromConnection(ModuleView* sender, int32_t senderPin, int32_t pin, int32_t voice, int32_t size,
                                      const void* data, DeliveryPath& path);
    // A value the view's own GUI sent on its pin.
    virtual void onGuiPinChanged(int32_t pin, int32_t size, const void* data, int32_t voice);
    virtual bool isMuted() { return false; }
    virtual bool isRackModule() = 0;
    // The adorner a selected module shows in that view (owned by the caller); null: none.
    virtual IViewChild* createAdorner(ViewBase*) { return nullptr; }
    // The module's outline shape in its own coordinates (a new reference); null: a rectangle.
    virtual gmpi::drawing::api::IPathGeometry* getOutline(gmpi::drawing::api::IFactory*) { return nullptr; }

    // Creates the module's GUI object and attaches it.
    void createGui();
    // A container's own panel as the GUI: a sub-view built from the module's JSON.
    void hostSubView(ChildMap& map);
    // Takes the interfaces the object offers and makes the hosts for them.
    void attachGui(gmpi::api::IUnknown* object);
    // A rectangle of GUI coordinates in the parent's host coordinates.
    Rect mapRectToWindow(Rect guiRect);
    // The GUI wants a new size: re-measure, and ask for a refresh when the size changes.
    void invalidateMeasure();
    // Reports every GUI pin of the type, the last repeated up to the pin count when it duplicates itself.
    void listGuiPins(IGuiPinReceiver& receiver);
    bool hasLiveLink(int32_t pin);

    // Joins this view's pin and another's, in both views' links.
    static void link(ModuleView& a, int32_t pinA, ModuleView& b, int32_t pinB);
    const std::multimap<int32_t, PinLink>& links() const { return links_; }
    // Held to 0 .. maxPinCount; negative means none.
    void setPinCount(int32_t count);
    int32_t pinCount() const { return pinCount_; }
    void addInputGuiPin(int32_t pin) { inputGuiPins_.push_back(pin); }
    const std::vector<int32_t>& earlyPins() const { return earlyPins_; }
    bool isGuiInitialised() const { return guiInitialised_; }
    // The GUI takes part in the view's layout.
    bool hasLayoutClient() const { return layoutClient_ != nullptr; }
    bool ignoresMouse() const { return ignoreMouse_; }
    int32_t layoutOrder() const { return layoutOrder_; }
    void setLayoutOrder(int32_t order) { layoutOrder_ = order; }
    const std::vector<int32_t>& inputGuiPins() const { return inputGuiPins_; }
    const Module_Info* moduleInfo() const { return moduleInfo_; }
    Rect guiRect() const { return guiRect_; }
    void setGuiRect(Rect rect) { guiRect_ = rect; }
    bool isPointerCaptured() const { return pointerCaptured_; }
    void setPointerCaptured(bool captured) { pointerCaptured_ = captured; }
    GmpiHelper* gmpiHelper() const { return gmpiHelper_.get(); }
    Sdk3Helper* sdk3Helper() const { return sdk3Helper_.get(); }
    gmpi::api::IEditor* gmpiEditor() const { return editor_; }
    gmpi::api::IDrawingClient* gmpiDrawingClient() const { return drawingClient_; }
    gmpi::IMpUserInterface2* legacyGui() const { return legacyGui_; }
    gmpi_gui_api::IMpGraphics* legacyGraphics() const { return legacyGraphics_; }
    gmpi_gui_api::IMpGraphics4* legacyGraphics4() const { return legacyGraphics4_; }

protected:
    // A point of view coordinates in the GUI's.
    Point toGui(Point viewPoint) const;
    Point guiOrigin() const { return {rect_.left + guiRect_.left, rect_.top + guiRect_.top}; }
    void releaseGui();
    // Draws the older GUI through the older face of the context, an object of its own family.
    void renderLegacyGui(gmpi::drawing::api::IDeviceContext* context);
    // Sets the pin on the GUI and tells it (the GMPI editor's way, or the older GUI's).
    void setGuiPin(int32_t pin, int32_t voice, int32_t size, const void* data);
    // The older GUI's set pin and its notice.
    void setLegacyGuiPin(int32_t pin, int32_t voice, int32_t size, const void* data);

    const Module_Info* moduleInfo_ = nullptr;
    std::unique_ptr<GmpiHelper> gmpiHelper_;
    std::unique_ptr<Sdk3Helper> sdk3Helper_;
    bool guiInitialised_ = false;
    std::vector<int32_t> inputGuiPins_;
    bool ignoreMouse_ = false;
    int32_t layoutOrder_ = -1;
    bool hover_ = false;
    std::string title_;

    // The GUI's older-family interfaces, each holding one reference.
    ILegacyGuiFirstForm* legacyFirstForm_ = nullptr;
    gmpi::IMpUserInterface2* legacyGui_ = nullptr;
    gmpi::IMpUserInterface2B* legacyPinNotice_ = nullptr;
    gmpi_gui_api::IMpGraphics* legacyGraphics_ = nullptr;
    gmpi_gui_api::IMpGraphics2* legacyGraphics2_ = nullptr;
    gmpi_gui_api::IMpGraphics3* legacyGraphics3_ = nullptr;
    gmpi_gui_api::IMpGraphics4* legacyGraphics4_ = nullptr;

    // The GUI's GMPI interfaces, each holding one reference.
    ISubView* subView_ = nullptr;
    ILayoutClient* layoutClient_ = nullptr;
    gmpi::api::IInputClient* inputClient_ = nullptr;
    gmpi::api::IEditor* editor_ = nullptr;
    gmpi::api::IDrawingClient* drawingClient_ = nullptr;
    ILayeredDrawing* layeredDrawing_ = nullptr;

    Rect guiRect_;
    int32_t deliveryDepth_ = 0;
    std::multimap<int32_t, PinLink> links_;
    int32_t pinCount_ = -1;
    std::vector<int32_t> earlyPins_;
    bool pointerCaptured_ = false;
    bool layoutInvalid_ = true;
    // Expires with the view, for callbacks that may come later.
    std::shared_ptr<ModuleView*> alive_ = std::make_shared<ModuleView*>(this);

private:
    void lookUpType(const std::wstring& typeId);
    // Takes the older-family interfaces and hands the older host to the GUI.
    void attachLegacyGui(gmpi::api::IUnknown* object);
    void reportClick(int32_t flags);
    bool isInputGuiPin(int32_t pin) const;
};
} // namespace WB2
