/*
 * Checks and makes the vendor's four-character code, and gives the application its vendor name and
 * code. The code comes from the first source that is valid: the stored setting, then the
 * "Manufacturer_4char" setting, and failing both it is derived from the vendor name.
 */
#include "app/VendorCode.h"

#include "app/CWirebenchAppBase.h"
#include "core/TextEncoding.h"

#include <algorithm>
#include <iterator>

namespace
{
// Plain range tests, so the locale plays no part and the bytes of a non-ASCII UTF-8 letter match
// none of them.
bool isAsciiUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool isAsciiLetter(char c)
{
    return isAsciiUpper(c) || (c >= 'a' && c <= 'z');
}
bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

bool IsValidVendor4charCode(const std::string& code)
{
    return code.size() == 4 &&
           std::all_of(code.begin(), code.end(), [](char c) { return isAsciiLetter(c) || isAsciiDigit(c); }) &&
           std::any_of(code.begin(), code.end(), isAsciiUpper);
}

std::string MakeVendor4charCode(const std::string& candidate, const std::string& name)
{
    if (IsValidVendor4charCode(candidate))
        return candidate;
    std::string code;
    std::copy_if(name.begin(), name.end(), std::back_inserter(code), isAsciiLetter);
    // "blue moon" arrives as "bluemoon", loses o, o, e and u to give "blmn", and ends as "Blmn".
    // Upper-case vowels are kept.
    while (code.size() > 4)
    {
        const auto vowel = code.find_last_of("aeiou");
        if (vowel == std::string::npos)
            break;
        code.erase(vowel, 1);
    }
    // A name without letters gives "xxxx" and then "Xxxx"; the padding also guarantees that
    // code[0] exists.
    code = (code + "xxxx").substr(0, 4);
    if (std::none_of(code.begin(), code.end(), isAsciiUpper))
        code[0] = static_cast<char>(code[0] - 'a' + 'A');
    return code;
}

std::wstring CWirebenchAppBase::GetVendorNameOrDefault() const
{
    return vendorName.empty() ? std::wstring(L"Wirebench wirebench.example.org") : vendorName;
}

std::string CWirebenchAppBase::GetVendor4charCode() const
{
    const std::string name = wideToUtf8(GetVendorNameOrDefault());
    // A code the user chose and the settings kept wins over one made from the name.
    if (IsValidVendor4charCode(settings.vendor4charCode))
        return settings.vendor4charCode;
    return MakeVendor4charCode(wideToUtf8(GetSetting(L"Manufacturer_4char")), name);
}

std::string CWirebenchAppBase::SetVendor4charCode(const std::string& proposal)
{
    // An invalid proposal is replaced as a whole, so the returned code can differ from it.
    settings.vendor4charCode = MakeVendor4charCode(proposal, wideToUtf8(GetVendorNameOrDefault()));
    return settings.vendor4charCode;
}
