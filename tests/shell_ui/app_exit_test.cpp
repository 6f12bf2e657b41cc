// The program ends however it is asked to and whatever shows: Exit with a
// question answered "No", and a quit signal while a question is up, both
// end the event loop with the floating lists open. An exit that waits for
// the disk lets a start meanwhile run on its own and shows what it waits for.

#include "core/log/CLogFile.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"
#include "platform/CFile.h"
#include "platform/DurableQueue.h"
#include "shell/CSingleInstance.h"
#include "shell/ShellCommandIds.h"
#include "shell/ShellStrings.h"
#include "shell/ui/AddEventListWnd.h"
#include "shell/ui/CExitWaitWnd.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CVmApp.h"
#include "shell/ui/CVmDocTemplate.h"
#include "shell/ui/EventsList.h"
#include "storage/CVmDoc.h"
#include "storage/JournalRecovery.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/shell_ui/SignalWhileABoxIsUp.h"
#include "tests/support/HeldFileCalls.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Runs the application's event loop as the program does, after \a start
// ran in it; true when the program ended the loop, false when the bound
// did (the loop would have run on for good).
bool ExitLoopEndsAfter(const std::function<void()>& start)
{
    bool bounded = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&bounded] {
        bounded = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(60000);
    QTimer::singleShot(0, start);
    const int code = QApplication::exec();
    return !bounded && code == 0;
}

// The application on a saved record with unsaved changes, with the
// "New events list" and "Events" windows floating beside it.
struct ExitFixture {
    ExitFixture()
        : record(vmtest::MakeTempFolder() + QStringLiteral("/ro.tarvik_eeg")),
          reopen(GetProfileInt(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 0))
    {
        WriteProfileInt(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 0);
        started = recordfixture::SaveRecord(record) && app.InitInstance({record});
        if (!started)
            return;
        CMainFrame* frame = app.GetMainFrame();
        frame->GetRouter().OnCommand(ID_WINDOW_EVENT_TEMPLATES);
        frame->GetRouter().OnCommand(ID_WINDOW_EVENTS);
        templates = frame->findChild<AddEventListWnd*>();
        events = frame->findChild<EventsList*>();
        for (CVmDoc* doc : app.GetDocTemplate()->GetDocuments())
            if (doc->GetPathName() == record)
                edited = doc;
        if (edited) {
            edited->AutoSave(1, QStringLiteral("Undo speed"));
            edited->m_nSpeed = 60;
            edited->SetModifiedFlag(true);
            edited->AutoSave(2, QStringLiteral("Redo speed"));
            journal = edited->GetJournalPath();
        }
    }
    ~ExitFixture()
    {
        app.ExitInstance();
        WriteProfileInt(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), reopen);
        for (const char* section : {"AddEventListWnd", "EventsList"})
            RegistryStore::Instance().DeleteKey(GetApplicationKey(), QLatin1String(section));
        if (!journal.isEmpty())
            QFile::remove(journal);
    }
    bool ListsShow() const { return templates && events && templates->isVisible() && events->isVisible(); }

    const QString record;
    const int reopen;
    CVmApp app;
    bool started = false;
    AddEventListWnd* templates = nullptr;
    EventsList* events = nullptr;
    CVmDoc* edited = nullptr;
    QString journal;
};

CExitWaitWnd* ExitWaitWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CExitWaitWnd*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

TEST(VmAppExit, ExitAnsweredNoEndsTheProgramWithTheFloatingListsOpen)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    ExitFixture fixture;
    ASSERT_TRUE(fixture.started);
    ASSERT_TRUE(fixture.ListsShow());
    ASSERT_TRUE(fixture.edited);

    prompts.ExpectMessageBox(QStringLiteral("Save changes"), IDNO);
    EXPECT_TRUE(ExitLoopEndsAfter([&] { fixture.app.GetMainFrame()->GetRouter().OnCommand(ID_APP_EXIT); }))
        << "the program stayed after Exit";
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_FALSE(fixture.templates->isVisible()) << "the lists go with the main window";
    EXPECT_FALSE(fixture.events->isVisible());
    fixture.app.GetDurableQueue()->Wait();
    EXPECT_FALSE(QFileInfo::exists(fixture.journal)) << "the changes were given up";
    // They come back with the main window at the next start.
    EXPECT_EQ(GetProfileInt(QStringLiteral("EventsList"), QStringLiteral("Visible"), 0), 1);

    // A start that waited for the name finds the log free with it.
    fixture.app.ExitInstance();
    EXPECT_FALSE(QFileInfo::exists(CSingleInstance::ServerPath()));
    EXPECT_FALSE(MainLog().IsOpen());
}

