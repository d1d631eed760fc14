#pragma once
// Walks every object of a document and stops at the modules that host an SDK3 controller; handed
// to SDK3 controllers that ask for the others. Reference counted (created with 1).

#include "document/DocIterators.h"
#include "interfaces/ControllerInterfaces.h"
#include "interfaces/RefCounted.h"

class CContainer;
class CUG2;

class ControllerIterator_WB final : public wb::RefCounted<gmpi::IMpControllerIterator, gmpi::IMpControllerIteratorItem>
{
public:
    explicit ControllerIterator_WB(CContainer* root) : walk_(root) {}

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t reservedOperation3() override { return 0; }
    int32_t first(int32_t argument) override;
    int32_t next() override;
    int32_t getItem(gmpi::IMpUnknown** item) override;
    // The item face: the current module's controller (null at the end).
    int32_t getController(gmpi::IMpController** controller) override;

private:
    ~ControllerIterator_WB() = default;
    // Moves on to the first object at or after the walk's position that hosts an SDK3 controller.
    int32_t Settle();
    CUG2* Current() const;

    it_doc_ob_recursive walk_;
};
