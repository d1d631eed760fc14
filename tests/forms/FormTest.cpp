/*
 * Drives a Form the way its host would, through rebuild, onTimer, pointer and key calls and
 * render, and checks what comes out. HostDouble stands on the other side and records invalidations
 * and captures, while TestForm runs a body supplied by the test, in which Probe views are
 * declared. Probe counts its renders and pointer events, so a test can tell a repaint from a
 * rebuild and a captured move from an ordinary one. The form is reference counted, so tests hold
 * it through FormHolder or release it themselves. A probe pointer is good until the next rebuild,
 * which runs the body again and makes new views.
 */
#include "forms/Form.h"
#include "forms/Controls.h"
#include "forms/ScrollPortal.h"
#include "support/TestDialogHost.h"

#include "drawing/DrawingTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace gmpi::ui::builder;
using gmpi::drawing::Rect;
namespace api = gmpi::api;
namespace primitive = gmpi::forms::primitive;

namespace
{
// A host answering the drawing and input interfaces, recording what the form asks of it.
class HostDouble final : public api::IDrawingHost, public api::IInputHost
{
public:
    // The form finds its services here, whichever face it was given. The dialog id is passed on to
    // dialogs when that is set; otherwise it is refused like an unknown id, with out left null.
    int32_t queryInterface(const api::Guid* iid, void** out) override
    {
        *out = nullptr;
        if (*iid == api::IDrawingHost_iid)
            *out = static_cast<api::IDrawingHost*>(this);
        else if (*iid == api::IInputHost_iid)
            *out = static_cast<api::IInputHost*>(this);
        else if (*iid == api::IDialogHost_iid && dialogs)
            return dialogs->queryInterface(iid, out);
        else
            return -2;
        return 0;
    }
    // The double lives on the test's stack, so references are not counted and a release never
    // deletes it.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t getDrawingFactory(api::IUnknown** out) override
    {
        *out = nullptr;
        return -2;
    }
    // A null rectangle is stored as {-1, -1, -1, -1}, which keeps it apart from a real area in the
    // record.
    void invalidateRect(const Rect* r) override { invalidated.push_back(r ? *r : Rect{-1, -1, -1, -1}); }
    void invalidateMeasure() override {}
    float getRasterizationScale() override { return 1.0f; }
    int32_t setCapture() override
    {
        ++captures;
        return 0;
    }
    int32_t getCapture(bool& held) override
    {
        // Capture counts as held while more captures than releases were recorded.
        held = captures > releases;
        return 0;
    }
    int32_t releaseCapture() override
    {
        ++releases;
        return 0;
    }

    std::vector<Rect> invalidated;
    int captures = 0;
    int releases = 0;
    dialogtest::DialogHost* dialogs = nullptr;
};

// A view that records its renders, pointer events reaching it and fills its bounds.
class Probe : public View
{
public:
    // The state is optional; without one the reference stays unattached. The callback is what
    // turns a state change into a dirty view, to be rendered at the next tick.
    explicit Probe(Rect r, gmpi_forms::State<int>* s = nullptr) : bounds(r)
    {
        if (s)
            value.attach(s);
        value.addCallback([this] { markDirty(); });
    }
    Rect getBounds() override { return bounds; }
    void Render(gmpi_forms::Environment*, primitive::Canvas& into) override
    {
        ++renders;
        // The fill colour comes from the theme value, so a render depends on the theme as well as
        // on the state.
        into.visuals.push_back(
            std::make_unique<primitive::Rectangle>(addFillStyle(into, 1, formsThemeValue()), bounds));
        auto target = std::make_unique<primitive::RectangleMouseTarget>(bounds);
        target->onPointerDownCallback = [this](const primitive::PointerEvent* e)
        {
            ++downs;
            // The press is counted before the capture is tried, and an event without a boss is
            // accepted. The captured callback receives movements as sizes, kept apart from the
            // plain move count.
            if (e->boss && captureOnPress)
                e->boss->captureMouse([this](gmpi::drawing::Size d) { moved.push_back(d); });
        };
        target->onPointerMoveCallback = [this](gmpi::drawing::Point) { ++moves; };
        target->onPointerUpCallback = [this](gmpi::drawing::Point) { ++ups; };
        into.interactors.push_back(std::move(target));
    }
    Rect bounds;
    gmpi_forms::StateRef<int> value;
    int renders = 0, downs = 0, moves = 0, ups = 0;
    bool captureOnPress = false;
    std::vector<gmpi::drawing::Size> moved;
};

// The private destructor rules out stack instances and a direct delete, so a test has to end the
// form through release.
class TestForm final : public gmpi::ui::Form
{
public:
    explicit TestForm(int* destroyed = nullptr) : destroyed_(destroyed) {}
    void Body() override
    {
        if (body)
            body();
    }
    std::function<void()> body;

private:
    ~TestForm() override
    {
        if (destroyed_)
            ++*destroyed_;
    }
    int* destroyed_;
};

// Owns one reference to a form.
struct FormHolder
{
    // Takes over the reference a new form starts with and adds none, so the pointer must not be
    // released elsewhere too.
    explicit FormHolder(TestForm* f) : form(f) {}
    ~FormHolder()
    {
        if (form)
            form->release();
    }
    TestForm* form;
};
} // namespace

