// What start-up opens, and what an end on a signal leaves for the next
// start: the records of the last run, the records rebuilt from the journals
// a run that ended abnormally left behind, and recordings stopped cleanly.

#include "core/AppPaths.h"
#include "core/log/CLogFile.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "model/CVideoSegmentArray.h"
#include "platform/DurableQueue.h"
#include "platform/CFile.h"
#include "core/ui/CommandActions.h"
#include "shell/CSingleInstance.h"
#include "shell/ShellCommandIds.h"
#include "shell/ToolbarLayout.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CVmApp.h"
#include "shell/ui/CVmDocTemplate.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "tests/shell_ui/SignalWhileABoxIsUp.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace recordfixture;

namespace {

const QString kMain = QStringLiteral("Main");

QString cacheFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + u'/' + AppPaths::ProgramTitle() + QStringLiteral("/RecCache");
}

QString MainLogPath()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + u'/' + AppPaths::ProgramTitle() + QStringLiteral("/Log/vm.log");
}

// A quit signal's exit holds every later loop of this thread back until the
// application's own loop runs again.
void LetLoopsRunAgain()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

// Windows close later; the documents go with them.
void CloseClosedWindows()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::vector<CVmDoc*> Documents(const CVmApp& app)
{
    return app.GetDocTemplate()->GetDocuments();
}

// The open record of \a path (empty: a new one); null when none.
CVmDoc* DocumentAt(const CVmApp& app, const QString& path)
{
    for (CVmDoc* doc : Documents(app))
        if (doc->GetPathName() == path)
            return doc;
    return nullptr;
}

// Saved records named \a names in a new folder; their paths.
QStringList SaveRecords(std::initializer_list<const char*> names)
{
    const QString folder = vmtest::MakeTempFolder();
    QStringList paths;
    for (const char* name : names) {
        paths << folder + u'/' + QLatin1String(name) + QStringLiteral(".tarvik_eeg");
        EXPECT_TRUE(SaveRecord(paths.back()));
    }
    return paths;
}

// The recent-file items of the File menu of \a menuId, as it shows them.
QList<QAction*> RecentFileItems(const CVmApp& app, UINT menuId)
{
    QMenu* file = app.GetMainFrame()->GetMenus(menuId).value(0);
    if (!file)
        return {};
    Q_EMIT file->aboutToShow();
    QList<QAction*> items;
    for (QAction* action : file->actions())
        if (CommandId(action) >= ID_FILE_MRU_FILE1 && CommandId(action) <= ID_FILE_MRU_LAST)
            items << action;
    return items;
}

// An undoable change of \a doc's speed to 60, which its journal holds.
void ChangeSpeed(CVmDoc& doc)
{
    doc.AutoSave(1, QStringLiteral("Undo speed"));
    doc.m_nSpeed = 60;
    doc.SetModifiedFlag(true);
    doc.AutoSave(2, QStringLiteral("Redo speed"));
}

} // namespace

TEST(VmAppStartup, ReopensTheRecordsOfTheLastRunLastFirst)
{
    const QStringList records = SaveRecords({"a", "b"});
    const QString& a = records[0];
    const QString& b = records[1];
    const QString missing = a + QStringLiteral(".gone.tarvik_eeg");
    const QString newRecord = QStringLiteral("(new)");

    struct Case {
        const char* what;
        int reopen;
        QStringList opened; // "OpenedDocs", active window first
        QStringList args;
        QStringList docs;   // open after start, in the order they opened
    };
    const Case cases[] = {
        {"last first, missing skipped", 1, {a, missing, b}, {}, {b, a}},
        {"none left: no record", 1, {missing}, {}, {}},
        {"nothing to reopen", 1, {}, {}, {}},
        {"one record in two windows", 1, {a, b, a}, {}, {a, b}},
        {"not asked for: a new record", 0, {a}, {}, {newRecord}},
        {"a named file instead", 1, {a}, {b}, {b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScriptedPrompts prompts(vmtest::FailTest);
        WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), c.reopen);
        WriteProfileString(kMain, QStringLiteral("OpenedDocs"), c.opened.join(u'\n') + u'\n');
        CVmApp app;
        ASSERT_TRUE(app.InitInstance(c.args));
        QStringList docs;
        for (const CVmDoc* doc : Documents(app))
            docs << (doc->GetPathName().isEmpty() ? newRecord : doc->GetPathName());
        EXPECT_EQ(docs, c.docs);
        app.ExitInstance();
    }
}

