/*
 * Maps pin datatype codes and free text to names for generated source. The two functions are
 * independent and keep no state.
 */
#include "document/GeneratedCodeNames.h"

std::wstring GetDatatypeName(int datatype)
{
    switch (datatype)
    {
    case 0:
        return L"enum";
    case 1:
        return L"string";
    case 2:
        return L"midi";
    case 3:
        return L"double";
    case 4:
        return L"bool";
    // Codes 5 and 6 share one type name, so the name cannot be turned back into a code.
    case 5:
    case 6:
        return L"float";
    case 8:
        return L"int";
    case 10:
        return L"Blob";
    case 12:
        return L"string_utf8";
    case 13:
        return L"Blob2";
    default:
        return {};
    }
}

std::wstring MakeCamelCaseIdentifier(const std::wstring& text)
{
    auto isAsciiLetter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); };
    auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    std::wstring kept;
    for (wchar_t c : text)
    {
        if (isAsciiLetter(c) || isDigit(c) || c == L' ' || c == L'_')
            kept += c;
    }
    std::wstring result;
    bool capitalise = true;
    for (wchar_t c : kept)
    {
        // Only a blank starts a new word. Characters dropped by the first loop do not, so "a-b c"
        // gives "AbC". A digit uses up the pending capital, so "3d view" gives "3dView".
        if (c == L' ')
        {
            capitalise = true;
            continue;
        }
        if (capitalise && c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
        capitalise = false;
        result += c;
    }
    return result;
}
