// Interface ids, interface queries and reference counts of the drawing objects.

#include "drawing/Factory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace api = gmpi::drawing::api;
using namespace gmpi::drawing;

namespace
{
std::string guidText(const gmpi::api::Guid& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

TEST(DrawingInterfaceIds, MatchTheirTextualForms)
{
    const struct
    {
        const gmpi::api::Guid* id;
        const char* text;
    } cases[] = {
        {&gmpi::api::IUnknown_iid, "00000000-0000-C000-0000-000000000046"},
        {&api::IFactory_iid, "D47DEB59-BBA2-4B52-AF12-7983330A8C8A"},
        {&api::IDeviceContext_iid, "F38EC187-BA04-4A63-B1D6-22D931E1F308"},
        {&api::IBitmapRenderTarget_iid, "242DC082-399A-4CAF-8782-878134502F99"},
        {&api::IBitmap_iid, "EDF250B7-29FE-4FEC-8C6A-FBCB1F0A301A"},
        {&api::IBitmapPixels_iid, "CCE4F628-289E-4EAB-9837-1755D9E5F793"},
        {&api::ITextFormat_iid, "ED903255-3FE0-4CE4-8CD1-97D72D51B7CB"},
        {&api::IRichTextFormat_iid, "A3B8F4C1-7E2D-4A5F-9C6E-1D8B3F5A2E47"},
        {&api::IBrush_iid, "617750C9-14DC-4157-BBD0-FEDF5270D8FD"},
        {&api::ISolidColorBrush_iid, "BB3FD251-47A0-4273-90AB-A5CDC88F57B9"},
        {&api::ILinearGradientBrush_iid, "986C3B9A-9D0A-4BF5-B721-0B9611B2798D"},
        {&api::IRadialGradientBrush_iid, "A3436B5B-C3F7-4A27-9BD9-710D653EE560"},
        {&api::IBitmapBrush_iid, "10E6068D-75D7-4C36-89AD-1C8878E70988"},
        {&api::IGradientstopCollection_iid, "AEE31225-BFF4-42DE-B8CA-233C5A3441CB"},
        {&api::IStrokeStyle_iid, "27D19BF3-9DB2-49CC-A8EE-28E0716EA8B6"},
        {&api::IGeometrySink_iid, "A935E374-8F14-4824-A5CB-58287E994193"},
        {&api::IPathGeometry_iid, "89C6E868-B8A5-49BF-B771-02FB1EEF38AD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(guidText(*c.id), c.text);
}
} // namespace
