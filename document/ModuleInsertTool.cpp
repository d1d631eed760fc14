/*
 * Keeps the picked ids and reports each change of the pending one to the callback first, then to
 * the application, which may be null.
 */
#include "document/ModuleInsertTool.h"

#include "document/ApplicationBase.h"

void ModuleInsertTool::SetPendingModule(const std::string& id)
{
    if (id.empty())
    {
        Clear();
        return;
    }
    pending_ = id;
    if (listener_)
        listener_(true);
    if (application_)
        application_->Notify(notify::pendingModuleChanged, &pending_);
}

void ModuleInsertTool::Clear()
{
    if (pending_.empty())
        return;
    pending_.clear();
    if (listener_)
        listener_(false);
    if (application_)
        application_->Notify(notify::pendingModuleChanged, nullptr);
}

void ModuleInsertTool::SetAltModule(const std::string& id)
{
    if (id.empty() || !application_)
        return;
    // The pending pick ends first, so its null notification precedes the one for the alternative.
    Clear();
    alternative_ = id;
    application_->Notify(notify::alternativeModulePicked, &alternative_);
}