// A start that read the settings before a program ending meanwhile saved
// its own goes on from what that program left: the records it had open
// come back.
TEST(VmAppStartup, AStartGoesOnFromTheSettingsAProgramEndingMeanwhileSaved)
{
    const QStringList records = SaveRecords({"a"});
    WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 1);
    WriteProfileString(kMain, QStringLiteral("OpenedDocs"), QString());
    ASSERT_TRUE(RegistryStore::Instance().Flush());
    {
        RegistryStore ending(RegistryStore::Instance().FilePath());
        const RegKeyHandle main = ending.OpenKey(ending.Root(), ApplicationKeyPath() + QStringLiteral("\\Main"), true);
        ending.SetValue(main, QStringLiteral("OpenedDocs"), RegValue::String(records[0] + u'\n'));
        ASSERT_TRUE(ending.Flush());
    }
    CScriptedPrompts prompts(vmtest::FailTest);
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_EQ(Documents(app).size(), 1u);
    EXPECT_EQ(Documents(app)[0]->GetPathName(), records[0]);
    app.ExitInstance();
}

// A start that came while another program was ending: that program held
// the main log until it let its name go, and the start writes its log once
// it has the name.
TEST(VmAppStartup, AStartWhileAProgramEndsWritesItsLog)
{
    // The ending program: it holds the log and the name, answers the start
    // that it is ending, and lets both go.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(MainLogPath()).absolutePath()));
    auto log = std::make_unique<CFile>();
    ASSERT_TRUE(log->Open(MainLogPath(), CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate
                                             | CFile::shareDenyWrite));
    const QByteArray name = QFile::encodeName(CSingleInstance::ServerPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    std::thread ending([&] {
        const int start = ::accept(listener, nullptr, nullptr);
        QByteArray read;
        char buffer[256];
        for (ssize_t n; !read.endsWith("END\n") && (n = ::read(start, buffer, sizeof buffer)) > 0;)
            read.append(buffer, n);
        ::send(start, "ENDING\n", 7, MSG_NOSIGNAL);
        log.reset();
        ::close(listener);
        ::unlink(name.constData());
        ::close(start);
    });

    CScriptedPrompts prompts(vmtest::FailTest);
    CVmApp app;
    const bool started = app.InitInstance({});
    ending.join();
    EXPECT_TRUE(started);
    EXPECT_TRUE(MainLog().IsOpen());
    app.ExitInstance();
    EXPECT_TRUE(QString::fromUtf8(vmtest::ReadFile(MainLogPath())).contains(QStringLiteral(" Program started ")));
}

TEST(VmAppStartup, RebuildsRecordsFromTheJournalsLeftBehind)
{
    const QString cache = cacheFolder();
    const QString data = vmtest::MakeTempFolder();
    const QString empty = LeaveJournal(cache, QStringLiteral("1-empty"), 0, data);
    // Its chunk lies in the cache folder, where a record in progress is
    // completed from: opening it throws.
    const QString throwing = LeaveJournal(cache, QStringLiteral("2-throws"), 100, cache);
    const QString record = LeaveJournal(cache, QStringLiteral("3-record"), 2500, data);
    ASSERT_FALSE(empty.isEmpty() || throwing.isEmpty() || record.isEmpty());
    WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 1);
    WriteProfileString(kMain, QStringLiteral("OpenedDocs"), QString());

    bool thrown = false;
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& path) {
        if (fault == CFile::Fault::Open && path.endsWith(u"2-throws.chunk") && !thrown) {
            thrown = true;
            throw std::runtime_error("injected");
        }
        return 0;
    });
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QStringLiteral("2-throws.autosave_data could not be used"), IDOK);
    {
        CVmApp app;
        ASSERT_TRUE(app.InitInstance({}));
        CFile::SetFaultHook({});
        EXPECT_TRUE(thrown);
        CloseClosedWindows();

        ASSERT_EQ(Documents(app).size(), 1u) << "the empty and the failed record closed";
        const CVmDoc* doc = Documents(app)[0];
        ASSERT_EQ(doc->m_Chunks.GetSize(), 1);
        EXPECT_EQ(doc->m_Chunks[0]->m_nLength, 2500);
        EXPECT_TRUE(doc->IsModified()) << "the user is asked to save it";
        EXPECT_EQ(doc->GetJournalPath(), record);
        // The closed record's journal goes once what was asked before it is durable.
        app.GetDurableQueue()->Wait();
        EXPECT_FALSE(QFileInfo::exists(empty));
        EXPECT_FALSE(QFileInfo::exists(throwing));
        EXPECT_TRUE(QFileInfo::exists(throwing + QStringLiteral(".unrestored")))
            << "what the record had is still on disk";

        // An end on a signal: nothing asked, the journal stays.
        app.QuitWithoutQuestions(15);
        app.ExitInstance();
    }
    EXPECT_TRUE(QFileInfo::exists(record));
    EXPECT_TRUE(prompts.AllAnswered());

    // It comes back at the next start; discarded by the user, it goes.
    {
        CVmApp app;
        ASSERT_TRUE(app.InitInstance({}));
        ASSERT_EQ(Documents(app).size(), 1u);
        prompts.ExpectMessageBox(QStringLiteral("Save changes"), IDNO);
        app.GetMainWnd()->close();
        EXPECT_TRUE(prompts.AllAnswered());
        app.ExitInstance();
    }
    EXPECT_FALSE(QFileInfo::exists(record));
}

