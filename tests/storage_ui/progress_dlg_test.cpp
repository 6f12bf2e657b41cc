// The save's progress window, offscreen: the bar, the time left, Cancel,
// and a document save that shows it.

#include "storage/CVmDoc.h"
#include "storage/ui/CProgressDlg.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

TEST(ProgressDlg, TheBarAndTheTimeLeftFollowTheWork)
{
    CProgressDlg dlg;
    dlg.Start(QStringLiteral("File saving"), 1000);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("File saving"));
    EXPECT_TRUE(dlg.isModal());
    EXPECT_FALSE(dlg.Step(250));
    // The bar moves on its 100 ms timer, the time left on its second.
    QTRY_COMPARE_WITH_TIMEOUT(dlg.GetProgressBar()->value(), 2500, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(dlg.GetTimeLeftLabel()->text().startsWith(QStringLiteral("Time left 0:")),
                             3000);
    dlg.Finish();
    EXPECT_FALSE(dlg.isVisible());
}

TEST(ProgressDlg, TheTimeLeftIsTheTimeSoFarPerByteTimesTheBytesLeft)
{
    const QString format = QStringLiteral("Time left %d:%02d");
    EXPECT_EQ(CProgressDlg::TimeLeftText(format, 2000, 250, 1000), QStringLiteral("Time left 0:06"));
    EXPECT_EQ(CProgressDlg::TimeLeftText(format, 60000, 100, 300), QStringLiteral("Time left 2:00"));
    EXPECT_EQ(CProgressDlg::TimeLeftText(format, 1999, 1000, 1000), QStringLiteral("Time left 0:00"));
}

TEST(ProgressDlg, CancelIsSeenByTheNextStep)
{
    CProgressDlg dlg;
    dlg.Start(QStringLiteral("File saving"), 100);
    EXPECT_FALSE(dlg.Step(10));
    QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.Step(10));
    EXPECT_TRUE(dlg.isVisible()) << "the writer closes it";
    dlg.Finish();

    // Escape asks the same.
    dlg.Start(QStringLiteral("File saving"), 100);
    EXPECT_FALSE(dlg.Step(1));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.Step(1));
    dlg.Finish();

    // Work that went too far to be cancelled takes no Cancel until it ends,
    // also after more steps; the next work does again.
    dlg.Start(QStringLiteral("File saving"), 100);
    dlg.WaitingForDisk(false);
    EXPECT_FALSE(dlg.GetCancelButton()->isEnabled());
    EXPECT_FALSE(dlg.Step(1));
    EXPECT_FALSE(dlg.GetCancelButton()->isEnabled());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.Step(1));
    dlg.Finish();
    dlg.Start(QStringLiteral("File saving"), 100);
    EXPECT_TRUE(dlg.GetCancelButton()->isEnabled());
    dlg.Finish();
}

TEST(ProgressDlg, ASaveShowsTheInstalledWindowAndCanBeCancelled)
{
    storagetest::FakeApp app;
    const QString folder = vmtest::MakeTempFolder();
    CVmDoc doc;
    // Enough frames for many steps.
    doc.m_Chunks.Add(documenttest::NewChunk(
        documenttest::WriteChunkFile(folder + "/a.chunk", 0, 200000, 2), 0, 200000, 2));
    CProgressDlg::Install();
    CProgressDlg* shown = nullptr;
    // Cancel once the window shows.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dlg = qobject_cast<CProgressDlg*>(w); dlg && dlg->isVisible()) {
                shown = dlg;
                dlg->GetCancelButton()->click();
            }
        }
    });
    timer.start(0);
    const QString path = folder + "/a.tarvik_eeg";
    EXPECT_FALSE(doc.OnSaveDocument4(path));
    timer.stop();
    EXPECT_NE(shown, nullptr);
    EXPECT_FALSE(QFileInfo::exists(path));
    SetSaveProgressFactory({});
    ASSERT_TRUE(doc.OnSaveDocument4(path)) << "without a window nothing cancels";
}
