// The record save dialog offscreen: its options page, the columns it keeps,
// and a Save As of a record with video through the program's own prompts.

#include "core/strings/StringTable.h"
#include "core/ui/CQtPrompts.h"
#include "storage/CVmDoc.h"
#include "storage/StorageStrings.h"
#include "storage/ui/CEegFileDialog.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/FakeClipCutter.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Drives the record save dialog without a user: first by itself, through its options page,
// languages and column widths, and then inside a complete Save As. The options go in as a
// SaveFileOptions such as the one built here, with both rows checked, and come back out with the
// user's choices. In the last test the dialog is opened by DoSave, so a timer finds it with
// ShownDialog, makes the choices and accepts it. The interface language and the current prompts
// are shared by the whole program, so a test that changes them puts them back.
SaveFileOptions TwoRows()
{
    SaveFileOptions options;
    options.rows = {{QStringLiteral("Hyperventilation"), QStringLiteral("10:00:00"),
                     QStringLiteral("00:03:00"), true},
                    {QStringLiteral("Photic"), QStringLiteral("10:05:00"),
                     QStringLiteral("00:01:30"), true}};
    return options;
}

// Finds a dialog the test did not create itself by searching the top-level windows. Null means
// that none is showing yet, and the caller is expected to try again.
CEegFileDialog* ShownDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CEegFileDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST(EegFileDialog, TheOptionsPageOffersTheVideoChoicesAndTheIntervals)
{
    const QString folder = vmtest::MakeTempFolder();
    CEegFileDialog dialog(false, QStringLiteral("tarvik_eeg"), folder + "/rec.tarvik_eeg",
                          LoadStr(IDS_EEG_FILE_FILTER), nullptr, true);
    dialog.SetOptions(TwoRows());
    EXPECT_NE(dialog.findChild<QWidget*>(QStringLiteral("363")), nullptr);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("tarvik_eeg"));
    EXPECT_EQ(dialog.nameFilters(),
              QStringList({"EEG file (*.tarvik_eeg *.eeg)"}));
    EXPECT_EQ(dialog.GetOptionButton(0)->text(), QStringLiteral("Save all video"));
    EXPECT_EQ(dialog.GetOptionButton(2)->text(), QStringLiteral("Save video for selected intervals only"));
    EXPECT_TRUE(dialog.GetOptionButton(0)->isChecked());
    EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("1119")), nullptr);

    QTreeWidget* list = dialog.GetIntervalList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("name"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("duration"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("10:05:00"));
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);

    // The number of the button is the number of the option, so clicking button 2 has to come back
    // as option 2.
    dialog.GetOptionButton(2)->click();
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // The check marks are read back from the list, while the names come through unchanged and in
    // the same order.
    const SaveFileOptions chosen = dialog.GetOptions();
    EXPECT_EQ(chosen.option, 2);
    EXPECT_FALSE(chosen.rows[0].checked);
    EXPECT_TRUE(chosen.rows[1].checked);
    EXPECT_EQ(chosen.rows[1].name, QStringLiteral("Photic"));

    CEegFileDialog plain(false, QStringLiteral("tarvik_eeg"), folder, LoadStr(IDS_EEG_FILE_FILTER),
                         nullptr, false);
    // When the last argument is false there is no options page, and asking for its buttons gives
    // null instead of failing.
    EXPECT_EQ(plain.findChild<QWidget*>(QStringLiteral("363")), nullptr);
    EXPECT_EQ(plain.GetOptionButton(0), nullptr);

    // The language is switched before the dialog is built, so its texts are loaded in Russian.
    // Only EXPECTs stand between here and the switch back, so a failed check cannot leave Russian
    // set for later tests.
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    CEegFileDialog russian(false, QStringLiteral("tarvik_eeg"), folder, LoadStr(IDS_EEG_FILE_FILTER),
                           nullptr, true);
    EXPECT_EQ(russian.GetOptionButton(0)->text(), QStringLiteral("Сохранить все видео целиком"));
    EXPECT_EQ(russian.GetOptionButton(1)->text(), QStringLiteral("Сохранить без видео"));
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
}