// A record in progress when the signal comes: its recording stops cleanly,
// it is not saved, and the next start rebuilds it with every frame the
// document took. Of two saved records, the edited one comes back from its
// journal alone, the other reopens.
TEST(VmAppStartup, AnEndOnASignalStopsTheRecordingAndKeepsTheJournals)
{
    const QStringList records = SaveRecords({"saved", "edited"});
    const QString& saved = records[0];
    const QString& edited = records[1];
    WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 1);
    WriteProfileString(kMain, QStringLiteral("OpenedDocs"), saved + u'\n' + edited + u'\n');
    CScriptedPrompts prompts(vmtest::FailTest);
    ManualDrvClock clock; // the driver's, which the application holds to its end
    QStringList journals;
    qsizetype frames = 0;
    {
        CVmApp app;
        ASSERT_TRUE(app.InitInstance({}));
        ASSERT_TRUE(DocumentAt(app, edited));
        auto* driver = new storagetest::FakeDriver(clock, 3, 100);
        app.SetDriver(driver);
        driver->PushFrames(150);
        storagetest::FakeView view;
        ASSERT_EQ(app.m_Recorder.StartRecorder(&view), 1);

        CVmDoc* changed = DocumentAt(app, edited);
        ChangeSpeed(*changed);

        app.OnNewRecord();
        CVmDoc* doc = DocumentAt(app, QString());
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->StartRecord(), 1);
        driver->PushFrames(300);
        app.m_Recorder.Poll();
        doc->WriteSync();
        driver->PushFrames(200); // reach the chunk file, not yet the document
        app.m_Recorder.Poll();
        journals << doc->GetJournalPath() << changed->GetJournalPath();
        ASSERT_FALSE(journals[0].isEmpty() || journals[1].isEmpty());

        app.QuitWithoutQuestions(15);
        EXPECT_FALSE(doc->IsRecording());
        EXPECT_FALSE(app.m_Recorder.IsRecordOpen());
        ASSERT_EQ(doc->m_Chunks.GetSize(), 1);
        frames = doc->m_Chunks[0]->m_nLength;
        EXPECT_GE(frames, 500) << "the frames written since the last tick joined the record";
        app.ExitInstance();
        app.m_Recorder.StopRecorder(&view);
    }
    for (const QString& journal : journals)
        EXPECT_TRUE(QFileInfo::exists(journal)) << journal.toStdString();
    RegistryStore::Instance().Reload();
    EXPECT_EQ(GetProfileString(kMain, QStringLiteral("OpenedDocs")), saved + u'\n');

    // No second window of the edited record, and so no question.
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_EQ(Documents(app).size(), 3u);
    EXPECT_TRUE(DocumentAt(app, saved));
    const CVmDoc* rebuilt = DocumentAt(app, QString());
    ASSERT_TRUE(rebuilt);
    ASSERT_EQ(rebuilt->m_Chunks.GetSize(), 1);
    EXPECT_EQ(rebuilt->m_Chunks[0]->m_nLength, frames);
    EXPECT_TRUE(rebuilt->IsModified());
    const CVmDoc* changed = DocumentAt(app, edited);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->m_nSpeed, 60);
    EXPECT_TRUE(changed->IsModified());
    EXPECT_FALSE(changed->IsContainerReadOnly());
    app.QuitWithoutQuestions(15);
    app.ExitInstance();
}

