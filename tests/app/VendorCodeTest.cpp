// The vendor's four-character code: a valid candidate as it is, else one made
// from the vendor name; a code the settings keep wins.

#include "app/VendorCode.h"
#include "app/WirebenchApp.h"

#include <gtest/gtest.h>

TEST(VendorCode, MadeFromTheCandidateOrTheName)
{
    struct Case
    {
        const char* candidate;
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {"ABCD", "Blue Fox", "ABCD"}, {"abcd", "Blue Fox", "BlFx"}, {"", "ab", "Abxx"},
        {"", "Rhythm", "Rhyt"},       {"A1b2", "x", "A1b2"},        {"AB-D", "Sound Labs 42", "SndL"},
        {"ABCDE", "", "Xxxx"},        {"1234", "q", "Qxxx"},        {"/home/u/Documents", "Acme", "Acme"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeVendor4charCode(c.candidate, c.name), c.code) << c.candidate << " / " << c.name;
}

TEST(VendorCode, TheStoredCodeIsUsedWhenPresent)
{
    WirebenchApp application;
    application.vendorName = L"Blue Fox";
    EXPECT_EQ(application.GetVendor4charCode(), "BlFx");
    EXPECT_EQ(application.SetVendor4charCode("WbCL"), "WbCL");
    EXPECT_EQ(application.GetVendor4charCode(), "WbCL");
    // An invalid proposal is made valid from the name before it is kept.
    EXPECT_EQ(application.SetVendor4charCode("no"), "BlFx");
    application.settings.vendor4charCode = "bad!";
    EXPECT_EQ(application.GetVendor4charCode(), "BlFx");
}
