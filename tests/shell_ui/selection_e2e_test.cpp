// A selection made in an open record of the workstation, with the
// commands going the main window's way: copied to the clipboard as text
// and picture, copied to a text file, deleted and the deletion undone.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "display/ui/EEGWnd.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>

using namespace frametest;

namespace {

// Sends mouse events straight to the record's pane to select a stretch of it, then puts that
// selection through copy, copy to file, delete and undo. The commands share the one selection, so
// the deletion comes after both copies. The clipboard text is kept as the measure for the written
// file, and the view's total width as the measure for the deletion and its undo.
void Mouse(QWidget* pane, QEvent::Type type, int x)
{
    const QPointF at(x, 40);
    // A Qt mouse event carries the buttons still held after it, so a release has none while press
    // and move have the left one.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, pane->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(pane, &event);
}

} // namespace

TEST(SelectionEndToEnd, SelectCopyCopyToFileDeleteAndUndo)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("e2e"));
    const QString record = folder + QStringLiteral("/two-seconds.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(record));

    CScriptedPrompts prompts{vmtest::FailTest};
    FrameApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    frame->show();
    ASSERT_TRUE(app.OpenDocumentFile(record));
    Spin(50);
    auto* view = qobject_cast<CVmView*>(frame->GetActiveChild()->GetActiveView());
    ASSERT_NE(view, nullptr);
    // The record lasts two seconds, so its width is twice the pixels of one second; the width
    // checks below build on this.
    ASSERT_EQ(view->GetTotalWidth(), std::int64_t(view->GetPixelsPerSecond() * 2));
    CCmdTarget& route = frame->GetRouter();

    // A drag over the pane.
    QWidget* pane = view->GetEegWnd();
    Mouse(pane, QEvent::MouseButtonPress, 20);
    Mouse(pane, QEvent::MouseMove, 60);
    Mouse(pane, QEvent::MouseMove, 120);
    Mouse(pane, QEvent::MouseButtonRelease, 120);
    ASSERT_TRUE(view->HasSelection());

    ASSERT_TRUE(route.OnCommand(ID_EDIT_COPY));
    const QString text = QGuiApplication::clipboard()->text();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Time "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(", Fs = 250.000000")));
    const QImage picture = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(picture.isNull());
    // The drag ran from x = 20 to x = 120, so the picture must be at least those 100 pixels wide.
    EXPECT_GE(picture.width(), 100);

    const QString txt = folder + QStringLiteral("/copy.txt");
    // The file name is queued first, because the command asks for it while it runs.
    prompts.ExpectSaveFile(txt);
    ASSERT_TRUE(route.OnCommand(ID_COPY_TO_FILE));
    QFile written(txt);
    // Opened without the Text flag, so the line ends stay as written and can be compared with the
    // clipboard's.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(written.readAll()), text);

    const std::int64_t width = view->GetTotalWidth();
    ASSERT_TRUE(route.OnCommand(ID_DELETE_SELECTION));
    // The selection spans 120 - 20 = 100 pixels, and the record gets shorter by just that.
    EXPECT_EQ(view->GetTotalWidth(), width - 100);
    ASSERT_TRUE(route.OnCommand(ID_EDIT_UNDO));
    Spin(50);
    EXPECT_EQ(view->GetTotalWidth(), width);
    EXPECT_TRUE(prompts.AllAnswered());
    app.ExitInstance();
}