TEST(FormsForm, AnswersItsThreeFacesAndDiesOnceAtTheLastRelease)
{
    int destroyed = 0;
    auto* form = new TestForm(&destroyed);
    void* face = nullptr;
    // IUnknown is answered with the IEditor face. Each successful query adds a reference, so the
    // form's first one plus three queries makes 4.
    ASSERT_EQ(0, form->queryInterface(&api::IUnknown_iid, &face));
    EXPECT_EQ(static_cast<api::IEditor*>(form), face);
    ASSERT_EQ(0, form->queryInterface(&api::IInputClient_iid, &face));
    EXPECT_EQ(static_cast<api::IInputClient*>(form), face);
    ASSERT_EQ(0, form->queryInterface(&api::IDrawingClient_iid, &face));
    EXPECT_EQ(static_cast<api::IDrawingClient*>(form), face);
    EXPECT_EQ(4, form->refCount());

    // The form is no dialog host and no menu: that shared id is refused and out is left alone.
    void* untouched = &destroyed;
    EXPECT_EQ(-2, form->queryInterface(&api::IDialogHost_iid, &untouched));
    EXPECT_EQ(static_cast<void*>(&destroyed), untouched);

    // The faces share one count: releasing through three of them goes 3, 2, 1 and the form
    // survives. The last release returns 0 and runs the destructor, which reports through
    // destroyed because the form itself can no longer be asked.
    EXPECT_EQ(3, static_cast<api::IDrawingClient*>(form)->release());
    EXPECT_EQ(2, static_cast<api::IInputClient*>(form)->release());
    EXPECT_EQ(1, static_cast<api::IEditor*>(form)->release());
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(0, form->release());
    EXPECT_EQ(1, destroyed);
}

TEST(FormsForm, AnEmptyBodyLeavesBothListsEmptyAndDrawsNothing)
{
    FormHolder h(new TestForm);
    h.form->rebuild();
    EXPECT_TRUE(static_cast<primitive::displayList&>(*h.form).empty());
    EXPECT_TRUE(static_cast<primitive::mouseList&>(*h.form).empty());

    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 20, 20);
    // The form paints no background of its own, so a pixel of the target stays fully transparent.
    EXPECT_EQ(0, h.form->render(target.get()));
    target->endDraw();
    EXPECT_EQ(0, drawtest::alphaAt(target.get(), 10, 10));
}

TEST(FormsForm, RendersOnlyWhatOverlapsTheClip)
{
    FormHolder h(new TestForm);
    h.form->body = []
    {
        addView(std::make_unique<Probe>(Rect{0, 0, 10, 10}));
        addView(std::make_unique<Probe>(Rect{30, 0, 40, 10}));
    };
    h.form->rebuild();
    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 40, 10);
    const Rect clip{0, 0, 20, 10};
    target->pushAxisAlignedClip(&clip);
    h.form->render(target.get());
    target->popAxisAlignedClip();
    target->endDraw();
    // (5, 5) lies in the first probe and inside the clip, which ends at x = 20. (35, 5) lies in
    // the second probe, beyond the clip.
    EXPECT_EQ(255, drawtest::alphaAt(target.get(), 5, 5));
    EXPECT_EQ(0, drawtest::alphaAt(target.get(), 35, 5));
}