// A shutdown while a box of the start-up's rebuild is up, taken in the
// box's own loop: the journal being rebuilt and those not yet tried stay,
// and the next start rebuilds every record.
TEST(VmAppStartup, AShutdownWhileTheRebuildShowsABoxKeepsEveryJournal)
{
    const QString cache = cacheFolder();
    const QString data = vmtest::MakeTempFolder();
    const QString unreadable = data + QStringLiteral("/killed.wmv");
    vmtest::WriteFile(unreadable, QByteArray(4000, 'x'));
    WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 1);
    WriteProfileString(kMain, QStringLiteral("OpenedDocs"), QString());
    struct Case {
        const char* what;
        QString video;
        QByteArray torn; // after the last whole entry
        QString box;
    };
    const Case cases[] = {
        {"the repair's box", unreadable, {}, QStringLiteral("killed.wmv cannot be read")},
        {"a journal whose last change was cut short", {}, QByteArray(300, '\x5a'), QStringLiteral("cut short")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString first = LeaveJournal(cache, QStringLiteral("1-first"), 2500, data, c.video);
        const QString second = LeaveJournal(cache, QStringLiteral("2-second"), 500, data);
        ASSERT_FALSE(first.isEmpty() || second.isEmpty());
        vmtest::WriteFile(first, vmtest::ReadFile(first) + c.torn);
        const QByteArray untried = vmtest::ReadFile(second);
        const qsizetype logged = vmtest::ReadFile(MainLogPath()).size();
        {
            const SignalWhileABoxIsUp signal;
            CVmApp app;
            ASSERT_TRUE(app.InitInstance({}));
            EXPECT_TRUE(app.IsQuittingWithoutQuestions());
            EXPECT_TRUE(signal.Asked().contains(c.box)) << signal.Asked().toStdString();
            app.ExitInstance();
        }
        LetLoopsRunAgain();
        EXPECT_TRUE(QFileInfo::exists(first));
        EXPECT_EQ(vmtest::ReadFile(second), untried);
        const QByteArray log = vmtest::ReadFile(MainLogPath()).mid(logged);
        EXPECT_TRUE(log.contains("Signal 15: closing down without questions"));
        EXPECT_FALSE(log.contains(second.toUtf8())) << "a shutdown rebuilds no more";

        CScriptedPrompts prompts(vmtest::FailTest);
        if (!c.video.isEmpty())
            prompts.ExpectMessageBox(c.box, IDOK);
        CVmApp app;
        ASSERT_TRUE(app.InitInstance({}));
        EXPECT_TRUE(prompts.AllAnswered());
        std::vector<int> lengths;
        for (const CVmDoc* doc : Documents(app)) {
            EXPECT_TRUE(doc->IsModified());
            EXPECT_FALSE(doc->GetJournalPath().isEmpty());
            lengths.push_back(doc->m_Chunks.GetSize() == 1 ? doc->m_Chunks[0]->m_nLength : -1);
        }
        EXPECT_EQ(lengths, (std::vector<int>{2500, 500}));
        app.QuitWithoutQuestions(SIGTERM);
        app.ExitInstance();
        for (const QFileInfo& left : QDir(cache).entryInfoList({QStringLiteral("*.autosave_data*")}, QDir::Files))
            QFile::remove(left.filePath());
    }
}

// A rebuild that fails tells the user in this program's words; the log
// keeps what failed.
TEST(VmAppStartup, ARebuildThatFailsSaysWhyInTheProgramsWords)
{
    const QString cache = cacheFolder();
    WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 1);
    WriteProfileString(kMain, QStringLiteral("OpenedDocs"), QString());
    struct Case {
        const char* what;
        std::function<void()> fail;
        QString box;  // what the user reads
        QString logged;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); },
         QStringLiteral("could not be used to restore a record:\nThere was not enough memory.\nIt was kept as"),
         QStringLiteral("std::bad_alloc")},
        {"a file that cannot be read",
         [] { AfxThrowFileException(CFileException::hardIO, EIO, QStringLiteral("/data/a.chunk")); },
         QStringLiteral("record:\nA hardware I/O error was reported while accessing /data/a.chunk.\nIt was kept"),
         QStringLiteral("A hardware I/O error")},
        {"anything else", [] { throw std::runtime_error("injected"); },
         QStringLiteral("could not be used to restore a record. It was kept as"), QStringLiteral("injected")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Its chunk lies in the cache folder, where a record in progress is
        // completed from: opening it fails.
        const QString journal = LeaveJournal(cache, QStringLiteral("fails"), 100, cache);
        ASSERT_FALSE(journal.isEmpty());
        CFile::SetFaultHook([&c](CFile::Fault fault, const QString& path) {
            if (fault == CFile::Fault::Open && path.endsWith(u"fails.chunk"))
                c.fail();
            return 0;
        });
        const auto noFault = qScopeGuard([] { CFile::SetFaultHook({}); });
        CScriptedPrompts prompts(vmtest::FailTest);
        prompts.ExpectMessageBox(c.box, IDOK);
        CVmApp app;
        ASSERT_TRUE(app.InitInstance({}));
        EXPECT_TRUE(prompts.AllAnswered());
        ASSERT_EQ(prompts.History().size(), 1u);
        EXPECT_FALSE(prompts.History()[0].text.contains(QStringLiteral("injected"))
                     || prompts.History()[0].text.contains(QStringLiteral("bad_alloc")));
        app.ExitInstance();
        EXPECT_TRUE(QFileInfo::exists(journal + QStringLiteral(".unrestored")));
        EXPECT_TRUE(QString::fromUtf8(vmtest::ReadFile(MainLogPath())).contains(QStringLiteral("Record not rebuilt from ") + journal + QStringLiteral(": ") + c.logged));
        QFile::remove(journal + QStringLiteral(".unrestored"));
    }
}

