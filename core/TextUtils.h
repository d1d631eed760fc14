#pragma once
// Small text helpers shared by the whole program: case, white space,
// identifiers, XML escaping and token splitting. Stateless, any thread.
//
// White space is the C locale's set (blank, \t, \n, \v, \f, \r); case mapping
// is ASCII-only, as the C locale does it, so that no result depends on the
// locale the process happens to run in.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text, or "" for a null pointer (optional XML attributes).
inline const char* emptyIfNull(const char* text)
{
    return text ? text : "";
}

bool isWhiteSpace(wchar_t c);
inline bool isWhiteSpace(char c)
{
    return isWhiteSpace(static_cast<wchar_t>(static_cast<unsigned char>(c)));
}

// A-Z <-> a-z; every other unit stays.
std::wstring toLower(std::wstring_view text);
std::wstring toUpper(std::wstring_view text);
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

std::wstring trimLeft(std::wstring_view text);
std::wstring trimRight(std::wstring_view text);
std::wstring trim(std::wstring_view text);
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);
std::string trim(std::string_view text);

// Drops every U+0020 (tabs and other white space stay).
std::wstring removeSpaces(std::wstring_view text);
std::wstring underscoresToSpaces(std::wstring_view text);

// Makes a C identifier of a parameter name: trims, deletes the punctuation
// ! # $ % & ( ) * + , . / : ; < = > ? @ [ \ ] ^ { | } ~ and turns blanks and
// "-" into "_".
void sanitiseIdentifier(std::wstring& text);

// "1.50" -> "1.5", "2.00" -> "2"; texts without "." are unchanged.
std::string trimTrailingZeros(std::string text);

// The registry form of a GUID: braces around 8-4-4-4-12 hexadecimal digits (38 characters).
bool isRegistryGuid(std::string_view text);

// Replaces " & ' < > by their entities; zero bytes are dropped.
std::string escapeXml(std::string_view text);

// Appends the blank-separated tokens of the text; a token that starts with a
// double or single quote runs to the matching quote (quotes dropped). Null
// appends nothing.
void splitQuotedTokens(const char* text, std::vector<std::string>& tokens);

// Copies as much of the text as fits and always terminates (a capacity of 0
// writes nothing).
void copyToWcharBuffer(std::wstring_view text, wchar_t* buffer, std::size_t capacity);

// The byte every byte of the embedded DSP description is combined with; the
// reader of an exported plug-in must use the same one.
inline constexpr unsigned char scrambleKey = 0x5C;

// Exclusive-or of every byte with scrambleKey; applying it twice restores the text.
void scrambleBytes(std::string& text);
