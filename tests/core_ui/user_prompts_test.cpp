/*
 * Checks how message boxes, choices, folder and file dialogs get their answers, from a scripted
 * provider and from real Qt dialogs. The scripted tests queue answers first, then call
 * AfxMessageBox, BrowseForFolder or UserPrompts(), which reach the CScriptedPrompts in scope
 * without being handed it, and last look at the failures and the history. The Qt dialogs block
 * while they are open, so a timer started beforehand presses their buttons. The rest compares the
 * helpers that turn box types into buttons and filter tables into Qt's form.
 */
#include "core/messages/CScriptedPrompts.h"
#include "core/ui/CQtPrompts.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace {

// Collects the scripted provider's failures instead of aborting.
struct Failures {
    QStringList messages;
    // The returned handler holds a pointer to this object, and the prompts may still report as
    // they are destroyed. Failures is therefore declared before the prompts in each test.
    std::function<void(const QString&)> handler()
    {
        return [this](const QString& m) { messages << m; };
    }
};

} // namespace

TEST(UserPromptsTest, ButtonSetsAndTheirAnswers)
{
    struct Case {
        UINT type;
        std::vector<int> buttons;
        int defaultAnswer;
        // What closing the box without a choice gives: IDCANCEL where there is such a button, IDNO
        // for a yes/no box, IDOK where OK stands alone.
        int cancelAnswer;
    };
    // MB_DEFBUTTON2 and 3 count along the button list, so the second of {IDYES, IDNO} makes IDNO
    // the default. A number past the end falls back to the first button.
    const Case cases[] = {
        {MB_OK | MB_ICONINFORMATION, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_OK | MB_DEFBUTTON3, {IDOK}, IDOK, IDOK}, // no third button
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBoxButtons(c.type), c.buttons) << c.type;
        EXPECT_EQ(DefaultAnswer(c.type), c.defaultAnswer) << c.type;
        EXPECT_EQ(CancelAnswer(c.type), c.cancelAnswer) << c.type;
    }
}

TEST(UserPromptsTest, ScriptedPromptAnswersQuestion)
{
    Failures failures;
    CScriptedPrompts prompts(failures.handler());
    // Answers are taken in the order queued. "Delete" matches the text it begins, and the choice
    // is answered by index, 1 being Network.
    prompts.ExpectMessageBox("Delete", IDYES).ExpectChoice("Camera", 1);

    EXPECT_EQ(AfxMessageBox(QStringLiteral("Delete the record?"), MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(UserPrompts().Choice(nullptr, "Cameras", "Camera to use", {"USB", "Network"}, 0), 1);
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(failures.messages, QStringList());

    ASSERT_EQ(prompts.History().size(), 2u);
    const CScriptedPrompts::Shown& box = prompts.History()[0];
    EXPECT_EQ(box.caption, QStringLiteral("Velmora 6"));
    EXPECT_EQ(box.type, MB_YESNO | MB_ICONQUESTION);
}

TEST(UserPromptsTest, UnexpectedOrWrongPromptsFailInsteadOfBlocking)
{
    Failures failures;
    {
        CScriptedPrompts prompts(failures.handler());
        // Nothing expected: the safe answer comes back at once.
        EXPECT_EQ(AfxMessageBox(QStringLiteral("Overwrite?"), MB_YESNO), IDNO);
        // An answer that is no button of the box.
        prompts.ExpectMessageBox("Quit", IDYES);
        // An impossible answer uses up its expectation and gives the cancel answer instead, so
        // "Quit" is missing from the never-shown messages below.
        EXPECT_EQ(AfxMessageBox(QStringLiteral("Quit now?"), MB_OKCANCEL), IDCANCEL);
        // A mismatch leaves the expectation queued: it is reported again
        // when the scope ends without it.
        prompts.ExpectOpenFile(QStringLiteral("/tmp/a.wav"));
        EXPECT_EQ(AfxMessageBox(QStringLiteral("Stop?"), MB_OKCANCEL), IDCANCEL);
        prompts.ExpectMessageBox("Save", IDOK);
    }
    const char* expected[] = {
        "unexpected message box \"Overwrite?\"",
        "the answer 6 is not a button of message box \"Quit now?\"",
        "unexpected message box \"Stop?\"; the next expected was open-file dialog",
        "expected open-file dialog \"\" was never shown",
        "expected message box \"Save\" was never shown",
    };
    ASSERT_EQ(failures.messages.size(), int(std::size(expected)))
        << qPrintable(failures.messages.join('\n'));
    for (int i = 0; i < failures.messages.size(); ++i)
        EXPECT_TRUE(failures.messages[i].contains(QLatin1String(expected[i])))
            << qPrintable(failures.messages[i]);
}

TEST(UserPromptsTest, UnexpectedPromptAbortsByDefault)
{
    // The threadsafe style starts the test program afresh for the dying child rather than relying
    // on a bare fork, which is risky once threads run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CScriptedPrompts prompts;
            AfxMessageBox(QStringLiteral("Surprise"));
        },
        "unexpected message box \"Surprise\"");
}

TEST(UserPromptsTest, WithoutProviderPromptsTakeTheirDefaults)
{
    SetUserPrompts(nullptr);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Delete?"), MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(BrowseForFolder(), QString());
}