TEST(VmAppStartup, ARecordOfRecordingsFoundInTheCache)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 1);
    CVmApp app;
    int restored = 0;
    CVmApp::Hooks hooks;
    hooks.restoreAbsTiming = [&](CVideoSegment&) { ++restored; };
    app.SetHooks(hooks);
    ASSERT_TRUE(app.InitInstance({}));

    const QString data = vmtest::MakeTempFolder();
    CChunkPtrArr chunks;
    const COleDateTime second = kStart + COleDateTimeSpan(0, 0, 1, 0);
    for (int i = 0; i < 2; ++i) {
        const QString path = data + QStringLiteral("/%1.chunk").arg(i);
        generated::WriteChunkFile(path, 2500, 4, false, [](int, std::int64_t) { return 1.0; });
        chunks.Add(generated::NewChunk(path, 0, 2500, 4, 250, i ? second : kStart));
    }
    CEventPtrArr events;
    for (const COleDateTime& at : {kStart + COleDateTimeSpan(0, 0, 0, 5), kStart + COleDateTimeSpan(0, 0, 5, 0)}) {
        auto* event = new CVmEvent;
        event->m_time = at;
        events.InsertSorted(event);
    }
    CVideoSegmentArray segments;
    for (int i = 0; i < 2; ++i) {
        auto* segment = new CVideoSegment;
        segment->m_begin = kStart + COleDateTimeSpan(0, 0, 0, 1);
        segment->m_end = kStart + COleDateTimeSpan(0, 0, 0, 2);
        segments.Add(segment);
    }

    CVmDoc* doc = app.NewDocumentFromChunks(chunks, events, segments);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->m_StartTime, kStart);
    ASSERT_EQ(doc->m_Chunks.GetSize(), 2);
    EXPECT_EQ(doc->m_Chunks[1], chunks[1]);
    ASSERT_EQ(doc->m_Events.GetSize(), 1) << "the event outside every chunk was dropped";
    EXPECT_NE(doc->m_Events[0], events[0]) << "a copy";
    EXPECT_EQ(restored, 2);
    EXPECT_EQ(segments[1]->m_index, 1);
    EXPECT_TRUE(doc->IsModified());
    app.QuitWithoutQuestions(15);
    app.ExitInstance();
}

