// The view toolbar's palette and layouts, and which toolbar shows when.

#include "core/settings/Profile.h"
#include "shell/CToolbarMode.h"
#include "shell/ToolbarLayout.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Checks which buttons the view toolbar can hold, how a layout is stored and read back, and which
// of the two toolbars is shown. A layout is a list of command ids with 0 as separator; it goes
// through the profile as bytes and is filtered by the palette on the way back, with the default
// layout as fallback. This helper copies the default into a vector so that it compares directly
// with loaded layouts.
std::vector<UINT> DefaultLayout()
{
    const auto d = ToolbarLayout::DefaultViewLayout();
    return {d.begin(), d.end()};
}

} // namespace

TEST(ToolbarLayout, PaletteAndDefaultLayout)
{
    const auto palette = ToolbarLayout::ViewPalette();
    EXPECT_EQ(palette.size(), 60u);
    // Zeros are separators, which leaves 47 of the 60 entries as buttons.
    EXPECT_EQ(std::count(palette.begin(), palette.end(), 0u), 13);
    const std::vector<UINT> layout = DefaultLayout();
    EXPECT_EQ(layout.size(), 28u);
    for (UINT id : layout)
        EXPECT_TRUE(ToolbarLayout::InPalette(id)) << id;
    EXPECT_FALSE(ToolbarLayout::InPalette(57600)) << "New is on the main toolbar only";
}

TEST(ToolbarLayout, StoredLayoutsAndTheirFallback)
{
    // Each id takes four bytes, lowest first: 33 80 00 00 is 0x8033, or 32819. Five bytes are
    // refused as a whole, although the first four would form a valid id. The last case holds
    // 57600, which the palette lacks, so nothing is left and the default applies.
    const struct {
        const char* what;
        QByteArray bytes;
        std::vector<UINT> layout;
    } cases[] = {
        {"kept as stored", vmtest::FromHex("33 80 00 00 00 00 00 00 19 01 00 00"), {32819, 0, 281}},
        {"unknown ids skipped", vmtest::FromHex("01 e1 00 00 ff ff 00 00 33 80 00 00"), {57601, 32819}},
        {"missing", QByteArray(), DefaultLayout()},
        {"no whole ids", vmtest::FromHex("33 80 00 00 00"), DefaultLayout()},
        {"separators only", vmtest::FromHex("00 00 00 00 00 00 00 00"), DefaultLayout()},
        {"nothing the palette holds", vmtest::FromHex("00 e1 00 00"), DefaultLayout()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolbarLayout::FromBytes(c.bytes), c.layout) << c.what;

    // Has to run before the save below, since both use the same profile entry.
    EXPECT_EQ(ToolbarLayout::Load(), DefaultLayout()) << "nothing saved yet";
    const std::vector<UINT> mine{32817, 0, 32818, 281, 32794};
    ToolbarLayout::Save(mine);
    QByteArray stored;
    ASSERT_TRUE(GetProfileBinary(QStringLiteral("MainFrameToolBar"), QStringLiteral("main"), stored));
    EXPECT_EQ(vmtest::ToHex(stored), QStringLiteral("31 80 00 00 00 00 00 00 32 80 00 00 19 01 00 00 1a 80 00 00"));
    EXPECT_EQ(ToolbarLayout::Load(), mine);
}

TEST(ToolbarMode, VisibilityMatrix)
{
    // "ToolbarVisible" x the view's request x an active record window.
    const struct {
        bool visible;
        int requested;
        bool child;
        CToolbarMode::Visibility shown;
    } cases[] = {
        {true, CToolbarMode::kMain, false, {true, false}},  {true, CToolbarMode::kView, false, {true, false}},
        {true, CToolbarMode::kMain, true, {true, false}},   {true, CToolbarMode::kView, true, {false, true}},
        {false, CToolbarMode::kMain, false, {false, false}}, {false, CToolbarMode::kView, true, {false, false}},
    };
    for (const auto& c : cases) {
        CToolbarMode mode(c.visible);
        mode.Request(c.requested);
        const auto shown = mode.Update(c.child);
        ASSERT_TRUE(shown.has_value()) << "the first update applies the mode";
        EXPECT_EQ(*shown, c.shown) << c.visible << c.requested << c.child;
        // An empty result tells the caller to leave the toolbars alone.
        EXPECT_FALSE(mode.Update(c.child).has_value()) << "nothing changed";
    }

    // Hidden toolbar, then shown again: the mode's toolbar comes back.
    CToolbarMode mode(false);
    mode.Request(CToolbarMode::kView);
    mode.Update(true);
    // The toggle returns the new state itself and works from the record window state given to the
    // last update.
    EXPECT_EQ(mode.ToggleVisible(), (CToolbarMode::Visibility{false, true}));
    // The record window goes: back to the main toolbar.
    EXPECT_EQ(mode.Update(false), (CToolbarMode::Visibility{true, false}));
    // Losing the record window also resets the request, so a later record window does not bring
    // the view toolbar back without a new request.
    EXPECT_EQ(mode.GetRequestedMode(), CToolbarMode::kMain);
}
