#pragma once
// A wire from an output pin of one module to an input pin of another module
// in the same container, with the bend points the user placed along it.

#include "document/CDocOb.h"

#include <vector>

class CUG;
class IPlug;

class CLine2 : public CDocOb
{
public:
    // Empty wire, filled by ImportXml.
    CLine2();
    // Orients the wire from output to input and attaches it to both pins.
    CLine2(IPlug* a, IPlug* b);
    // Ends used in the order given, not attached to the pins (containerise does that).
    struct AsIs
    {
    };
    static constexpr AsIs asIs{};
    CLine2(IPlug* from, IPlug* to, AsIs);
    ~CLine2() override;

    void ExportXml(tinyxml2::XMLElement* element, int saveMode) override;
    void ExportJson(Json::Value& value, int saveMode) override;
    void ImportXml(DocHandleMap& handles, const tinyxml2::XMLElement* element, int saveMode) override;
    DocRect GetRect(int viewType) override;
    void SetRect(int viewType, const DocRect& rect) override;
    void Move(int viewType, int dx, int dy) override;
    void DragMove(int viewType, int dx, int dy) override;
    std::wstring GetTitle() override { return L"Line"; }
    bool IsIncludedInCopy() override;

    bool IsValid() const { return from_ && to_; }
    IPlug* GetFrom() const { return from_; }
    IPlug* GetTo() const { return to_; }
    // The end that is not `pin`.
    IPlug* FarEnd(const IPlug* pin) const { return pin == from_ ? to_ : from_; }
    void DetachPlug(IPlug* pin);

    const std::vector<DocPoint>& GetNodes() const { return nodes_; }
    // Bend points count from 1. False (nothing changed) for a number that does not exist.
    bool InsertNode(int n, double x, double y);
    bool DeleteNode(int n);
    bool MoveNode(int n, double x, double y);
    void Straighten();
    // 0 curved, 1 straight. Changing it marks nothing modified.
    int GetLineType() const { return lineType_; }
    void SetLineType(int type) { lineType_ = type; }

    bool HighlightIfLeadsTo(CUG* module, int flags);

private:
    bool HighlightIfLeadsTo(CUG* module, int flags, std::vector<const CLine2*>& visited);

    IPlug* from_ = nullptr;
    IPlug* to_ = nullptr;
    std::vector<DocPoint> nodes_;
    int lineType_ = 1;
    DocRect structRect_;
};
