// The montage of an open record edited in the application's own editor: a
// trace drawn on the head with the mouse reaches the view and the library
// the next start reads.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "display/ui/CVmView.h"
#include "model/MontageLibrary.h"
#include "model/ui/CMontageDlg.h"
#include "model/ui/CScriptedDialogs.h"
#include "shell/ui/CMainFrame.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QPushButton>
#include <QTest>

using namespace frametest;

// Runs the application on a saved record and lets a scripted handler work the montage editor when
// the menu command opens it. The handler drags between two electrodes and accepts, and the test
// then compares the view's current montage with the name and trace count noted before. After the
// application has exited, a separately loaded library must hold the same added trace. The order
// matters: the handler is registered before the command, and the library is read only after the
// exit.
TEST(MontageEdit, ATraceDrawnInTheEditorReachesTheViewAndTheLibrary)
{
    // Declared before the application, so that it is destroyed after it.
    montagetest::ScopedMontageLibrary library;
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/montage.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(path));
    CScriptedPrompts prompts(vmtest::FailTest);
    CScriptedDialogs dialogs(vmtest::FailTest);
    FrameApp app;
    ASSERT_TRUE(app.InitInstance({}));
    // Windows already there after the start are removed, so that the record's window is the only
    // one and index 0 means it.
    qDeleteAll(app.GetMdiArea()->subWindowList());
    app.OpenDocumentFile(path);
    ASSERT_EQ(app.GetMdiArea()->subWindowList().size(), 1);
    CVmView* view = ViewOf(app.GetMdiArea()->subWindowList()[0]);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->GetCurrentMontage());
    const QString name = view->GetCurrentMontage()->m_strName;
    const qsizetype traces = view->GetCurrentMontage()->m_traces.GetSize();

    QString from, to;
    // Runs later, inside the OnCommand call below, and fills from and to by reference for the
    // checks after it. A failed ASSERT here leaves only the handler, not the test.
    dialogs.Expect(CMontageDlg::IDD, [&](QDialog& d) {
        auto& dialog = static_cast<CMontageDlg&>(d);
        EXPECT_TRUE(d.parentWidget()) << "over the application's window";
        const MontageEditorModel& editor = dialog.GetEditor();
        ASSERT_GE(editor.GetElectrodes().size(), 2);
        from = editor.GetElectrodes()[0];
        to = editor.GetElectrodes()[1];
        const auto at = [&editor](int i) {
            const CPoint point = editor.GetElectrodePoint(i);
            return QPoint(point.x, point.y);
        };
        QWidget* picture = dialog.Control<QWidget>(CMontageDlg::IDC_PICTURE);
        QTest::mousePress(picture, Qt::LeftButton, {}, at(0));
        QTest::mouseMove(picture, at(1));
        QTest::mouseRelease(picture, Qt::LeftButton, {}, at(1));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(app.GetMainFrame()->GetRouter().OnCommand(ID_MONTAGE_EDIT));
    EXPECT_TRUE(dialogs.AllRun());

    const CMontage* shown = view->GetCurrentMontage();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->m_strName, name);
    ASSERT_EQ(shown->m_traces.GetSize(), traces + 1);
    // The new trace is the last one, at the old count as index. Its first electrode is where the
    // drag ended and its second where it began, so the pair is reversed against the mouse's path.
    EXPECT_EQ(shown->m_traces[traces]->m_strFirst, to);
    EXPECT_EQ(shown->m_traces[traces]->m_strSecond, from);

    view->GetDocument()->SetModifiedFlag(false);
    app.ExitInstance();

    // What the next start reads.
    MontageLibrary stored;
    // A fresh object, so the checks rest on what was stored and not on the application's memory.
    stored.LoadMontageLibrary();
    const CMontage* kept = nullptr;
    for (int i = 0; i < stored.GetSize(); ++i)
        if (stored.GetAt(i)->m_strName == name)
            kept = stored.GetAt(i);
    ASSERT_TRUE(kept) << name.toStdString();
    ASSERT_EQ(kept->m_traces.GetSize(), traces + 1);
    EXPECT_EQ(kept->m_traces[traces]->m_strFirst, to);
    EXPECT_EQ(kept->m_traces[traces]->m_strSecond, from);
    EXPECT_TRUE(prompts.AllAnswered());
}
