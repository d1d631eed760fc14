#include "document/CWirebenchDocBase.h"

#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/IUndoHistory.h"
#include "moduledb/ModuleRegistry.h"

CWirebenchDocBase::CWirebenchDocBase() = default;

CWirebenchDocBase::~CWirebenchDocBase()
{
    // The application is gone or going: delete the tree without telling it.
    application_ = nullptr;
    Clear();
}

void CWirebenchDocBase::Clear()
{
    if (application_)
        application_->Notify(notify::currentObject, nullptr);
    if (masterContainer_)
    {
        if (application_)
            application_->Notify(15, nullptr);
        CContainer* master = masterContainer_;
        masterContainer_ = nullptr;
        const int32_t handle = master->GetHandle();
        const bool registered = handles_.Find(handle) == master;
        delete master;
        if (registered)
            handles_.Erase(handle);
    }
    modulesToReplace_.clear();
    if (application_)
        application_->Notify(13, nullptr);
    SetModified(false);
}

bool CWirebenchDocBase::NewDocument()
{
    Module_Info* type = ModuleRegistry::instance().findModule(L"Container");
    if (!type || masterContainer_)
        return false;
    masterContainer_ = CreateContainer(type);
    masterContainer_->SetTitle(L"Main");
    masterContainer_->SetDocument(this);
    masterContainer_->SetHandle(handles_.NewHandle());
    masterContainer_->Initialise(false);

    ready_ = true;
    SetModified(false);
    if (application_)
    {
        application_->Notify(notify::currentObject, nullptr);
        if (auto* history = application_->GetUndoHistory())
            history->ResetHistory();
        application_->Notify(14, nullptr);
    }
    return true;
}

void CWirebenchDocBase::OpenView(CContainer* container, int viewType)
{
    if (application_)
        application_->OpenView(container, viewType);
}