TEST(UserPromptsTest, BrowseForFolderTitleAndTrailingSeparator)
{
    Failures failures;
    CScriptedPrompts prompts(failures.handler());
    // The trailing separator goes except for the root, which would be left empty and look like the
    // cancelled case that "" stands for.
    prompts.ExpectFolder("/data/eeg/").ExpectFolder("/").ExpectFolder("");

    EXPECT_EQ(BrowseForFolder(), QStringLiteral("/data/eeg"));
    EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("Record cache"), QStringLiteral("/tmp")),
              QStringLiteral("/"));
    EXPECT_EQ(BrowseForFolder(), QString()); // cancelled
    EXPECT_EQ(prompts.History()[0].text, QStringLiteral("Choose a folder"));
    EXPECT_EQ(prompts.History()[1].text, QStringLiteral("Record cache"));
    EXPECT_EQ(failures.messages, QStringList());
}

TEST(UserPromptsTest, QtMessageBoxFollowsTheType)
{
    const UINT type = MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2;
    const auto box = CreateMessageBox(nullptr, "Save changes?", "Velmora 6", type);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Velmora 6"));
    ASSERT_EQ(box->buttons().size(), 3);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    // The box has not been run, so no button was clicked and the answer falls back to the cancel
    // answer of the type.
    EXPECT_EQ(MessageBoxAnswer(*box, type), IDCANCEL); // closed without a choice

    // Shown for real: pressing the default button answers No.
    QTimer presser;
    // MessageBox() blocks in its own event loop, where this timer still fires. Ticks before the
    // box is up find no modal widget and do nothing.
    QObject::connect(&presser, &QTimer::timeout, [] {
        if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            shown->defaultButton()->click();
    });
    presser.start(10);
    CQtPrompts prompts;
    EXPECT_EQ(prompts.MessageBox(nullptr, "Save changes?", "Velmora 6", type), IDNO);
}

TEST(UserPromptsTest, TableFiltersBecomeDialogFilters)
{
    // The pattern list in the name is replaced, not repeated, and its semicolons become the spaces
    // Qt separates patterns with.
    EXPECT_EQ(FileDialogFilter(QStringLiteral("EEG file(*.tarvik_eeg;*.eeg)|*.tarvik_eeg;*.eeg||")),
              QStringLiteral("EEG file (*.tarvik_eeg *.eeg)"));
    EXPECT_EQ(FileDialogFilter(QStringLiteral("A|*.a|B|*.b;*.c||")),
              QStringLiteral("A (*.a);;B (*.b *.c)"));
    EXPECT_EQ(FileDialogFilter(QStringLiteral("Event list (*.events)")),
              QStringLiteral("Event list (*.events)"));
    EXPECT_EQ(WithAllFilesFilter(QStringLiteral("A (*.a)")), QStringLiteral("A (*.a);;All Files (*)"));
}

TEST(UserPromptsTest, TheSaveDialogsOptionsAreScripted)
{
    Failures failures;
    CScriptedPrompts prompts(failures.handler());
    // 2 is written to options.option and {false} sets the rows' checks in order; the list is
    // shorter than the rows, so row 1 keeps its true.
    prompts.ExpectSaveFileWithOptions("/r/b.tarvik_eeg", 2, {false}).ExpectSaveFile("/r/c.tarvik_eeg");
    SaveFileOptions options;
    options.rows = {{"I1", "10:00:00", "00:01:00", true}, {"I2", "10:05:00", "00:02:00", true}};
    FileDialogRequest request;
    request.title = QStringLiteral("Save As");
    EXPECT_EQ(UserPrompts().SaveFileNameWithOptions(nullptr, request, options), "/r/b.tarvik_eeg");
    EXPECT_EQ(options.option, 2);
    EXPECT_FALSE(options.rows[0].checked);
    EXPECT_TRUE(options.rows[1].checked);
    EXPECT_EQ(prompts.History().back().options.rows.size(), 2u);

    // The plain dialog was expected: an options page is a failure.
    EXPECT_EQ(UserPrompts().SaveFileNameWithOptions(nullptr, request, options), QString());
    // The refused call leaves the plain expectation queued, so the next SaveFileName() can still
    // take it.
    EXPECT_EQ(failures.messages.size(), 1);
    EXPECT_EQ(UserPrompts().SaveFileName(nullptr, request), "/r/c.tarvik_eeg");
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST(UserPromptsTest, TheSaveDialogStaysForTheNextSaveAndWritesQtsSettingsWhenThePromptsGo)
{
    // Qt writes a file dialog's settings, durably, as the dialog goes: not
    // on the window's thread as each save begins.
    const QString settings = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    QFile::remove(settings);
    const QString folder = vmtest::MakeTempFolder();
    QStringList proposed;
    QTimer saver;
    QObject::connect(&saver, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Noted before accepting: the second entry shows that the dialog, used again, proposes
            // the new request's name and not the last one saved.
            proposed << dialog->selectedFiles().value(0);
            // accept() is protected in QFileDialog but public in QDialog, so the call goes through
            // the base and still reaches the override.
            static_cast<QDialog*>(dialog)->accept(); // the Save button
        }
    });
    saver.start(10);
    {
        CQtPrompts prompts;
        FileDialogRequest request;
        request.title = QStringLiteral("Save As");
        request.folder = folder;
        for (const QString& name : {QStringLiteral("a.tarvik_eeg"), QStringLiteral("b.tarvik_eeg")}) {
            request.fileName = name;
            EXPECT_EQ(prompts.SaveFileName(nullptr, request), folder + u'/' + name);
        }
        EXPECT_FALSE(QFileInfo::exists(settings));
    }
    EXPECT_EQ(proposed, QStringList({folder + "/a.tarvik_eeg", folder + "/b.tarvik_eeg"}));
    EXPECT_TRUE(QFileInfo::exists(settings));
}