TEST(VmAppStartup, FileOpenAndCloseCommands)
{
    const QString saved = SaveRecords({"opened"})[0];
    WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 0);
    CScriptedPrompts prompts(vmtest::FailTest);
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_EQ(Documents(app).size(), 1u);
    CVmDoc* fresh = Documents(app)[0];
    fresh->SetModifiedFlag(true);

    prompts.ExpectOpenFile(QString()); // cancelled: nothing opens
    EXPECT_TRUE(app.OnCommand(ID_FILE_OPEN));
    EXPECT_EQ(Documents(app).size(), 1u);
    prompts.ExpectOpenFile(saved);
    EXPECT_TRUE(app.OnCommand(ID_FILE_OPEN));
    ASSERT_TRUE(DocumentAt(app, saved));
    EXPECT_EQ(prompts.History().back().request.filter, QStringLiteral("EEG file (*.tarvik_eeg *.eeg);;All Files (*)"));
    EXPECT_EQ(prompts.History().back().request.title, QStringLiteral("Open"));

    // The active window is the opened record's: closed without a question.
    EXPECT_TRUE(app.OnCommand(ID_FILE_CLOSE));
    CloseClosedWindows();
    ASSERT_EQ(Documents(app).size(), 1u);
    ASSERT_EQ(Documents(app)[0], fresh);

    // A changed record asks once: Cancel keeps it, No closes it.
    app.GetMdiArea()->setActiveSubWindow(app.GetMdiArea()->subWindowList().value(0));
    prompts.ExpectMessageBox(QString(), IDCANCEL);
    EXPECT_TRUE(app.OnCommand(ID_FILE_CLOSE));
    CloseClosedWindows();
    EXPECT_EQ(Documents(app).size(), 1u);
    prompts.ExpectMessageBox(QString(), IDNO);
    EXPECT_TRUE(app.OnCommand(ID_FILE_CLOSE));
    CloseClosedWindows();
    EXPECT_TRUE(Documents(app).empty());
    EXPECT_TRUE(prompts.AllAnswered());
    app.ExitInstance();
}

// The main window's place and size, maximised or not, as it closed; what
// becomes of the hidden window afterwards (a window manager may drop its
// maximised state) changes nothing.
TEST(VmAppStartup, MainWindowComesBackWhereItWas)
{
    CScriptedPrompts prompts(vmtest::FailTest);
    WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 1);
    const QRect normal(40, 50, 640, 480);
    {
        CVmApp app;
        ASSERT_TRUE(app.InitInstance({}));
        app.GetMainWnd()->setGeometry(normal);
        app.GetMainWnd()->close();
        app.ExitInstance();
    }
    {
        CVmApp app;
        ASSERT_TRUE(app.InitInstance({}));
        EXPECT_FALSE(app.GetMainWnd()->isMaximized());
        EXPECT_EQ(app.GetMainWnd()->geometry(), normal);
        app.GetMainWnd()->showMaximized();
        app.GetMainWnd()->close();
        app.GetMainWnd()->setWindowState(Qt::WindowNoState);
        app.ExitInstance();
    }
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_TRUE(app.GetMainWnd()->isMaximized());
    app.GetMainWnd()->showNormal();
    EXPECT_EQ(app.GetMainWnd()->geometry(), normal);
    app.ExitInstance();
}

// A file named on the command line that does not open ends the start after
// its message, before anything the start would save; the files before it
// were opened.
TEST(VmAppStartup, ANamedFileThatDoesNotOpenEndsTheStart)
{
    const QString good = SaveRecords({"good"})[0];
    const QString bad = vmtest::MakeTempFolder() + QStringLiteral("/bad.tarvik_eeg");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a record");
    file.close();
    WriteProfileString(kMain, QStringLiteral("OpenedDocs"), QStringLiteral("/kept\n"));

    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(QString(), IDOK);
    {
        CVmApp app;
        EXPECT_FALSE(app.InitInstance({good, bad, good}));
        EXPECT_TRUE(prompts.AllAnswered());
        EXPECT_EQ(Documents(app).size(), 1u);
        EXPECT_FALSE(app.GetMainWnd()->isVisible());
        app.ExitInstance();
    }
    RegistryStore::Instance().Reload();
    EXPECT_EQ(GetProfileString(kMain, QStringLiteral("OpenedDocs")), QStringLiteral("/kept\n"))
        << "nothing saved";

    CVmApp app;
    EXPECT_TRUE(app.InitInstance({good}));
    app.ExitInstance();
}

// A record named on the command line chooses the record toolbar before
// the window is first drawn, not in the event loop after its first picture
// (which then laid out and drew the window's bars again).
TEST(VmAppStartup, ANamedRecordHasItsToolbarBeforeTheFirstPicture)
{
    const QString record = SaveRecords({"bars"})[0];
    CScriptedPrompts prompts(vmtest::FailTest);
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({record}));
    const CMainFrame* frame = app.GetMainFrame();
    EXPECT_TRUE(frame->GetToolBar(ToolbarLayout::kViewToolbar)->isVisible());
    EXPECT_FALSE(frame->GetToolBar(ToolbarLayout::kMainToolbar)->isVisible());
    app.ExitInstance();
}