TEST(EegFileDialog, TheIntervalColumnsAreKept)
{
    {
        // The dialog is destroyed at the end of this scope, so the second one can get the width of
        // 180 only from what was kept, not from a living dialog.
        CEegFileDialog dialog(false, QStringLiteral("tarvik_eeg"), QString(), QString(), nullptr, true);
        EXPECT_EQ(dialog.GetIntervalList()->columnWidth(0), 100);
        EXPECT_EQ(dialog.GetIntervalList()->columnWidth(1), 50);
        dialog.GetIntervalList()->setColumnWidth(0, 180);
    }
    CEegFileDialog again(false, QStringLiteral("tarvik_eeg"), QString(), QString(), nullptr, true);
    EXPECT_EQ(again.GetIntervalList()->columnWidth(0), 180);
}

TEST(EegFileDialog, SaveAsWithoutVideoThroughTheProgramsPrompts)
{
    storagetest::FakeApp app;
    storagetest::FakeClipCutter cutter;
    app.clipCutter = &cutter;
    app.controlDown = true;
    const QString folder = vmtest::MakeTempFolder();
    app.eegDir = folder;
    CVmDoc doc;
    documenttest::FillRecorded(doc, folder);
    auto* segment = new CVideoSegment;
    segment->m_begin = COleDateTime(2024, 3, 5, 10, 0, 0);
    segment->m_end = segment->m_begin + COleDateTimeSpan(1.0 / 86400);
    segment->m_avi = folder + QStringLiteral("/clip.wmv");
    QFile clip(segment->m_avi);
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write(storagetest::FakeClip(1000));
    clip.close();
    doc.m_Videos.Add(segment);
    // The one interval that should appear as the single row of the dialog's list.
    doc.m_Intervals.Add(new ARange(QStringLiteral("I1")));

    CQtPrompts prompts;
    prompts.SetSaveOptionsDialog(&CEegFileDialog::Run);
    CUserPrompts* previous = SetUserPrompts(&prompts);
    const QString target = folder + QStringLiteral("/without_video.tarvik_eeg");
    QString proposed;
    int rows = -1;
    QTimer timer;
    // DoSave does not return until the dialog is closed, so the dialog is worked from a timer that
    // fires in its event loop. The timer tries every 10 ms until the dialog is visible.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        CEegFileDialog* dialog = ShownDialog();
        if (!dialog)
            return;
        // Stopped first, so that the choices are made only once.
        timer.stop();
        // Read before selectFile replaces it with the test's own target.
        proposed = dialog->selectedFiles().value(0);
        rows = dialog->GetIntervalList()->topLevelItemCount();
        dialog->GetOptionButton(1)->click();
        dialog->selectFile(target);
        // QFileDialog declares accept as protected while QDialog has it public. The call through
        // the base is allowed and, being virtual, still runs the dialog's own version.
        static_cast<QDialog*>(dialog)->accept(); // the Save button
    });
    timer.start(10);
    EXPECT_TRUE(doc.DoSave(QString()));
    // The prompts object is a local, so the former one has to be back in place before the test
    // ends.
    SetUserPrompts(previous);

    EXPECT_EQ(proposed, folder + QStringLiteral("/New EEG.tarvik_eeg"));
    // A value of -1 here would mean that the timer never found the dialog.
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(doc.GetPathName(), target);
    CVmDoc saved;
    saved.m_bQuiet = 1;
    ASSERT_TRUE(saved.OnOpenDocument(target));
    // Option 1 leaves the clip out, while both recorded chunks are still written.
    EXPECT_EQ(saved.m_Videos.GetSize(), 0);
    EXPECT_EQ(saved.m_Chunks.GetSize(), 2);
}
