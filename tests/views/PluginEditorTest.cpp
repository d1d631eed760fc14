/*
 * Drives a three-pin editor through the calls a host would make and checks pin numbering, sizing,
 * interface queries and reference counts. Pins join whichever editor is current while they are
 * constructed, so that shared static state has to be cleared once an editor is built. Editors and
 * hosts are reference counted. The tests therefore read the counts to see who still holds whom,
 * and release each editor they create.
 */
#include "views/PluginEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using gmpi::editor::Pin;
using gmpi::editor::PluginEditor;
namespace api = gmpi::api;

class ThreePins final : public PluginEditor
{
public:
    ThreePins()
    {
        // Only the second pin reports, so a change to the first or third leaves the list as it
        // was.
        second.onChanged([this](gmpi::editor::PinBase* pin) { changed.push_back(pin->index()); });
    }
    // No pin is given an index, so reordering these members changes the numbers that setPin takes.
    Pin<bool> first;
    Pin<bool> second;
    Pin<bool> third;
    std::vector<int32_t> changed;
};

// A host that answers the editor host and the drawing host, counting references.
class FakeHost final : public api::IEditorHost, public api::IDrawingHost
{
public:
    int32_t queryInterface(const api::Guid* iid, void** out) override
    {
        *out = nullptr;
        // The two bases sit at different addresses, so each id needs its own cast before the
        // pointer becomes void. Any other id gets null and adds no reference.
        if (*iid == api::IEditorHost_iid)
            *out = static_cast<api::IEditorHost*>(this);
        else if (*iid == api::IDrawingHost_iid)
            *out = static_cast<api::IDrawingHost*>(this);
        else
            return -2;
        addRef();
        return 0;
    }
    int32_t addRef() override { return ++count; }
    // Reaching zero deletes nothing, because the host lives on the test's stack. The count starts
    // at 1 for the test itself.
    int32_t release() override { return --count; }
    int32_t setPin(int32_t, int32_t, int32_t, const void*) override { return 0; }
    int32_t getHandle() override { return 5; }
    int32_t getDrawingFactory(api::IUnknown** out) override
    {
        *out = nullptr;
        return -1;
    }
    void invalidateRect(const api::Rect*) override {}
    void invalidateMeasure() override {}
    float getRasterizationScale() override { return 1.0f; }
    int32_t count = 1;
};
} // namespace

TEST(PluginEditor, PinsAreNumberedInDeclarationOrder)
{
    auto* editor = gmpi::editor::makeEditor<ThreePins>();
    EXPECT_EQ(PluginEditor::currentEditor(), nullptr);
    EXPECT_EQ(editor->first.index(), 0);
    EXPECT_EQ(editor->second.index(), 1);
    EXPECT_EQ(editor->third.index(), 2);

    const unsigned char on = 1;
    EXPECT_EQ(editor->setPin(1, 0, 1, &on), 0);
    EXPECT_TRUE(editor->second.value());
    EXPECT_FALSE(editor->first.value());
    EXPECT_EQ(editor->changed, std::vector<int32_t>{1});
    // Any non-zero byte is true; a bool never holds another byte.
    const unsigned char two = 2;
    editor->setPin(0, 0, 1, &two);
    EXPECT_TRUE(editor->first.value());

    // -1 and 3 lie just outside the valid 0 to 2. The third pin staying false shows that 3 is not
    // clamped to the last pin.
    EXPECT_EQ(editor->setPin(-1, 0, 1, &on), -1);
    EXPECT_EQ(editor->setPin(3, 0, 1, &on), -1);
    EXPECT_FALSE(editor->third.value());
    EXPECT_EQ(editor->release(), 0);
}

TEST(PluginEditor, APinWithoutACurrentEditorJoinsNoList)
{
    PluginEditor::clearCurrentEditor();
    Pin<bool> loose;
    // A first pin also has index 0, so the index alone does not tell whether a pin belongs to an
    // editor.
    EXPECT_EQ(loose.index(), 0);

    // A deleted editor is never a pin's current editor.
    auto* editor = new ThreePins(); // still current
    editor->release();
    EXPECT_EQ(PluginEditor::currentEditor(), nullptr);
}

TEST(PluginEditor, MeasureAndQueries)
{
    auto* editor = gmpi::editor::makeEditor<ThreePins>();
    api::Size desired;
    // A zero width gives 100 by 100, so the 500 height is not kept either, while 300 by 200 comes
    // back unchanged.
    api::Size available{0, 500};
    editor->measure(&available, &desired);
    EXPECT_EQ(desired.width, 100.0f);
    EXPECT_EQ(desired.height, 100.0f);
    available = {300, 200};
    editor->measure(&available, &desired);
    EXPECT_EQ(desired.width, 300.0f);
    EXPECT_EQ(desired.height, 200.0f);
    const api::Rect placed{1, 2, 3, 4};
    editor->arrange(&placed);
    api::Rect clip;
    editor->getClipArea(&clip);
    EXPECT_EQ(clip.bottom, 4.0f);

    // The made-up address shows that a failed query leaves the caller's pointer alone, unlike
    // FakeHost, which nulls it.
    void* out = reinterpret_cast<void*>(0x1234);
    const api::Guid unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(editor->queryInterface(&unknown, &out), -2);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    ASSERT_EQ(editor->queryInterface(&api::IInputClient_iid, &out), 0);
    EXPECT_EQ(out, static_cast<api::IInputClient*>(editor));
    ASSERT_EQ(editor->queryInterface(&api::IUnknown_iid, &out), 0);
    EXPECT_EQ(out, static_cast<api::IEditor*>(editor));
    // One reference from makeEditor and two from the successful queries make 3, so the releases
    // count down 2, 1, 0.
    EXPECT_EQ(editor->release(), 2);
    EXPECT_EQ(editor->release(), 1);
    EXPECT_EQ(editor->release(), 0);
}

TEST(PluginEditor, AttachingAHostTakesItsFacesAndGivesPinsTheEditorHost)
{
    auto* editor = gmpi::editor::makeEditor<ThreePins>();
    FakeHost host;
    EXPECT_EQ(editor->setHost(static_cast<api::IEditorHost*>(&host)), 0);
    EXPECT_EQ(editor->editorHost(), static_cast<api::IEditorHost*>(&host));
    EXPECT_EQ(editor->drawingHost(), static_cast<api::IDrawingHost*>(&host));
    EXPECT_EQ(editor->dialogHost(), nullptr);
    EXPECT_EQ(editor->inputHost(), nullptr);
    EXPECT_EQ(editor->third.host(), static_cast<api::IEditorHost*>(&host));
    // The test's own reference plus one for each of the two faces found. The pins hand out the
    // host without adding to the count.
    EXPECT_EQ(host.count, 3);

    editor->setHost(nullptr);
    EXPECT_EQ(editor->editorHost(), nullptr);
    EXPECT_EQ(editor->first.host(), nullptr);
    EXPECT_EQ(host.count, 1);

    // Here the editor is destroyed while still attached, with no setHost(nullptr) first. The host
    // must outlive it.
    editor->open(static_cast<api::IEditorHost*>(&host));
    editor->release(); // the editor lets its host go
    EXPECT_EQ(host.count, 1);
}