// Folders an earlier run made but never synced are made durable once the
// first picture is up: not on its path, not on the window's thread, and
// before the user can record.
TEST(VmAppStartup, TheProgramsFoldersAreMadeDurableAfterTheFirstPicture)
{
    const QString appData = QFileInfo(cacheFolder()).absolutePath();
    for (const char* folder : {"RecCache", "AutoSave", "Log"})
        ASSERT_TRUE(QDir().mkpath(appData + u'/' + QLatin1String(folder)));
    std::mutex mutex;
    QStringList synced;
    QStringList syncedByTheWindow;
    const std::thread::id window = std::this_thread::get_id();
    CFile::SetChangeHook([&](const CFile::Change& change) {
        const std::lock_guard lock(mutex);
        if (change.kind != CFile::Change::FolderFlush)
            return;
        synced << change.path;
        if (std::this_thread::get_id() == window)
            syncedByTheWindow << change.path;
    });
    const auto unhook = qScopeGuard([] { CFile::SetChangeHook({}); });
    const auto wasSynced = [&](const QString& folder) {
        const std::lock_guard lock(mutex);
        return synced.contains(QFileInfo(folder).absoluteFilePath());
    };
    // The data folder's entry, and the settings folder's.
    const QString settings =
        QFileInfo(QFileInfo(RegistryStore::Instance().FilePath()).absolutePath()).absolutePath();
    CScriptedPrompts prompts(vmtest::FailTest);
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_FALSE(wasSynced(appData)) << "before the first picture";
    {
        // The folders start-up made were synced as they were made.
        const std::lock_guard lock(mutex);
        syncedByTheWindow.clear();
    }
    EXPECT_TRUE(vmtest::PumpEventsUntil(
        [&] { return wasSynced(appData) && wasSynced(settings) && wasSynced(QStringLiteral("/")); }));
    {
        const std::lock_guard lock(mutex);
        EXPECT_TRUE(syncedByTheWindow.isEmpty()) << syncedByTheWindow.join(u' ').toStdString();
    }
    app.ExitInstance();
}

// The File menu lists the records opened in earlier runs, newest first; one
// that no longer opens leaves the list.
TEST(VmAppStartup, RecentFilesInTheFileMenuAfterARestart)
{
    const QStringList records = SaveRecords({"first", "second"});
    WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 0);
    CRecentFileList().WriteList(); // none from an earlier test
    CScriptedPrompts prompts(vmtest::FailTest);
    {
        CVmApp app;
        ASSERT_TRUE(app.InitInstance({}));
        const QList<QAction*> none = RecentFileItems(app, CMainFrame::IDR_MAINFRAME);
        ASSERT_EQ(none.size(), 1);
        EXPECT_EQ(none[0]->text(), QStringLiteral("Recent File"));
        EXPECT_FALSE(none[0]->isEnabled());
        for (const QString& record : records) {
            prompts.ExpectOpenFile(record);
            EXPECT_TRUE(app.OnCommand(ID_FILE_OPEN));
        }
        app.ExitInstance();
    }
    QFile::remove(records[0]);
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({}));
    for (UINT menu : {CMainFrame::IDR_MAINFRAME, CMainFrame::IDR_RECORD}) {
        const QList<QAction*> items = RecentFileItems(app, menu);
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0]->text(), QStringLiteral("&1 ") + app.m_RecentFiles.GetDisplayName(0));
        EXPECT_EQ(items[0]->statusTip(), records[1]);
        EXPECT_EQ(items[1]->text(), QStringLiteral("&2 ") + app.m_RecentFiles.GetDisplayName(1));
        EXPECT_TRUE(items[1]->isEnabled());
    }
    RecentFileItems(app, CMainFrame::IDR_MAINFRAME)[0]->trigger();
    EXPECT_TRUE(DocumentAt(app, records[1]));

    prompts.ExpectMessageBox(QString(), IDOK);
    RecentFileItems(app, CMainFrame::IDR_MAINFRAME)[1]->trigger();
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(app.m_RecentFiles.Files(), QStringList{records[1]}) << "the missing record left the list";
    EXPECT_EQ(RecentFileItems(app, CMainFrame::IDR_MAINFRAME).size(), 1);
    app.ExitInstance();
}

