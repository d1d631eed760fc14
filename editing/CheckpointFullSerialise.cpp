/*
 * Takes an XML snapshot of the whole document on construction and rebuilds the document from it in
 * Apply, which looks up the stamped container by handle only after loading, among the rebuilt
 * objects.
 */
#include "editing/CheckpointFullSerialise.h"

#include "document/CContainer.h"
#include "document/CWirebenchDocBase.h"
#include "document/DocTypes.h"

#include <utility>

CheckpointFullSerialise::CheckpointFullSerialise(CWirebenchDocBase* document, std::wstring description)
    : Checkpoint(std::move(description))
{
    if (document)
        document->SerialiseToXml(snapshot_);
}

void CheckpointFullSerialise::Apply(CWirebenchDocBase* document)
{
    // Without a root element, as after construction with a null document, nothing is cleared.
    const tinyxml2::XMLElement* root = snapshot_.FirstChildElement();
    if (!document || !root)
        return;
    document->Clear();
    document->SetModified(true);
    document->LoadMasterContainer(root, savemode::projectFile);
    if (CContainer* master = document->GetMasterContainer())
        master->ReopenViews();
    if (auto* container = dynamic_cast<CContainer*>(document->GetHandles().Find(GetContainerHandle())))
        document->OpenView(container, GetViewType());
}
