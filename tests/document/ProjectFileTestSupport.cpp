/*
 * Builds the module types and documents that the project-file tests share. The two type builders
 * describe their pins through testType, and sliderType then changes the returned type in place
 * before handing it on. openDocument returns a document only once its file has been read
 * successfully. The text helpers pass straight through to the UTF-8 conversions.
 */
#include "ProjectFileTestSupport.h"

#include "core/TextEncoding.h"
#include "moduledb/Module_Info3_base.h"
#include "moduledb/PinFlags.h"

namespace doctest
{
namespace
{
const wchar_t* const sliderAppearances = L"None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button "
                                         L"(toggle),Plain Button, Small Knob, Small Button, Small Button (Toggle)";
} // namespace

Module_Info* sliderType()
{
    // Drawn on the panel by a GUI of its own, so it keeps a panel rectangle.
    Module_Info* type = testType(L"Test Slider", 0x180, {{L"Hint", 0, 1}},
                                 {
                                     {L"Signal Out", 1, 5},
                                     {L"Appearance", 0, 0, pinflag::isMinimised, sliderAppearances, L"1"},
                                     {L"Show Readout", 0, 4, pinflag::isMinimised, L"", L"1"},
                                     {L"Show Title On Panel", 0, 4, pinflag::isMinimised, L"", L"1"},
                                 },
                                 true);
    type->hasGuiSection = true;
    // The cast gives null when the type is not a Module_Info3_base, and the graphics API is then
    // left as testType made it.
    if (auto* sdk = dynamic_cast<Module_Info3_base*>(type))
        sdk->setGraphicsApi(6);
    return type;
}

Module_Info* keyboardType()
{
    return testType(L"Test Keyboard", 0x180, {}, {{L"Channel", 0, 0, 0, L"1,2,3", L"0"}, {L"MIDI Out", 1, 2}});
}

std::wstring wide(const std::string& text)
{
    return utf8ToWide(text);
}

std::string narrow(const std::wstring& text)
{
    return wideToUtf8(text);
}

std::unique_ptr<WirebenchDoc> openDocument(FakeApplication& application, const std::wstring& path, std::wstring* error)
{
    auto document = std::make_unique<WirebenchDoc>();
    document->SetApplication(&application);
    document->SetPath(path);
    if (document->OpenFile(path))
        return document;
    // Copied out before the return, which destroys the document that was asked for the message.
    if (error)
        *error = document->GetLastError();
    return nullptr;
}
} // namespace doctest