// A run killed while it saved a record under its own name: asked to open
// the record, the next start rebuilds it from its journal alone, with the
// changes made since its last save, says that the save did not finish,
// and keeps the file writable.
TEST(VmAppStartup, ARecordWhoseSaveDidNotFinishComesBackFromItsJournal)
{
    const QString record = SaveRecords({"ro"})[0];
    WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 0);
    CScriptedPrompts prompts(vmtest::FailTest);
    QString journal;
    {
        CVmApp app;
        ASSERT_TRUE(app.InitInstance({record}));
        CVmDoc* doc = DocumentAt(app, record);
        ASSERT_TRUE(doc);
        ChangeSpeed(*doc);
        journal = doc->GetJournalPath();
        // The journal stays as a kill leaves it.
        app.QuitWithoutQuestions(15);
        app.ExitInstance();
    }
    ASSERT_TRUE(QFileInfo::exists(journal));
    // What the save wrote before it was killed: frames, and a block cut short.
    vmtest::WriteFile(record, vmtest::ReadFile(record) + QByteArray(6000, '\x11') + QByteArray("\x07\x00Conte", 7));

    prompts.ExpectMessageBox(QStringLiteral("The last save of ") + record
                                 + QStringLiteral(" did not finish. The record was restored"),
                             IDOK);
    CVmApp app;
    ASSERT_TRUE(app.InitInstance({record}));
    EXPECT_TRUE(prompts.AllAnswered());
    ASSERT_EQ(Documents(app).size(), 1u) << "one window of the record";
    const CVmDoc* doc = DocumentAt(app, record);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->m_nSpeed, 60);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(doc->IsContainerReadOnly());
    EXPECT_EQ(doc->GetJournalPath(), journal);
    app.QuitWithoutQuestions(15);
    app.ExitInstance();
}

// A quit signal taken while a save waits on the disk: the save goes on and
// ends as it would have. A record it saved is no record to rebuild and
// opens from its new file at the next start; one whose save failed comes
// back from its journal.
TEST(VmAppStartup, ASaveUnderWayWhenAQuitSignalComesEndsAsItWouldHave)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the save fails" : "the save goes through");
        const QString record = SaveRecords({"edited"})[0];
        const QString target = QFileInfo(record).absolutePath() + QStringLiteral("/saved as.tarvik_eeg");
        WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), 1);
        WriteProfileString(kMain, QStringLiteral("OpenedDocs"), record + u'\n');
        CScriptedPrompts prompts(vmtest::FailTest);
        if (fails)
            prompts.ExpectMessageBox(QStringLiteral("The record cannot be saved to ") + target, IDOK);
        QString journal;
        {
            CVmApp app;
            ASSERT_TRUE(app.InitInstance({}));
            CVmDoc* doc = DocumentAt(app, record);
            ASSERT_TRUE(doc);
            ChangeSpeed(*doc);
            journal = doc->GetJournalPath();
            // The signal comes while the save's runs are made durable, and
            // is taken on the window's thread.
            const std::thread::id window = std::this_thread::get_id();
            std::mutex mutex;
            std::condition_variable taken;
            bool signalled = false;
            CFile::SetFaultHook([&](CFile::Fault fault, const QString& path) {
                std::unique_lock lock(mutex);
                if (fault != CFile::Fault::Flush || !path.startsWith(target) || signalled)
                    return 0;
                if (std::this_thread::get_id() == window) {
                    signalled = true;
                    app.QuitWithoutQuestions(SIGTERM);
                } else {
                    QMetaObject::invokeMethod(
                        qApp,
                        [&] {
                            app.QuitWithoutQuestions(SIGTERM);
                            std::lock_guard done(mutex);
                            signalled = true;
                            taken.notify_all();
                        },
                        Qt::QueuedConnection);
                    taken.wait(lock, [&] { return signalled; });
                }
                return fails ? EIO : 0;
            });
            const bool saved = doc->OnSaveDocument(target);
            CFile::SetFaultHook({});
            EXPECT_EQ(saved, !fails);
            EXPECT_TRUE(signalled);
            app.ExitInstance();
        }
        EXPECT_TRUE(prompts.AllAnswered());
        EXPECT_EQ(QFileInfo::exists(journal), fails) << "kept for the next start while unsaved";
        RegistryStore::Instance().Reload();
        EXPECT_EQ(GetProfileString(kMain, QStringLiteral("OpenedDocs")), fails ? QString() : target + u'\n');

        CVmApp app;
        ASSERT_TRUE(app.InitInstance({}));
        ASSERT_EQ(Documents(app).size(), 1u);
        const CVmDoc* doc = Documents(app)[0];
        EXPECT_EQ(doc->GetPathName(), fails ? record : target);
        EXPECT_EQ(doc->m_nSpeed, 60);
        EXPECT_EQ(doc->IsModified(), fails);
        app.QuitWithoutQuestions(SIGTERM);
        app.ExitInstance();
    }
}
