// Work that a window's first picture does not need runs after it.

#include "core/ui/AfterFirstPicture.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

// Counts its paints.
class PaintCounter : public QWidget
{
public:
    // The count stays valid while the window lives, so a callback can read how many paints came
    // before it.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

} // namespace

TEST(AfterFirstPicture, RunsOnceTheShownWindowHasDrawn)
{
    PaintCounter window;
    window.resize(200, 100);
    window.show();
    QObject context;
    // Starting paintsAtRun at -1 keeps a callback that never ran apart from one that ran too
    // early, which would record 0.
    int runs = 0, paintsAtRun = -1;
    RunAfterFirstPicture(&window, &context, [&] {
        ++runs;
        paintsAtRun = window.paints;
    });
    EXPECT_EQ(runs, 0) << "nothing runs before the event loop draws";
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return runs > 0; }));
    EXPECT_GE(paintsAtRun, 1);
    EXPECT_TRUE(window.windowHandle()->isExposed());
    // A later exposure runs nothing again.
    window.hide();
    window.show();
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return window.windowHandle()->isExposed(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(AfterFirstPicture, AWindowNeverShownRunsItAfterTheBound)
{
    QWidget window;
    // Asking for winId() creates the native window without showing it, so no exposure ever comes
    // and only the bound of 10 can start the work.
    window.winId();
    QObject context;
    bool ran = false;
    RunAfterFirstPicture(&window, &context, [&] { ran = true; }, 10);
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return ran; }));
}

TEST(AfterFirstPicture, NothingRunsOnceTheContextIsGone)
{
    bool ran = false;
    bool finished = false;
    {
        // This window is shown, so its first picture as well as the bound of 10 could start the
        // work; destroying the context has to stop both.
        QWidget window;
        window.show();
        auto context = std::make_unique<QObject>();
        RunAfterFirstPicture(&window, context.get(), [&] { ran = true; }, 10);
        context.reset();
        // A work that does run, later than the one given up would have.
        QObject marker;
        // With no window at all the work still runs. Its bound of 50 lies beyond the 10 above, so
        // once finished is set the dropped work has had its chance.
        RunAfterFirstPicture(nullptr, &marker, [&] { finished = true; }, 50);
        ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return finished; }));
    }
    EXPECT_FALSE(ran);
}
