// A new screen scale moves the time axis of every open record's view.

#include "display/ui/CVmView.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CVmApp.h"

#include <gtest/gtest.h>

#include <QMdiArea>

// Gives two views different scroll positions, doubles the screen scale and expects both positions
// to double, then sets the same scale again and expects no further move.
TEST(VmAppScreenScale, EveryViewRescalesItsTimeAxis)
{
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({}));
    const int old = app.GetScreenScale();
    std::vector<CVmView*> views;
    for (int i = 0; i < 2; ++i) {
        auto* view = new CVmView(nullptr);
        // Positions 1000 and 2000 must become 2000 and 4000; differing values show that each view
        // scales its own.
        view->GetDisplay().m_nScrollX = 1000 * (i + 1);
        auto* frame = new CChildFrame(view);
        app.GetMdiArea()->addSubWindow(frame);
        views.push_back(view);
    }
    app.SetScreenScale(old * 2);
    EXPECT_EQ(views[0]->GetDisplay().m_nScrollX, 2000);
    EXPECT_EQ(views[1]->GetDisplay().m_nScrollX, 4000);
    app.SetScreenScale(old * 2); // unchanged: nothing moves
    EXPECT_EQ(views[0]->GetDisplay().m_nScrollX, 2000);
    app.ExitInstance();
}