TEST(FormsForm, AStateChangeIsDrawnAtTheNextTickAndReachesTheHost)
{
    gmpi_forms::State<int> state;
    HostDouble host;
    FormHolder h(new TestForm);
    Probe* probe = nullptr;
    h.form->body = [&] { probe = addView(std::make_unique<Probe>(Rect{5, 5, 15, 15}, &state)); };
    h.form->setHost(static_cast<api::IDrawingHost*>(&host));
    h.form->rebuild();
    ASSERT_NE(nullptr, probe);
    EXPECT_EQ(1, probe->renders);

    // Drops what setting up and building the form recorded, so the check below sees just the
    // effect of the tick.
    host.invalidated.clear();
    // set runs the probe's callback, which only marks the view dirty. The drawing waits for
    // onTimer, so several changes between ticks need not cost several renders.
    state.set(3);
    EXPECT_EQ(1, probe->renders) << "nothing is drawn before the tick";
    EXPECT_TRUE(h.form->onTimer());
    EXPECT_EQ(2, probe->renders);
    ASSERT_FALSE(host.invalidated.empty());
    // The last area reported is the probe's own bounds, {5, 5, 15, 15}, not the whole form.
    EXPECT_FLOAT_EQ(5.0f, host.invalidated.back().left);
    EXPECT_FLOAT_EQ(15.0f, host.invalidated.back().bottom);

    h.form->onTimer();
    EXPECT_EQ(2, probe->renders) << "an unchanged form renders nothing";
}

TEST(FormsForm, AThemeChangeRendersEveryViewAgainWithoutARebuild)
{
    FormHolder h(new TestForm);
    std::vector<Probe*> probes;
    int bodies = 0;
    h.form->body = [&]
    {
        ++bodies;
        probes.push_back(addView(std::make_unique<Probe>(Rect{0, 0, 10, 10})));
        probes.push_back(addView(std::make_unique<Probe>(Rect{0, 10, 10, 20})));
    };
    h.form->rebuild();
    const int before = formsThemeValue();
    // Picks a value that differs from the current one, since setting the same theme would prove
    // nothing. The theme is global, so it is put back right after the tick, before the checks, for
    // the sake of other tests.
    setFormsThemeValue(before == 0 ? 1 : 0);
    h.form->onTimer();
    setFormsThemeValue(before);
    // The body ran once, so the stored probe pointers are still good. Each probe rendered once in
    // the rebuild and once in the tick.
    EXPECT_EQ(1, bodies);
    EXPECT_EQ(2, probes[0]->renders);
    EXPECT_EQ(2, probes[1]->renders);
}

