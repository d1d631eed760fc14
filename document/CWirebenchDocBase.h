#pragma once
// The document: owns the master container "Main" and the handle registry of
// every object in it, and keeps the modified and ready flags. The project-file
// issue adds the settings, reading and writing.

#include "core/HandleRegistry.h"

#include <list>
#include <string>

class ApplicationBase;
class CContainer;
class CUG;

class CWirebenchDocBase
{
public:
    CWirebenchDocBase();
    virtual ~CWirebenchDocBase();
    CWirebenchDocBase(const CWirebenchDocBase&) = delete;
    CWirebenchDocBase& operator=(const CWirebenchDocBase&) = delete;

    // Deletes the master container (and so the whole tree).
    virtual void Clear();
    // Builds the master container of a new patch. False when the module
    // database has no "Container" type.
    virtual bool NewDocument();
    virtual void SetModified(bool /*modified*/) {}
    virtual void OpenView(CContainer* container, int viewType);

    bool IsEmpty() const { return masterContainer_ == nullptr; }
    CContainer* GetMasterContainer() const { return masterContainer_; }
    HandleRegistry& GetHandles() { return handles_; }
    ApplicationBase* GetApplication() const { return application_; }
    void SetApplication(ApplicationBase* application) { application_ = application; }
    bool IsReady() const { return ready_; }
    // Modules whose installed type differs from the document's description.
    std::list<CUG*>& ModulesToReplace() { return modulesToReplace_; }

    int SelectedViewHandle = -1;
    int SelectedViewType = 0;

protected:
    CContainer* masterContainer_ = nullptr;
    HandleRegistry handles_;
    std::list<CUG*> modulesToReplace_;
    ApplicationBase* application_ = nullptr;
    bool ready_ = false;
};
