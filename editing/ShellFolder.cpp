/*
 * Both overloads end in the UTF-8 one, which shows the path as a note.
 */
#include "editing/ShellFolder.h"

#include "core/TextEncoding.h"
#include "moduledb/MessageSink.h"

void OpenFolderAndSelectFile(const std::string& utf8Path)
{
    MessageSink::show(utf8ToWide(utf8Path), messagetype::note);
}

void OpenFolderAndSelectFile(const std::wstring& path)
{
    OpenFolderAndSelectFile(wideToUtf8(path));
}