TEST(VmAppExit, ASignalWhileAQuestionIsUpEndsTheProgramWithTheFloatingListsOpen)
{
    ExitFixture fixture;
    ASSERT_TRUE(fixture.started);
    ASSERT_TRUE(fixture.ListsShow());
    ASSERT_TRUE(fixture.edited);

    const SignalWhileABoxIsUp signal;
    EXPECT_TRUE(ExitLoopEndsAfter([&] { fixture.app.GetMainFrame()->GetRouter().OnCommand(ID_APP_EXIT); }))
        << "the program stayed after the signal";
    EXPECT_TRUE(signal.Asked().contains(QStringLiteral("Save changes"))) << signal.Asked().toStdString();
    EXPECT_TRUE(fixture.app.IsQuittingWithoutQuestions());
    EXPECT_TRUE(QFileInfo::exists(fixture.journal)) << "the changes wait for the next start";
}

// Exit answered "No" on a disk that takes long: the windows go, and while
// the records are made durable the program shows how far that is and has
// let go of its name, with its settings saved, so that a start meanwhile
// runs on its own and reads them; the journal of the record given up is
// the ending program's, or gone, never the start's to rebuild; the program
// ends once the disk has let go.
TEST(VmAppExit, AnExitThatWaitsForTheDiskLetsAStartRunAndShowsWhatItWaitsFor)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    ExitFixture fixture;
    ASSERT_TRUE(fixture.started);
    ASSERT_TRUE(fixture.edited);
    WriteProfileString(QStringLiteral("Main"), QStringLiteral("OpenedDocs"), QString());
    ASSERT_TRUE(RegistryStore::Instance().Flush());
    const QString name = CSingleInstance::ServerPath();
    ASSERT_TRUE(QFileInfo::exists(name));
    // Nothing of the record cache folder becomes durable until the disk
    // lets go (what the interface thread asks goes through, so that a fault
    // there cannot hang the test); an exit that never lets its name go
    // fails the test after a minute.
    const QString cache = fixture.app.GetRecCachePath();
    const std::thread::id interface = std::this_thread::get_id();
    vmtest::HeldFileCalls disk(
        [&cache, interface](CFile::Fault fault, const QString& path) {
            return (fault == CFile::Fault::Flush || fault == CFile::Fault::FolderFlush
                    || fault == CFile::Fault::DurableWrite)
                   && path.startsWith(cache) && std::this_thread::get_id() != interface;
        },
        std::chrono::minutes(1));

    prompts.ExpectMessageBox(QStringLiteral("Save changes"), IDNO);
    ASSERT_TRUE(ExitLoopEndsAfter([&] { fixture.app.GetMainFrame()->GetRouter().OnCommand(ID_APP_EXIT); }));
    CSingleInstance next;
    CSingleInstance::Result claimed = CSingleInstance::Alone;
    QString text;
    QString openedDocs;
    JournalRecovery journal = JournalRecovery::restored;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        CExitWaitWnd* window = ExitWaitWindow();
        if (QFileInfo::exists(name) || !window)
            return;
        look.stop();
        EXPECT_FALSE(MainLog().IsOpen()) << "the log goes with the name";
        const QProgressBar* bar = window->GetProgressBar();
        EXPECT_GE(bar->maximum(), 1);
        EXPECT_LT(bar->value(), bar->maximum()) << "nothing ran on the held disk";
        EXPECT_EQ(bar->text(), FormatResString(IDS_EXIT_WAIT_STEPS, QString::number(bar->value()),
                                         QString::number(bar->maximum())));
        text = window->GetText()->text();
        RegistryStore settings(RegistryStore::Instance().FilePath());
        RegValue opened;
        settings.GetValue(settings.OpenKey(settings.Root(), ApplicationKeyPath() + QStringLiteral("\\Main"), false),
                          QStringLiteral("OpenedDocs"), &opened);
        openedDocs = opened.text;
        CVmDoc start;
        journal = RecoverAutoSave(start, fixture.journal);
        claimed = next.Claim({});
        disk.LetGo();
    });
    look.start(10);
    fixture.app.ExitInstance();
    RegistryStore::Instance().ResumeSaving();

    EXPECT_EQ(claimed, CSingleInstance::First) << "a start meanwhile runs on its own";
    EXPECT_EQ(text, LoadStr(IDS_EXIT_WAIT_TEXT));
    EXPECT_EQ(openedDocs, fixture.record + u'\n') << "what the exit saved is what a start reads";
    EXPECT_TRUE(journal == JournalRecovery::inUse || journal == JournalRecovery::gone)
        << "the record given up is not rebuilt";
    EXPECT_FALSE(ExitWaitWindow());
    EXPECT_FALSE(QFileInfo::exists(fixture.journal)) << "gone once it was durable";
    EXPECT_TRUE(prompts.AllAnswered());
}
