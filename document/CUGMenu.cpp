// A module's context-menu commands and "Delete (keep wires)".

#include "core/PinDatatype.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/CUG.h"
#include "document/ScopedDspRebuild.h"

#include <vector>

// Carries out a module's context-menu commands and removes a module while bridging its wires.
// OnMenuCommand changes the object itself for the toggles, passes requests such as replacement or
// the parameters dialog to the application as notifications, and hands unknown commands to the
// base class. DeleteKeepWires notes the far pins of the module's wires, joins the sources to the
// destinations they fit, and deletes the module last.
void CUG::OnMenuCommand(int viewType, int command, int x, int y)
{
    ApplicationBase* application = GetApplication();
    int32_t handle = GetHandle();
    switch (command)
    {
    case menucmd::connect:
        return;
    case menucmd::toggleMute:
        SetMuted(!muted_);
        return;
    // An existing history object means the meter is on, so toggling creates or drops it; the
    // engine rebuild is requested either way.
    case menucmd::toggleCpuMeter:
        if (cpuHistory)
            cpuHistory.reset();
        else
            cpuHistory = std::make_unique<CpuHistory>();
        if (application)
            application->RequestDspRebuild();
        if (parent_)
            parent_->Notify(notify::cpuRecordChanged, this);
        return;
    case menucmd::replace:
        if (application)
            application->Notify(notify::replaceModuleRequested, &handle);
        return;
    case menucmd::buildCodeSkeleton:
        if (application)
            application->Notify(notify::codeSkeletonRequested, &handle);
        return;
    case menucmd::parameters:
        if (application)
            application->Notify(notify::parametersDialogRequested, &handle);
        return;
    case menucmd::dontExport:
        excludeFromVst = !excludeFromVst;
        return;
    case menucmd::dontExportJuce:
        excludeFromJUCE = !excludeFromJUCE;
        return;
    case menucmd::deleteKeepWires:
        DeleteKeepWires();
        return;
    case menucmd::gotoParent:
        ShowInStructureView();
        return;
    default:
        CDocOb::OnMenuCommand(viewType, command, x, y);
        return;
    }
}

void CUG::DeleteKeepWires()
{
    // Lives until the function returns, so it spans the new wires and the deletion; it is built
    // from the application, not from the module being deleted.
    ScopedDspRebuild rebuild(GetApplication());

    std::vector<IPlug*> sources;
    std::vector<IPlug*> destinations;
    for (IPlug* pin : plugs_)
        for (CLine2* wire : pin->GetConnections())
        {
            IPlug* far = wire->FarEnd(pin);
            if (far)
                (pin->GetDirection() == DR_OUT ? destinations : sources).push_back(far);
        }

    // Each pair the connection test accepts gets a wire; an input that takes one wire gets one
    // at most (its wire from this module goes with it).
    CContainer* container = parent_;
    if (container)
        for (IPlug* destination : destinations)
        {
            bool gotOne = false;
            for (IPlug* source : sources)
            {
                // A source that fed two of this module's inputs is listed twice; the IsConnectedTo
                // test stops a second identical wire.
                auto* from = dynamic_cast<CPlug4*>(source);
                if (!from || source->IsConnectedTo(destination) || !from->DatatypesConnect(destination))
                    continue;
                if (CPlug4::TakesOneWire(destination))
                {
                    bool wiredElsewhere = gotOne;
                    for (CLine2* wire : destination->GetConnections())
                        if (IPlug* far = wire->FarEnd(destination); far && far->GetModule() != this)
                            wiredElsewhere = true;
                    if (wiredElsewhere)
                        continue;
                }
                // A refused wire leaves gotOne unset, so the next source may still try this input.
                if (container->AddLine(source, destination, -1))
                    gotOne = true;
            }
        }
    Delete();
}
