/*
 * Streams a container's contents as JSON in two passes over the same children, first the modules,
 * then the wires. A module that is itself a container nests its own object under "children", so
 * the recursion goes as deep as the containers do. Children that are neither kind are left out.
 */
#include "cli/ModuleTreeDump.h"

#include "cli/JsonResult.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/IPlug.h"

namespace
{
// Begins with a comma, so it can only follow another member of an open object.
void writeRect(std::ostream& out, const char* key, const DocRect& rect)
{
    out << ",\"" << key << "\":[" << rect.left << ',' << rect.top << ',' << rect.right << ',' << rect.bottom << ']';
}

// The pin's module is used without a null check; the wire loop skips wires that lack an end or an
// end's module before calling this.
void writeEnd(std::ostream& out, const char* key, IPlug* pin)
{
    CUG* module = pin->GetModule();
    out << ",\"" << key << "\":{\"module\":" << module->GetHandle() << ",\"pin\":" << module->GetPlugIndex(pin) << '}';
}

void writeContainer(std::ostream& out, CContainer& container)
{
    out << "{\"modules\":[";
    bool first = true;
    for (CDocOb* child : container.GetChildren())
    {
        auto* module = dynamic_cast<CUG*>(child);
        if (!module)
            continue;
        if (!first)
            out << ',';
        // Cleared only once a module is written, so skipped children leave no stray comma.
        first = false;
        // Null for a plain module, which then has no "children" key at all, while an empty
        // container has one with two empty arrays.
        auto* inner = dynamic_cast<CContainer*>(module);
        out << "{\"handle\":" << module->GetHandle() << ",\"name\":" << jsonQuote(wideToUtf8(module->GetTitle()))
            << ",\"selected\":" << (module->IsSelected() ? "true" : "false") << ",\"parent\":";
        if (CContainer* parent = module->GetParent())
            out << parent->GetHandle();
        else
            out << "null";
        out << ",\"isContainer\":" << (inner ? "true" : "false");
        writeRect(out, "panelRect", module->GetRect(viewtype::panel));
        writeRect(out, "structRect", module->GetRect(viewtype::structure));
        writeRect(out, "absolutePanelRect", module->GetVisiblePanelRect());
        if (inner)
        {
            out << ",\"children\":";
            writeContainer(out, *inner);
        }
        out << '}';
    }
    out << "],\"cables\":[";
    // The second array needs its own first entry without a comma.
    first = true;
    for (CDocOb* child : container.GetChildren())
    {
        auto* wire = dynamic_cast<CLine2*>(child);
        if (!wire || !wire->GetFrom() || !wire->GetTo() || !wire->GetFrom()->GetModule() || !wire->GetTo()->GetModule())
            continue;
        if (!first)
            out << ',';
        first = false;
        // Both ends must be GUI plugs for "patch"; one other end makes it "signal".
        const bool patch = wire->GetFrom()->IsGuiPlug() && wire->GetTo()->IsGuiPlug();
        out << "{\"handle\":" << wire->GetHandle() << ",\"kind\":\"" << (patch ? "patch" : "signal") << '"';
        writeEnd(out, "from", wire->GetFrom());
        writeEnd(out, "to", wire->GetTo());
        out << '}';
    }
    out << "]}";
}
} // namespace

std::ostream& writeModuleTreeJson(std::ostream& out, CContainer& container)
{
    writeContainer(out, container);
    return out;
}
