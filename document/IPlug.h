/*
 * Gives modules, wires and the description writers one abstract view of a pin, whichever class
 * implements it. Through it they read the pin's description, save and load it, and manage its
 * wires and decorators. The DSP writer asks for direction, datatype and flags first and uses a
 * dynamic cast only for what the interface does not offer, such as the partner of an I/O pin.
 */
#pragma once
// A document-side pin: what the rest of the document model, the presenter and
// the views use. CPlug4 implements it for ordinary pins, CPlugIO4 for the pins
// of containers and their I/O modules.

#include "document/IPlugDescriptionDecorator.h"

#include <list>
#include <string>

class CLine2;
class CUG;

class IPlug
{
public:
    virtual ~IPlug() = default;

    virtual int GetAutoDuplicateIndex() = 0;
    virtual void SetAutoDuplicateIndex(int index) = 0;
    // May return null. The DSP writer then makes the element itself if it has an attribute to add,
    // and takes ownership either way.
    virtual TiXmlElement* ExportDspXml() = 0;
    virtual void ExportXml(tinyxml2::XMLElement* element, int saveMode) = 0;
    virtual void ExportJson(Json::Value& value, int saveMode) = 0;
    virtual void ImportXml(const tinyxml2::XMLElement* element, int saveMode) = 0;
    // Returns a reference, so an implementation must hand out a string that outlives the call, not
    // a temporary.
    virtual const std::wstring& GetDefault() const = 0;
    virtual void SetDefault(const std::wstring& text) = 0;
    virtual void SetDefaultSilently(const std::wstring& text) = 0;
    virtual void SetName(const std::wstring& name) = 0;
    virtual std::wstring GetName() = 0;
    virtual int GetParameterId() = 0;
    virtual void Initialise(bool loading) = 0;
    virtual void SendUpstream(IPlug* sender, int message) = 0;
    virtual void SendDownstream(IPlug* sender, int message) = 0;
    virtual void AddConnection(CLine2* wire) = 0;
    virtual void OnConnectionRemoved(CLine2* wire) = 0;
    virtual int GetDirection() = 0;
    virtual IPlug* FindPlugOfDirection(int direction) = 0;
    virtual int GetDatatype() = 0;
    virtual bool IsGuiPlug() = 0;
    virtual PinRangeMetadata GetParsedMetadata() = 0;
    virtual std::wstring GetEnumList() = 0;
    virtual std::wstring GetFileExtension() = 0;
    virtual bool IsAdaptive() = 0;
    // The DSP writer uses this to decide whether a wire into an I/O pin is left out.
    virtual bool IsPartnerInactive() = 0;
    virtual bool IsSpare() = 0;
    virtual void Untie() = 0;
    virtual bool IsAutoDuplicate() = 0;
    virtual bool HasFlag0x40() = 0;
    virtual bool RemoveWhenUnconnected() = 0;
    virtual CUG* GetModule() const = 0;
    virtual IPlug* GetConnectedPlug() = 0;
    virtual int GetConnectionCount() const = 0;
    virtual bool HasActiveConnection() = 0;
    virtual bool IsConnectedTo(const IPlug* other) const = 0;
    virtual void HighlightConnections(int flags) = 0;
    // The list itself, not a copy: do not add or remove wires while looping over it. The DSP
    // writer also checks that each wire starts at this pin.
    virtual const std::list<CLine2*>& GetConnections() const = 0;
    virtual void SetModule(CUG* module) = 0;
    virtual void NotifyParentIfInput() = 0;
    virtual void RemoveConnection(CLine2* wire) = 0;
    virtual void DisconnectAll() = 0;
    virtual IPlug* CreateAutoDuplicate() = 0;
    virtual IPlugDescriptionDecorator* InsertDecorator(IPlugDescriptionDecorator* decorator) = 0;
    virtual IPlugDescriptionDecorator* RemoveDecorator(IPlugDescriptionDecorator* decorator) = 0;
    virtual void Notify(int code, void* data) = 0;
    virtual void AppendConnection(CLine2* wire) = 0;
};

// Messages that pins pass to modules.
namespace plugmsg
{
inline constexpr int enumListChanged = 27;
inline constexpr int guiConnected = 48;
inline constexpr int guiDisconnected = 49;
inline constexpr int connected = 61;
} // namespace plugmsg
