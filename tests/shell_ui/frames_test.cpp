// The child frame, the date status bar, the splash and the About box,
// offscreen.

#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/ui/CQtPrompts.h"
#include "shell/CAppSettings.h"
#include "shell/ui/CAboutDlg.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CDateStatusBar.h"
#include "shell/ui/CSplashWnd.h"
#include "shell/ui/CStatusPane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Drives four kinds of shell window with real clicks, focus changes and resizes, and reads the
// outcome back from the widgets themselves. State also passes through the profile, where a child
// frame leaves its maximised flag for the next one, and through the installed prompt handler,
// which one test replaces and puts back. Much of the behaviour arrives through the event loop, so
// those checks wait for a condition or let time pass instead of reading at once.
int childMaximized()
{
    // The default of -1 keeps a flag that was never stored distinct from a stored 0 or 1.
    return GetProfileInt(kProductSection, QStringLiteral("ChildMaximized"), -1);
}

} // namespace

// The stored flag must not be 0 when this starts, or the first frame would open restored, as the
// second one does below.
TEST(ChildFrame, HostsAnyViewAndFollowsTheLastChoice)
{
    QMdiArea area;
    area.resize(600, 400);
    area.show();

    auto* view = new QLabel(QStringLiteral("view"));
    auto* first = new CChildFrame(view);
    // The area takes ownership of the frame here, so neither frame is deleted by hand.
    area.addSubWindow(first);
    EXPECT_EQ(first->GetActiveView(), view);
    first->ActivateFrame();
    EXPECT_TRUE(first->isMaximized()) << "maximised by default";
    EXPECT_EQ(area.activeSubWindow(), first);
    // Passes both for a stored 1 and for -1, nothing stored yet.
    EXPECT_NE(childMaximized(), 0);

    // The user restores the active child: the next one opens restored.
    first->showNormal();
    // The choice is stored at the change of state itself; the frame need not close first.
    EXPECT_EQ(childMaximized(), 0);
    auto* second = new CChildFrame(new QWidget);
    area.addSubWindow(second);
    second->ActivateFrame();
    EXPECT_FALSE(second->isMaximized());

    second->showMaximized();
    EXPECT_EQ(childMaximized(), 1);
    // Minimising says nothing about the choice.
    second->showMinimized();
    EXPECT_EQ(childMaximized(), 1);
}

TEST(ChildFrame, TitleNumbersTheWindowsOfOneRecord)
{
    // Declared before the frames because their caption sources refer to it, so it must outlive
    // them.
    QString caption = QStringLiteral("rec1.tarvik_eeg 01.02.2024 Ivanov");
    CChildFrame a(new QWidget), b(new QWidget);
    a.SetCaptionSource([&] { return caption; });
    b.SetCaptionSource([&] { return caption; });
    EXPECT_EQ(a.windowTitle(), caption) << "one window: no number";
    a.SetWindowNumber(1);
    b.SetWindowNumber(2);
    EXPECT_EQ(a.windowTitle(), caption + QStringLiteral(":1"));
    EXPECT_EQ(b.windowTitle(), caption + QStringLiteral(":2"));
    caption += QStringLiteral(" *");
    // The source is a callback, so the frame is told to ask again after the text changes. The
    // number goes behind the modified mark: the title ends in " *:1".
    a.OnUpdateFrameTitle();
    EXPECT_EQ(a.windowTitle(), caption + QStringLiteral(":1"));

    CChildFrame plain;
    plain.SetFrameTitle(QStringLiteral("Own title"));
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("Own title")) << "no document: the frame's own title";
}

