// The program ends however it is asked to and whatever shows: Exit with a
// question answered "No", and a quit signal while a question is up, both
// end the event loop with the floating lists open.

#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "platform/DurableQueue.h"
#include "shell/ShellCommandIds.h"
#include "shell/ui/AddEventListWnd.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CVmApp.h"
#include "shell/ui/CVmDocTemplate.h"
#include "shell/ui/EventsList.h"
#include "storage/CVmDoc.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/shell_ui/SignalWhileABoxIsUp.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <functional>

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
