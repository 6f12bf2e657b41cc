// The log files list window (offscreen).

#include "core/AppPaths.h"
#include "core/log/CLogFile.h"
#include "core/settings/Profile.h"
#include "core/ui/CLogFilesListWnd.h"
#include "core/ui/LogFontQt.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>

namespace {

// The five logs are members, so they are constructed before SetUp runs and destroyed after
// TearDown. OpenRegistered and CloseRegistered both run while all five exist.
class LogFilesList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppPaths::SetUserDataFolder(vmtest::MakeTempFolder(QStringLiteral("data")));
        AppPaths::SetProgramTitle(QStringLiteral("velmora"));
        CLogFile::OpenRegistered();
        CLogFilesListWnd::SetRevealer([this](const QString& path) { m_revealed << path; });
    }
    void TearDown() override
    {
        // The revealer captures the fixture, so it is cleared here; a later call would otherwise
        // append to a destroyed m_revealed.
        CLogFilesListWnd::SetRevealer({});
        CLogFile::CloseRegistered();
        AppPaths::SetUserDataFolder(QString());
        AppPaths::SetProgramTitle(QString());
    }

    CLogFile m_a{"A.log"};
    CLogFile m_b{"B.log"};
    CLogFile m_c{"C.log"};
    CLogFile m_c2{"C.log"}; // a second module log of the same name
    CLogFile m_d{"D.log"};
    QStringList m_revealed;
};

const QString kSection = QStringLiteral("LogFilesList");

void pressKey(QWidget* target, int key)
{
    // sendEvent delivers at once, so the event can live on the stack and its effects are there
    // when this returns.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

} // namespace

TEST_F(LogFilesList, OneCheckBoxSetsEverySelectedLog)
{
    // D is enabled directly, before the window is built. Its item must start checked although no
    // profile value exists for it, which the -1 below confirms.
    m_d.SetEnabled(true);
    QWidget owner;
    QPointer<CLogFilesListWnd> window = ShowLogFilesList(&owner);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("log files"));
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    QListWidget* list = window->List();
    ASSERT_EQ(list->count(), 4); // the two "C.log" logs share one item
    EXPECT_EQ(list->item(0)->text(), m_a.GetFilePath());
    EXPECT_EQ(list->item(3)->checkState(), Qt::Checked);

    list->item(0)->setSelected(true);
    list->item(1)->setSelected(true);
    list->item(2)->setSelected(true);
    // Only row 1 is changed; rows 0 and 2 follow because they are selected too. Row 3 is not
    // selected, so D keeps its state.
    list->item(1)->setCheckState(Qt::Checked);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list->item(row)->checkState(), Qt::Checked);
    // m_c and m_c2 are both checked, since their shared item has to switch both logs.
    for (CLogFile* log : {&m_a, &m_b, &m_c, &m_c2})
        EXPECT_TRUE(log->IsEnabled());
    // The default of -1 tells a missing key apart from a stored 0 or 1.
    EXPECT_EQ(GetProfileInt(kSection, m_a.GetFilePath(), -1), 1);
    EXPECT_EQ(GetProfileInt(kSection, m_b.GetFilePath(), -1), 1);
    EXPECT_EQ(GetProfileInt(kSection, m_c.GetFilePath(), -1), 1);
    EXPECT_EQ(GetProfileInt(kSection, m_d.GetFilePath(), -1), -1); // unchanged, not written

    // One selected item changes alone.
    list->clearSelection();
    list->item(3)->setSelected(true);
    list->item(3)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(m_d.IsEnabled());
    EXPECT_TRUE(m_a.IsEnabled());
    // Switching off stores a 0 rather than leaving the key out.
    EXPECT_EQ(GetProfileInt(kSection, m_d.GetFilePath(), -1), 0);
    window->close();
}

TEST_F(LogFilesList, EnterRevealsTheFirstSelectedAndEscapeCloses)
{
    QPointer<CLogFilesListWnd> window = ShowLogFilesList(nullptr);
    QListWidget* list = window->List();
    // Row 2 is selected before row 1, yet B is revealed: the first item is the one highest in the
    // list, not the one selected earliest.
    list->item(2)->setSelected(true);
    list->item(1)->setSelected(true);
    pressKey(list, Qt::Key_Return);
    EXPECT_EQ(m_revealed, QStringList{m_b.GetFilePath()});

    window->setGeometry(140, 150, 400, 400);
    pressKey(list, Qt::Key_Escape);
    // No event loop runs here, so the window's deferred deletion has to be delivered by hand
    // before the QPointer can become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(GetProfileInt(QStringLiteral("_LogFilesListWnd"), QStringLiteral("left"), -1), 140);
    EXPECT_EQ(GetProfileInt(QStringLiteral("_LogFilesListWnd"), QStringLiteral("width"), -1), 400);

    // The next window opens where the last one was.
    QPointer<CLogFilesListWnd> next = ShowLogFilesList(nullptr);
    EXPECT_EQ(next->geometry().topLeft(), QPoint(140, 150));
    // The window was opened without an owner, so the test deletes it itself.
    delete next;
}

TEST(LogFontQt, ConvertsBothWays)
{
    LogFont lf;
    // A negative height is the character height in pixels, so -15 becomes a pixel size of 15.
    lf.lfHeight = -15;
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    lf.lfCharSet = 1;
    lf.lfPitchAndFamily = 0x31;
    lf.SetFaceName(QStringLiteral("DejaVu Sans Mono"));
    const QFont font = toQFont(lf);
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_FALSE(font.strikeOut());
    EXPECT_TRUE(font.fixedPitch());
    // The whole structure is compared, so the character set and the pitch byte must survive the
    // round trip as well.
    EXPECT_TRUE(fromQFont(font) == lf);

    QFont points(QStringLiteral("Arial"));
    points.setPointSizeF(10);
    // Points become pixels by dpi / 72, rounded to nearest: 10 * 96 / 72 = 13.3 gives -13, and 10
    // * 120 / 72 = 16.7 gives -17.
    EXPECT_EQ(fromQFont(points, 96).lfHeight, -13);
    EXPECT_EQ(fromQFont(points, 120).lfHeight, -17);
}
