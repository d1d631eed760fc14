// The window stand-in of screenshots: the host's interface table and answers, and the factory it
// hands out with its three routes.

#include "drawing/CairoUniversalFactory.h"
#include "screenshot/HeadlessDrawingHost.h"
#include "screenshot/ScreenshotUniversalFactory.h"

#include <gtest/gtest.h>

namespace
{
using gmpi::api::Guid;

constexpr Guid unknownId{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// Each test gets the whole chain built afresh: the universal factory, its drawing interface, the
// screenshot factory over both, and the host over that factory. The links between them are raw
// pointers, so each object must outlive the ones built on it.
struct HostFixture : ::testing::Test
{
    gmpi::directx::UniversalFactory universal;
    gmpi::drawing::api::IFactory* drawing = nullptr;
    std::unique_ptr<wb_cl::ScreenshotUniversalFactory> factory;
    std::unique_ptr<wb_cl::HeadlessDrawingHost> host;

    // A failed ASSERT here makes googletest skip the test body but still run TearDown, which
    // therefore has to cope with a half-built chain.
    void SetUp() override
    {
        ASSERT_EQ(universal.startupError(), "");
        void* found = nullptr;
        // The drawing interface comes with a reference that the fixture keeps for the whole test
        // and gives back in TearDown.
        ASSERT_EQ(universal.queryInterface(&gmpi::drawing::api::IFactory_iid, &found), 0);
        drawing = static_cast<gmpi::drawing::api::IFactory*>(found);
        factory = std::make_unique<wb_cl::ScreenshotUniversalFactory>(&universal, drawing);
        host = std::make_unique<wb_cl::HeadlessDrawingHost>(factory.get(), 1.5f);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the host was given the factory, and the
        // factory was given the drawing interface, whose reference goes last.
        host.reset();
        factory.reset();
        if (drawing)
            drawing->release();
    }
};
} // namespace

TEST_F(HostFixture, EachFaceIdGivesItsFaceAndOtherIdsGiveNothing)
{
    gmpi::api::IDrawingHost* drawingFace = host.get();
    gmpi::api::IInputHost* inputFace = host.get();
    gmpi::api::IDialogHost* dialogFace = host.get();
    // The host has several interface bases, each at its own address. Kept as void*, a face is
    // compared by that exact address, so an answer cast to the wrong base would show.
    struct Case
    {
        Guid id;
        void* face;
    };
    // The IUnknown id gives the drawing face whichever face is asked, so two pointers to the host
    // can be compared for identity.
    for (const Case& c : {Case{gmpi::api::IDrawingHost_iid, drawingFace}, Case{gmpi::api::IUnknown_iid, drawingFace},
                          Case{gmpi::api::IInputHost_iid, inputFace}, Case{gmpi::api::IDialogHost_iid, dialogFace}})
    {
        // Asked through any face, the table is the same.
        for (gmpi::api::IUnknown* asked :
             {static_cast<gmpi::api::IUnknown*>(drawingFace), static_cast<gmpi::api::IUnknown*>(inputFace),
              static_cast<gmpi::api::IUnknown*>(dialogFace)})
        {
            void* out = nullptr;
            EXPECT_EQ(asked->queryInterface(&c.id, &out), 0);
            EXPECT_EQ(out, c.face);
        }
    }
    for (const Guid& other : {unknownId, gmpi::api::IEditorHost_iid, GmpiDrawing_API::SE_IID_FACTORY_MPGUI})
    {
        // Starts as a non-null pointer, so the null checked below must have been written by the
        // refusing call.
        void* out = &universal;
        EXPECT_EQ(drawingFace->queryInterface(&other, &out), -2);
        EXPECT_EQ(out, nullptr);
    }
    // Not counted.
    EXPECT_EQ(drawingFace->addRef(), 1);
    // The count stays at 1 and the release destroys nothing: the fixture's unique_ptr owns the
    // host.
    EXPECT_EQ(inputFace->release(), 1);
}

TEST_F(HostFixture, AnswersWithoutAWindow)
{
    gmpi::api::IUnknown* given = nullptr;
    EXPECT_EQ(host->getDrawingFactory(&given), 0);
    EXPECT_EQ(given, factory.get());
    EXPECT_EQ(host->getRasterizationScale(), 1.5f);
    // There is nothing to read back from these two; they only have to return, with a null
    // rectangle too.
    host->invalidateRect(nullptr);
    host->invalidateMeasure();

    // Capture answers 0 and captures nothing.
    EXPECT_EQ(host->setCapture(), 0);
    // Starts true, so the false below is the host's own answer.
    bool captured = true;
    EXPECT_EQ(host->getCapture(captured), 0);
    EXPECT_FALSE(captured);
    EXPECT_EQ(host->releaseCapture(), 0);

    // Every dialog: -2 and nothing made.
    gmpi::api::IUnknown* made = given;
    const gmpi::drawing::Rect where{0, 0, 10, 10};
    EXPECT_EQ(host->createTextEdit(&where, &made), -2);
    EXPECT_EQ(made, nullptr);
    // Set to a non-null pointer again before each call, so each null shows that this very call
    // cleared it.
    made = given;
    EXPECT_EQ(host->createPopupMenu(&where, &made), -2);
    EXPECT_EQ(made, nullptr);
    made = given;
    EXPECT_EQ(host->createKeyListener(&where, nullptr, &made), -2);
    EXPECT_EQ(made, nullptr);
    made = given;
    EXPECT_EQ(host->MakeFileChooser(0, &made), -2);
    EXPECT_EQ(made, nullptr);
    made = given;
    EXPECT_EQ(host->createStockDialog(0, "title", "text", &made), -2);
    EXPECT_EQ(made, nullptr);
}

TEST_F(HostFixture, TheFactoryServesOlderIdsFromTheAdapterItselfAndTheRestFromTheUniversalFactory)
{
    // Older factory ids: the adapter over the newer factory, not the older back end.
    for (const Guid& older : {GmpiDrawing_API::SE_IID_FACTORY_MPGUI, GmpiDrawing_API::SE_IID_FACTORY2_MPGUI})
    {
        void* out = nullptr;
        EXPECT_EQ(factory->queryInterface(&older, &out), 0);
        // The cast picks the base whose address is expected; both older ids must lead to this one
        // pointer.
        EXPECT_EQ(out, static_cast<GmpiDrawing_API::IMpFactory2*>(&factory->legacyFactory()));
        void* backEnd = nullptr;
        universal.queryInterface(&older, &backEnd);
        EXPECT_NE(out, backEnd);
        EXPECT_EQ(factory->legacyFactory().native(), drawing);
    }
    // The IUnknown id: the object itself.
    void* self = nullptr;
    EXPECT_EQ(factory->queryInterface(&gmpi::api::IUnknown_iid, &self), 0);
    EXPECT_EQ(self, static_cast<gmpi::api::IUnknown*>(factory.get()));
    // Anything else: the universal factory's answer.
    void* newer = nullptr;
    EXPECT_EQ(factory->queryInterface(&gmpi::drawing::api::IFactory_iid, &newer), 0);
    EXPECT_EQ(newer, drawing);
    // This answer carries a reference of its own, given back here; the fixture's reference keeps
    // the interface alive.
    static_cast<gmpi::drawing::api::IFactory*>(newer)->release();
    void* none = &universal;
    EXPECT_EQ(factory->queryInterface(&unknownId, &none), -2);
    EXPECT_EQ(none, nullptr);
}