TEST(DateStatusBar, TimeEditorOpensOverItsPaneAndFollowsIt)
{
    QMainWindow window;
    auto* bar = new CDateStatusBar;
    window.setStatusBar(bar);
    auto* other = new QLineEdit;
    window.setCentralWidget(other);
    // The panes are made here, so this comes before the calls that find a pane by its id.
    bar->SetIndicators({2551, 2539, CDateStatusBar::ID_INDICATOR_DATE, 364});
    bar->SetPaneText(CDateStatusBar::ID_INDICATOR_DATE, QStringLiteral("0d:00:00:00 "));
    bar->SetPaneText(364, QStringLiteral("Demo"));
    window.resize(700, 300);
    window.show();
    // A widget has the focus only in an active window, so the focus checks below depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTimeEdit* editor = bar->GetTimeEditor();
    EXPECT_FALSE(editor->isVisible());

    // A double click elsewhere does nothing.
    QTest::mouseDClick(bar->GetPane(364), Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());

    QTest::mouseDClick(bar->GetPane(CDateStatusBar::ID_INDICATOR_DATE), Qt::LeftButton);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->geometry(), bar->GetItemRect(CDateStatusBar::ID_INDICATOR_DATE));
    EXPECT_TRUE(editor->hasFocus());

    // Wider window: the pane moves, the editor with it.
    const QRect before = bar->GetItemRect(CDateStatusBar::ID_INDICATOR_DATE);
    window.resize(900, 300);
    // First make sure that the pane really moved; otherwise the next check could pass with the
    // editor still at the old place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->GetItemRect(CDateStatusBar::ID_INDICATOR_DATE) != before; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->geometry() == bar->GetItemRect(CDateStatusBar::ID_INDICATOR_DATE); }));

    // Losing the focus hides it.
    other->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->isVisible(); }));
}

// A pane's new text, which never changes its size, lays out neither the bar
// nor the window (it did at every move of the pointer over the traces); a
// new width still does.
TEST(DateStatusBar, ANewTextLaysNothingOutAndANewWidthDoes)
{
    QMainWindow window;
    auto* bar = new CDateStatusBar;
    window.setStatusBar(bar);
    window.setCentralWidget(new QWidget);
    // The factory makes every pane a CStatusPane, which is what makes the static_cast below valid.
    bar->SetIndicators({2551, CDateStatusBar::ID_INDICATOR_DATE}, [](UINT) -> QLabel* { return new CStatusPane; });
    auto* date = static_cast<CStatusPane*>(bar->GetPane(CDateStatusBar::ID_INDICATOR_DATE));
    bar->SetPaneWidth(CDateStatusBar::ID_INDICATOR_DATE, 80);
    bar->SetPaneText(CDateStatusBar::ID_INDICATOR_DATE, QStringLiteral("10:00:00.0"));
    window.resize(700, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Lets the layout work caused by showing the window finish before the counting starts.
    QTest::qWait(50);
    EXPECT_TRUE(date->isVisible());
    EXPECT_EQ(date->width(), 80);

    struct LayoutCount : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The comparison adds 1 for a layout request and 0 for any other event; returning
            // false lets the event go on to its widget.
            count += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } layouts;
    window.installEventFilter(&layouts);
    bar->installEventFilter(&layouts);
    bar->SetPaneText(CDateStatusBar::ID_INDICATOR_DATE, QStringLiteral("10:00:07.3"));
    // Layout requests are posted, not sent, so a count read at once would be 0 even if one were on
    // its way.
    QTest::qWait(50);
    EXPECT_EQ(date->text(), QStringLiteral("10:00:07.3"));
    EXPECT_EQ(layouts.count, 0);

    bar->SetPaneWidth(CDateStatusBar::ID_INDICATOR_DATE, 120);
    EXPECT_TRUE(QTest::qWaitFor([date] { return date->width() == 120; }));
    // Also proves that the filter sees such requests, which gives the 0 above its meaning.
    EXPECT_GT(layouts.count, 0);
}

