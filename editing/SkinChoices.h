#pragma once
// What a panel's right-click menu needs of the skins. The skin manager lives
// in views/, which links editing/ and not the reverse: the views install their
// implementation before main. Without one the menu lists no skins. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

class SkinChoices
{
public:
    virtual ~SkinChoices() = default;
    // The names of the skin list, in list order.
    virtual std::vector<std::wstring> skinNames() = 0;
    // The name of the skin at that list index; past the end, the "default" skin's.
    virtual std::wstring skinNameAt(int32_t index) = 0;
    // Shows the folder of the named skin to the user.
    virtual void showSkinFolder(const std::wstring& name) = 0;
    // The open document's own skin folder (beside the document file); empty without a document.
    virtual std::wstring documentSkinFolder() = 0;
};

// Null until installed.
SkinChoices* skinChoices();
// [main thread] Installs the skin service (not owned); null removes it. Answers the one it replaced.
SkinChoices* setSkinChoices(SkinChoices* choices);
