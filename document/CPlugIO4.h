#pragma once
// A pin of a container or of one of its I/O modules. The two pins of one
// crossing of the container boundary are a tied pair; an untied spare pin takes
// its direction and datatype from its first wire, and the pair is made then.

#include "document/CPlug4.h"

#include <cstdint>

class CPlugIO4 : public CPlug4
{
public:
    CPlugIO4(CUG* module, InterfaceObject* description);
    ~CPlugIO4() override;

    void ExportXml(tinyxml2::XMLElement* element, int saveMode) override;
    void ExportJson(Json::Value& value, int saveMode) override;
    void ImportXml(const tinyxml2::XMLElement* element, int saveMode) override;
    void SetName(const std::wstring& name) override;
    void SendUpstream(IPlug* sender, int message) override;
    void SendDownstream(IPlug* sender, int message) override;
    void AddConnection(CLine2* wire) override;
    void OnConnectionRemoved(CLine2* wire) override;
    int GetDirection() override { return direction_; }
    IPlug* FindPlugOfDirection(int direction) override;
    int GetDatatype() override { return datatype_; }
    bool IsGuiPlug() override;
    PinRangeMetadata GetParsedMetadata() override;
    std::wstring GetEnumList() override;
    std::wstring GetFileExtension() override;
    bool IsAdaptive() override { return true; }
    bool IsPartnerInactive() override;
    bool IsSpare() override;
    bool RemoveWhenUnconnected() override { return IsSpare(); }
    void Untie() override;
    bool IsAutoDuplicate() override { return true; }
    bool HasFlag0x40() override { return true; }
    void HighlightConnections(int flags) override;

    CPlugIO4* GetPartner() const { return partner_; }
    // Ties this pin and `other`, both untied; false (nothing changed) otherwise.
    bool TieTo(CPlugIO4* other);
    void SetDirection(int direction) { direction_ = static_cast<uint8_t>(direction); }
    void SetDatatype(int datatype) { datatype_ = static_cast<uint8_t>(datatype); }
    // The pin of an I/O module inside a container (not the container's own pin).
    bool IsOnIoModule() const;

private:
    CPlugIO4* partner_ = nullptr;
    uint8_t direction_ = 0;
    uint8_t datatype_ = 5;
};