TEST(SplashWnd, CentredPictureWithTheVersionAtTheBottom)
{
    auto* withText = new CSplashWnd(QStringLiteral("Version 6.0 Rev.0"));
    ASSERT_TRUE(withText->Create());
    EXPECT_TRUE(withText->isVisible());
    EXPECT_TRUE(withText->IsTimerActive());
    EXPECT_EQ(withText->size(), withText->GetPicture().size());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(withText->x(), (screen.width() - withText->width()) / 2);
    EXPECT_EQ(withText->y(), (screen.height() - withText->height()) / 2);

    QPointer<CSplashWnd> without(new CSplashWnd(QString()));
    ASSERT_TRUE(without->Create());
    // Images of different formats never compare equal, so the picture is first brought to the
    // format expected of the grab.
    EXPECT_EQ(without->grab().toImage(), without->GetPicture().toImage().convertToFormat(QImage::Format_RGB32))
        << "without a version: the picture alone";

    // The version changes pixels in the bottom band's middle only.
    const QImage a = withText->grab().toImage();
    const QImage b = withText->GetPicture().toImage().convertToFormat(a.format());
    ASSERT_EQ(a.size(), b.size());
    const int h = a.height(), w = a.width();
    int changedBottom = 0, changedElsewhere = 0;
    // For a picture of 400 by 300, changes count as bottom ones from y = 270 down and for x from
    // 101 to 299; a change at any other pixel fails the test.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++(y >= h - 30 && x > w / 4 && x < 3 * w / 4 ? changedBottom : changedElsewhere);
    EXPECT_GT(changedBottom, 20);
    EXPECT_EQ(changedElsewhere, 0);

    // Both close themselves after their time.
    QPointer<CSplashWnd> watch(withText);
    // The splashes delete themselves, so they are watched through QPointers, which turn null then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull() && without.isNull(); }, CSplashWnd::kShowMs + 3000));
}

// A box for the user ends the splash as it shows: on top of every window,
// the splash would hide it. The box stays up, also when the splash was the
// active window, and a window that waits for no answer leaves the splash.
TEST(SplashWnd, GoesWhenABoxShowsAndLeavesTheBox)
{
    CQtPrompts boxes;
    // The handler in place before is kept, since boxes lives on this stack and must not stay
    // installed after the test.
    CUserPrompts* const previous = SetUserPrompts(&boxes);
    QPointer<CSplashWnd> splash(new CSplashWnd(QString()));
    ASSERT_TRUE(splash->Create());
    QWidget window;
    window.show();
    EXPECT_TRUE(splash && splash->isVisible());
    // As a window system may make it: the splash is the active window.
    splash->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == splash; }));

    bool splashGone = false;
    bool boxStayed = false;
    QTimer answer;
    // AfxMessageBox blocks in its own event loop, so the answer has to come from a timer that
    // fires inside it. Until the box is up, a tick returns and the next one, 10 ms later, looks
    // again.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        const QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        splashGone = !splash || !splash->isVisible();
        // Carries out pending deletions while the box is still open: a box that was a child of the
        // splash would be destroyed with it, and its QPointer would turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        boxStayed = box && box->isVisible();
        if (box)
            box->button(QMessageBox::Ok)->click();
    });
    answer.start(10);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("A question"), MB_OKCANCEL), IDOK);
    EXPECT_TRUE(splashGone);
    EXPECT_TRUE(boxStayed);
    SetUserPrompts(previous);
    // The QPointer is null if the splash has already deleted itself, and deleting null does
    // nothing.
    delete splash.data();
}

TEST(AboutDlg, VersionAndLinks)
{
    CAboutDlg dialog;
    EXPECT_TRUE(dialog.GetVersionLabel()->text().startsWith(QStringLiteral("Version ")));
    // The dialog's labels carry their control id as object name, which is how findChild reaches
    // them here and in the loop.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1250")), dialog.GetVersionLabel());
    for (int id : {CAboutDlg::IDC_WEB_PAGE, CAboutDlg::IDC_EMAIL}) {
        CHyperlink* link = dialog.GetLink(id);
        ASSERT_NE(link, nullptr);
        ASSERT_EQ(link->GetLabel(), dialog.findChild<QLabel*>(QString::number(id)));
        EXPECT_EQ(link->GetTarget(), LoadStr(UINT(id)));
        EXPECT_FALSE(link->GetLabel()->text().contains(QStringLiteral("mailto:"))) << "shown without its scheme";
    }
    EXPECT_TRUE(dialog.GetLink(CAboutDlg::IDC_EMAIL)->GetTarget().startsWith(QStringLiteral("mailto:")));
    QList<QUrl> opened;
    // Takes the place of opening the address on the desktop, so the click is recorded and no mail
    // program starts.
    dialog.GetLink(CAboutDlg::IDC_EMAIL)->SetOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    dialog.show();
    QTest::mouseClick(dialog.GetLink(CAboutDlg::IDC_EMAIL)->GetLabel(), Qt::LeftButton);
    // Must hold before opened[0] is read, and shows that one click opens the link once.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));
}
