#pragma once
// An ordinary document pin: its module, its wires, its value text and its
// description chain (per-pin decorators in front of the module type's pin
// description).

#include "core/FormsState.h"
#include "document/IPlug.h"
#include "document/Notifier.h"

#include <memory>

class InterfaceObject;
class PinDescriptionEnd;

class CPlug4 : public IPlug, public Notifier
{
public:
    CPlug4(CUG* module, InterfaceObject* description);
    ~CPlug4() override;

    int GetAutoDuplicateIndex() override;
    void SetAutoDuplicateIndex(int index) override;
    TiXmlElement* ExportDspXml() override;
    void ExportXml(tinyxml2::XMLElement* element, int saveMode) override;
    void ExportJson(Json::Value& value, int saveMode) override;
    void ImportXml(const tinyxml2::XMLElement* element, int saveMode) override;
    const std::wstring& GetDefault() const override { return value_.value; }
    void SetDefault(const std::wstring& text) override;
    void SetDefaultSilently(const std::wstring& text) override { value_.set(text); }
    void SetName(const std::wstring& name) override;
    std::wstring GetName() override;
    int GetParameterId() override;
    void Initialise(bool loading) override;
    void SendUpstream(IPlug* sender, int message) override;
    void SendDownstream(IPlug* sender, int message) override;
    void AddConnection(CLine2* wire) override;
    void OnConnectionRemoved(CLine2* wire) override;
    int GetDirection() override;
    IPlug* FindPlugOfDirection(int direction) override;
    int GetDatatype() override;
    bool IsGuiPlug() override;
    PinRangeMetadata GetParsedMetadata() override;
    std::wstring GetEnumList() override;
    std::wstring GetFileExtension() override;
    bool IsAdaptive() override { return false; }
    bool IsPartnerInactive() override { return false; }
    bool IsSpare() override;
    void Untie() override {}
    bool IsAutoDuplicate() override;
    bool HasFlag0x40() override;
    bool RemoveWhenUnconnected() override { return IsSpare(); }
    CUG* GetModule() const override { return module_; }
    IPlug* GetConnectedPlug() override;
    int GetConnectionCount() const override { return static_cast<int>(connections_.size()); }
    bool HasActiveConnection() override;
    bool IsConnectedTo(const IPlug* other) const override;
    void HighlightConnections(int) override {}
    const std::list<CLine2*>& GetConnections() const override { return connections_; }
    void SetModule(CUG* module) override { module_ = module; }
    void NotifyParentIfInput() override;
    void RemoveConnection(CLine2* wire) override;
    void DisconnectAll() override;
    IPlug* CreateAutoDuplicate() override;
    IPlugDescriptionDecorator* InsertDecorator(IPlugDescriptionDecorator* decorator) override;
    IPlugDescriptionDecorator* RemoveDecorator(IPlugDescriptionDecorator* decorator) override;
    void Notify(int code, void* data) override { Notifier::Notify(code, data); }
    void AppendConnection(CLine2* wire) override { connections_.push_back(wire); }

    // May a wire run from this pin to `other`? On refusal `message` holds the
    // sentence for the user (empty when a pin is asked about itself).
    bool CanConnect(IPlug* other, std::wstring& message);
    // The datatype part of the connection test (both GUI or both DSP pins, types that join).
    bool DatatypesConnect(IPlug* other);
    // An input that takes one wire only (not audio, not MIDI).
    static bool TakesOneWire(IPlug* pin);
    // A wire from this pin to `other` in the module's container (new handle when
    // negative). The caller has asked CanConnect. Null when the pins cannot be
    // joined in one container.
    CLine2* Connect(IPlug* other, int handle);

    // Value texts compared by datatype: numbers numerically, the rest exactly.
    static bool ValueTextEquals(const std::wstring& a, const std::wstring& b, int datatype);
    // Pin order within a module.
    static bool IsLessThan(IPlug* a, IPlug* b);

    // The module type's description, and the first link of the chain.
    InterfaceObject* GetDescription() const { return description_; }
    IPlugDescriptionDecorator* GetFirstDecorator() const { return first_; }
    const std::string& GetClassName() const;
    bool HasDescriptionFlag(int32_t bits) const;
    // The value text as the properties panel edits it.
    gmpi_forms::State<std::wstring>& valueState() { return value_; }

    // After the module's type record changed: bind the record's description of this pin.
    void RefreshDescription();

protected:
    // The value observer's work, and SetDefault's: GUI notification, engine, modified mark.
    void OnValueStateChanged();
    IPlugDescriptionDecorator* ChainEnd() const;
    bool IsInputForForms();

    InterfaceObject* description_;
    std::unique_ptr<PinDescriptionEnd> end_;
    IPlugDescriptionDecorator* first_;
    gmpi_forms::State<std::wstring> value_;
    CUG* module_;
    std::list<CLine2*> connections_;
    bool valueObserverAdded_ = false;
};