TEST(FormsForm, ACaptureTakesTheMovesAsMovementsAndSwallowsTheRelease)
{
    HostDouble host;
    FormHolder h(new TestForm);
    Probe* probe = nullptr;
    h.form->body = [&] { probe = addView(std::make_unique<Probe>(Rect{0, 0, 100, 100})); };
    h.form->setHost(static_cast<api::IInputHost*>(&host));
    h.form->rebuild();
    // Set after the rebuild, because the probe does not exist before the body has run.
    probe->captureOnPress = true;

    h.form->onPointerDown({10, 10}, 0);
    EXPECT_EQ(1, probe->downs);
    EXPECT_EQ(1, host.captures);
    // A baseline, so that moves sent along with the press itself do not count.
    const int movesBefore = probe->moves;
    h.form->onPointerMove({13, 6}, 0);
    h.form->onPointerMove({20, 6}, 0);
    ASSERT_EQ(2u, probe->moved.size());
    // A movement is measured from the previous point, not from the press: (10, 10) to (13, 6)
    // gives (3, -4), and going on to (20, 6) gives a width of 7.
    EXPECT_FLOAT_EQ(3.0f, probe->moved[0].width);
    EXPECT_FLOAT_EQ(-4.0f, probe->moved[0].height);
    EXPECT_FLOAT_EQ(7.0f, probe->moved[1].width);
    EXPECT_EQ(movesBefore, probe->moves);
    h.form->onPointerUp({20, 6}, 0);
    EXPECT_EQ(0, probe->ups) << "the release ends the capture only";
    EXPECT_EQ(0, host.releases);

    // The same view without a capture: move and release now reach it as ordinary events. The count
    // of movements stays at 2, which shows that the earlier capture callback is no longer called.
    probe->captureOnPress = false;
    h.form->onPointerDown({30, 30}, 0);
    const int movesAfterDown = probe->moves;
    h.form->onPointerMove({31, 30}, 0);
    h.form->onPointerUp({31, 30}, 0);
    EXPECT_EQ(2, probe->downs);
    EXPECT_EQ(movesAfterDown + 1, probe->moves);
    EXPECT_EQ(1, probe->ups);
    EXPECT_EQ(2u, probe->moved.size());
}

TEST(FormsForm, KeyPressesReachTheHandlerAsUtf8)
{
    FormHolder h(new TestForm);
    EXPECT_EQ(0, h.form->onKeyPress(L'x')) << "no handler: nothing happens";
    std::vector<std::string> keys;
    h.form->setKeyHandler([&](const std::string& k) { keys.push_back(k); });
    // U+00E9 takes two bytes in UTF-8, C3 A9. Character 0 still calls the handler, with an empty
    // string rather than one holding a zero byte.
    h.form->onKeyPress(L'\u00E9');
    h.form->onKeyPress(0);
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ("\xC3\xA9", keys[0]);
    EXPECT_EQ("", keys[1]);
}

TEST(FormsForm, TheHostsDialogServiceIsKeptCountedUntilTheHostGoes)
{
    // Dialogs and host are declared before the holder, so they outlive the form that refers to
    // them.
    dialogtest::DialogHost dialogs;
    HostDouble host;
    host.dialogs = &dialogs;
    FormHolder h(new TestForm);
    // Only the drawing face is handed over; the input and dialog services checked below are found
    // by querying it.
    h.form->setHost(static_cast<api::IDrawingHost*>(&host));
    EXPECT_EQ(static_cast<api::IDialogHost*>(&dialogs), h.form->environment.dialogHost);
    EXPECT_NE(nullptr, h.form->drawingHost);
    EXPECT_NE(nullptr, h.form->inputHost);
    h.form->setHost(nullptr);
    EXPECT_EQ(nullptr, h.form->environment.dialogHost);
    EXPECT_EQ(nullptr, h.form->drawingHost);
}

// The scroll portal's reference is attached to a named state of the form's
// environment: the views must go first (checked by AddressSanitizer).
TEST(FormsForm, AFormHoldingAScrollPortalIsDestroyedCleanly)
{
    auto* form = new TestForm;
    form->body = []
    {
        // Keeping the scope in a variable makes it last until the body ends, past the addView
        // below. The probe is 200 high in a portal of 50, so there is something to scroll.
        auto scope = declareScrollPortal({0, 0, 100, 50});
        addView(std::make_unique<Probe>(Rect{0, 0, 88, 200}));
    };
    form->rebuild();
    auto* scroll = gmpi_forms::findNamedFloat(form->environment, "ScrollPortal.scroll");
    ASSERT_NE(nullptr, scroll);
    // The named state belongs to the environment and survives a rebuild, so the same pointer is
    // used again below. A count of 2 there would mean that the old portal's reference is still
    // attached.
    EXPECT_EQ(1u, scroll->refs.size());
    form->rebuild();
    EXPECT_EQ(1u, scroll->refs.size()) << "the old portal let go of the state";
    // Released by hand instead of through FormHolder, to check that this was the last reference
    // and the form is torn down here.
    EXPECT_EQ(0, form->release());
}
