/*
 * Builds a new document joined to an application that holds a real undo history, and gives tests
 * short ways to add modules, find objects by handle and compare whole documents as text. The
 * constructor makes the module types known first, then links application and document both ways,
 * then asks for the new document; the destructor unlinks before it destroys.
 */
#include "EditingTestSupport.h"

#include "document/CLine2.h"
#include "document/DocObFactory.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace edittest
{
using doctest::testType;

void UndoNoteListener::OnNotify(Notifier*, int code, void* data)
{
    // A notification without data is skipped, since the label is read through the pointer.
    if (code == CommandMgr::undoStateChanged && data)
        notes.push_back(*static_cast<std::wstring*>(data));
}

EditingFixture::EditingFixture() : document(std::make_unique<WirebenchDoc>())
{
    doctest::realType(L"IO Mod");
    // Tests insert these by id, so they are known whichever test runs first.
    oscillatorType();
    filterType();
    application.document = document.get();
    document->SetApplication(&application);
    if (!document->NewDocument())
        ADD_FAILURE() << "the module database has no Container type";
}

EditingFixture::~EditingFixture()
{
    // The application outlives this reset, so its pointer is cleared first; GetCurrentDocument
    // then answers null while the document is being destroyed.
    application.document = nullptr;
    document.reset();
}

CUG* EditingFixture::add(Module_Info* type, CContainer* into)
{
    auto* module = dynamic_cast<CUG*>(createDocOb(type));
    (into ? into : master())->AdoptChild(module);
    return module;
}

std::string EditingFixture::serialised() const
{
    tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
    document->SerialiseToXml(xml);
    tinyxml2::XMLPrinter printer(nullptr, false);
    xml.Print(&printer);
    return printer.CStr();
}

CDocOb* EditingFixture::find(int32_t handle) const
{
    return dynamic_cast<CDocOb*>(document->GetHandles().Find(handle));
}

Module_Info* oscillatorType()
{
    return testType(L"Test Oscillator", 0x100, {}, {{L"Pitch", 0, 5}, {L"Audio Out", 1, 5}});
}

Module_Info* filterType()
{
    return testType(L"Test Filter", 0x100, {}, {{L"Signal In", 0, 5}, {L"Pitch", 0, 5}, {L"Signal Out", 1, 5}});
}

void RecordingView::refresh(const Json::Value& model, std::map<int32_t, WB2::IPresentedChild*>& children)
{
    ++refreshes;
    lastModel = model;
    children = childrenToGive;
}
} // namespace edittest
