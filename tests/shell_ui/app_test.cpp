// The application object in this process: what start-up makes and reads,
// the idle work, the commands of its own, and what shut-down writes.

#include "acquisition/drivers/CDrvNull.h"
#include "core/AppPaths.h"
#include "core/FileUtils.h"
#include "core/drawing/SmoothLines.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/strings/StringTable.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "core/messages/CScriptedPrompts.h"
#include "shell/ShellCommandIds.h"
#include "shell/ui/CVmApp.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QUrl>

#include <unistd.h>

namespace {

// Records what reaches the documents' views.
class TestApp : public CVmApp
{
public:
    // Notes the hint before passing the call on to the base class, so a test can check how often
    // and with what hint the views were told while the normal update still takes place.
    void UpdateAllDocViews(QObject* sender, int hint) override
    {
        hints.append(hint);
        CVmApp::UpdateAllDocViews(sender, hint);
    }
    QList<int> hints;
};

QString dataHome()
{
    return qEnvironmentVariable("XDG_DATA_HOME");
}

// The environment is read anew on each call, so the path follows whatever XDG_DATA_HOME holds at
// that moment.
QString appDataDir()
{
    return dataHome() + u'/' + AppPaths::ProgramTitle();
}

// The file is opened without text translation, so the log's "\r\n" line ends reach the checks
// unchanged. A file that cannot be opened reads as an empty string, which makes a check for its
// contents fail.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class ViewProbe : public CMessageReceiver<QWidget>
{
public:
    ViewProbe()
    {
        // The handler holds this probe's address, so the count is valid only while the probe
        // lives. It answers 0 after counting.
        m_messages.On(WM_VIEW_IDLE, [this](const AppMessageEvent&) {
            ++idles;
            return LRESULT(0);
        });
    }
    int idles = 0;
};

} // namespace

TEST(VmApp, StartAndEndInOrder)
{
    // Declared outside the block, because the hooks append to it by reference and the application
    // must be gone before it is.
    QStringList order;
    {
        TestApp app;
        EXPECT_EQ(CVmApp::Instance(), &app);
        EXPECT_EQ(GetAppServices(), &app);
        // The settings go in before InitInstance, which reads them: 8088 must come back as the
        // port given to the HTTP hook, 15 as m_nSyncFlash and 120 as m_nScreenScale. RecCacheSize
        // 3 is no byte count; the trim at shut-down is expected with 10000000000.
        WriteProfileInt(QStringLiteral("HTTP_Server"), QStringLiteral("Run"), 1);
        WriteProfileInt(QStringLiteral("HTTP_Server"), QStringLiteral("Port"), 8088);
        WriteProfileInt(QStringLiteral("Main"), QStringLiteral("RecCacheSize"), 3);
        WriteProfileInt(QStringLiteral("VideoCapture"), QStringLiteral("SyncFlash"), 15);
        WriteProfileInt(kProductSection, QStringLiteral("Mashtab"), 120);
        CVmApp::Hooks hooks;
        hooks.installCrashHandler = [&] { order << QStringLiteral("crash handler"); };
        // The 1 returned here is what the application must keep in m_nWebServerResult. The wait of
        // 10000 comes from the application, as no setting written above gives it.
        hooks.startHttpServer = [&](int port, int wait) {
            order << QStringLiteral("http %1 %2").arg(port).arg(wait);
            return 1;
        };
        hooks.startPipeServer = [&] { order << QStringLiteral("pipe"); };
        hooks.stopPipeServers = [&] { order << QStringLiteral("stop pipes"); };
        hooks.stopHttpServer = [&] { order << QStringLiteral("stop http"); };
        hooks.trimRecordCache = [&](const QString& folder, qint64 limit) {
            order << QStringLiteral("trim %1 %2").arg(QFileInfo(folder).fileName()).arg(limit);
        };
        // The hooks must be set before InitInstance, which already calls the crash handler one.
        app.SetHooks(hooks);

        ASSERT_TRUE(app.InitInstance({}));
        // The new record's menu and bars are in place before the window's
        // first picture; the servers and the record file type wait for that
        // picture, which the event loop draws.
        EXPECT_EQ(app.GetMainFrame()->GetMenuId(), CMainFrame::IDR_RECORD);
        EXPECT_EQ(order, QStringList{"crash handler"});
        const QString desktopFile = dataHome() + QStringLiteral("/applications/velmora.desktop");
        EXPECT_FALSE(QFileInfo::exists(desktopFile));
        // Three entries are the crash handler, the HTTP server and the pipe. The desktop file is
        // awaited as well, since it too is made after InitInstance has returned.
        ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return order.size() == 3 && QFileInfo::exists(desktopFile); }));
        EXPECT_EQ(order, (QStringList{"crash handler", "http 8088 10000", "pipe"}));
        EXPECT_EQ(app.m_nWebServerResult, 1);
        EXPECT_TRUE(QFileInfo(appDataDir() + QStringLiteral("/Log")).isDir());
        EXPECT_TRUE(QFileInfo(appDataDir() + QStringLiteral("/AutoSave")).isDir());
        EXPECT_EQ(app.m_strRecCachePath, appDataDir() + QStringLiteral("/RecCache"));
        EXPECT_TRUE(QFileInfo(app.m_strRecCachePath).isDir());
        EXPECT_EQ(app.m_nSyncFlash, 15);
        EXPECT_EQ(app.m_nScreenScale, 120);
        EXPECT_EQ(app.m_bSettingsLoaded, 1);
        EXPECT_EQ(app.m_strMonitorBanner, QStringLiteral("Monitor. No data recording"));
        ASSERT_NE(app.GetMainWnd(), nullptr);
        EXPECT_EQ(app.GetMainWnd()->objectName(), QStringLiteral("TarvikVelmora6Main"));
        EXPECT_TRUE(app.GetMainWnd()->isVisible());

        const QString log = readFile(appDataDir() + QStringLiteral("/Log/vm.log"));
        EXPECT_TRUE(log.startsWith(QStringLiteral("\r\n\r\n"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral(" Program started Version "))) << log.toStdString();

        // Changed from the 120 read at the start, so that 130 in the settings afterwards can only
        // come from shut-down.
        app.m_nScreenScale = 130;
        app.m_OpenedDocs = QStringList{QStringLiteral("/r/b.tarvik_eeg"), QStringLiteral("/r/a.tarvik_eeg")};
        app.m_bReopenDocs = 1;
        EXPECT_EQ(app.ExitInstance(), 0);
        // Skips the three entries of the start. The servers are stopped before the record cache is
        // trimmed.
        EXPECT_EQ(order.mid(3), (QStringList{"stop pipes", "stop http", "trim RecCache 10000000000"}));
    }
    // Read again once the application object is destroyed, so the closing line must be the last
    // thing in the log, with nothing written after it.
    const QString log = readFile(appDataDir() + QStringLiteral("/Log/vm.log"));
    EXPECT_TRUE(log.endsWith(QStringLiteral(" ---- Program end ------\r\n"))) << log.toStdString();

    RegistryStore::Instance().Reload();
    EXPECT_EQ(GetProfileInt(kProductSection, QStringLiteral("Mashtab"), 0), 130);
    // The paths are stored in the order of the list, not sorted, and a newline follows each one,
    // the last included.
    EXPECT_EQ(GetProfileString(QStringLiteral("Main"), QStringLiteral("OpenedDocs")),
              QStringLiteral("/r/b.tarvik_eeg\n/r/a.tarvik_eeg\n"));
    EXPECT_EQ(GetProfileInt(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 0), 1);
    EXPECT_GT(GetProfileInt(QStringLiteral("MainFrame"), QStringLiteral("width"), 0), 0);
}

TEST(VmApp, NoFolderNoPathsBuiltOnIt)
{
    // A file where the data folder belongs.
    QDir().mkpath(dataHome());
    // An empty file under the folder's name keeps a directory from being made there. If the data
    // folder exists already, the open fails and the test stops at the assertion, so nothing may
    // have created it before.
    QFile blocker(appDataDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bool trimmed = false;
    {
        TestApp app;
        CVmApp::Hooks hooks;
        hooks.trimRecordCache = [&](const QString&, qint64) { trimmed = true; };
        app.SetHooks(hooks);
        ASSERT_TRUE(app.InitInstance({}));
        // The start succeeds without the folder, but the paths that would lie in it stay empty and
        // the log stays closed.
        EXPECT_TRUE(app.m_strRecCachePath.isEmpty());
        EXPECT_TRUE(app.m_strAutoSaveDir.isEmpty());
        EXPECT_FALSE(MainLog().IsOpen());
        EXPECT_FALSE(app.CheckFreeDiskSpace()) << "no cache folder: no room for a recording";
        app.ExitInstance();
    }
    EXPECT_FALSE(trimmed);
    // Appending "/RecCache" to an empty data folder would give a path in the root of the file
    // system, so the test looks for such leftovers there.
    for (const char* rooted : {"/RecCache", "/AutoSave", "/Log"})
        EXPECT_FALSE(QFileInfo::exists(QLatin1String(rooted))) << rooted;
}

// Without a runtime folder, and with the private folder for its sockets
// taken (a file there): the start goes on alone, the log says why there is
// no single-instance socket, and the user is told why other programs get
// no live data.
TEST(VmApp, SaysWhyItServesNoLiveData)
{
    vmtest::ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    const QString tmp = vmtest::MakeTempFolder();
    vmtest::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp));
    // The name ends in the user's id: for user 1000 it is "velmora-1000" in the temporary folder.
    // It has to match the name the application builds, or the file would block nothing.
    const QString folder = tmp + QStringLiteral("/velmora-") + QString::number(::getuid());
    vmtest::WriteFile(folder, "x");
    CScriptedPrompts prompts([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    // Scripted before the application starts, since a message box that is not expected counts as a
    // failure.
    prompts.ExpectMessageBox(QStringLiteral("No live data is served to other programs: ") + folder, IDOK);
    TestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    // The message may come from the event loop after InitInstance has returned, so events are
    // handled until it has been answered.
    EXPECT_TRUE(vmtest::PumpEventsUntil([&] { return prompts.AllAnswered(); }));
    const QString log = readFile(appDataDir() + QStringLiteral("/Log/vm.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("No single-instance socket: ") + folder));
    EXPECT_TRUE(log.contains(QStringLiteral("No live data is served to other programs: ") + folder));
    app.ExitInstance();
}

TEST(VmApp, IdleTellsTheActiveViewAndDropsFileCachesOverTheLimit)
{
    TestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    app.hints.clear(); // the driver's start-up
    auto* view = new ViewProbe;
    auto* frame = new CChildFrame(view);
    // The MDI area becomes the frame's owner here, so the test does not delete it.
    app.GetMdiArea()->addSubWindow(frame);
    frame->ActivateFrame();
    ASSERT_EQ(app.GetActiveEegView(), view);

    // Exactly at the limit nothing is dropped: the view gets its idle message, no hint goes out
    // and the count stays.
    app.m_nCachedSamples = CVmApp::kMaxCachedSamples;
    app.OnIdle(0);
    EXPECT_EQ(view->idles, 1);
    EXPECT_TRUE(app.hints.isEmpty());
    EXPECT_EQ(app.m_nCachedSamples.load(), CVmApp::kMaxCachedSamples);

    // One sample over the limit is enough: the views get hint 2 and the count goes back to 0.
    app.m_nCachedSamples = CVmApp::kMaxCachedSamples + 1;
    app.OnIdle(0);
    EXPECT_EQ(app.hints, QList<int>{2});
    EXPECT_EQ(app.m_nCachedSamples.load(), 0);
    app.ExitInstance();
}

TEST(VmApp, CommandsOfItsOwn)
{
    // InitInstance is not called here; these commands work on the bare application object.
    TestApp app;
    // Starting from 1 shows that the toggle does not restore the old value: 1 becomes 0, and 0
    // becomes 2. Both steps send hint 2 to the views.
    g_nSmoothLines.store(1);
    EXPECT_TRUE(app.OnCommand(ID_TOGGLE_DRAW_MODE));
    EXPECT_EQ(g_nSmoothLines.load(), 0);
    EXPECT_TRUE(app.OnCommand(ID_TOGGLE_DRAW_MODE));
    EXPECT_EQ(g_nSmoothLines.load(), 2);
    EXPECT_EQ(app.hints, (QList<int>{2, 2}));

    EXPECT_TRUE(app.OnCommand(ID_TOGGLE_VERTICAL_SYNC));
    EXPECT_EQ(app.m_bVerticalSynk, 1);
    // An id the application does not handle gives false, which tells the caller that the command
    // was not carried out.
    EXPECT_FALSE(app.OnCommand(ID_FILE_OPEN + 1000));

    app.hints.clear();
    // Passing the current values back must send no update, which spares the views needless work.
    app.SetSpectrumParams(app.m_nGridType, app.m_nEpochPow, app.m_nSpectrWindow, app.m_nSpectrNorm,
                          app.m_bMapsAbsVal);
    EXPECT_TRUE(app.hints.isEmpty()) << "nothing changed";
    // Several values change in one call, yet the views are told once, with hint 0. The same call
    // also brings the normalisation factor up to date.
    app.SetSpectrumParams(1, 9, 2, 2, 1);
    EXPECT_EQ(app.hints, QList<int>{0});
    EXPECT_DOUBLE_EQ(app.m_fSpectrNormFactor, 2.0);
}

TEST(VmApp, ClockAndDriver)
{
    TestApp app;
    EXPECT_EQ(app.GetDriver(), nullptr);
    EXPECT_FALSE(app.IsDeviceReady());
    EXPECT_FALSE(app.QueryDriverFlag());
    const COleDateTime before = COleDateTime::GetCurrentTime();
    const COleDateTime now = app.GetTime();
    EXPECT_GE(DATE(now), DATE(before));

    CVmDrv* driver = CDrvNull::Create(nullptr);
    ASSERT_NE(driver, nullptr);
    // The test's own reference keeps the driver alive after SetDriver(nullptr), so its count can
    // still be read. That count must then be 1, the reference given up by the Release below.
    driver->AddRef();
    app.SetDriver(driver);
    EXPECT_EQ(app.GetDriver(), driver);
    EXPECT_TRUE(app.QueryDriverFlag()) << "the null driver stands in for a missing device";
    app.SetDriver(nullptr);
    EXPECT_EQ(driver->GetRefCount(), 1) << "the application let go of its reference";
    driver->Release();

    // A memory image goes nowhere without a ready driver, and nothing is shown.
    app.OpenDocumentFile(QStringLiteral("/r/Vm12.rom"));
}

TEST(VmApp, FreeSpaceAgainstTheReserve)
{
    TestApp app;
    // Set by hand, because InitInstance, which would fill in the path, is not called.
    app.m_strRecCachePath = vmtest::MakeTempFolder();
    app.m_nReservedDiskSpace = 100;
    // The reserve is in units of 1048576 bytes, so 100 means 104857600 bytes, and the free space
    // must be greater than that, not equal. The ull suffix keeps the product in 64 bits.
    EXPECT_EQ(app.CheckFreeDiskSpace(), GetDiskFree(app.m_strRecCachePath) > 100ull * 1048576);
    app.m_nReservedDiskSpace = 4000000; // far more than any test disk holds
    EXPECT_FALSE(app.CheckFreeDiskSpace());
    EXPECT_FALSE(app.CheckFreeDiskSpace(QStringLiteral("/nonexistent/folder")));
}

// F1 opens, in the browser, the page on the active window in the program's
// language: the record window's while one is active, else the main
// window's. A missing page or a failed start of the browser is said.
TEST(VmApp, HelpOnTheActiveWindowInTheBrowser)
{
    CScriptedPrompts prompts([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    QList<QUrl> opened;
    bool browser = true;
    TestApp app;
    CVmApp::Hooks hooks;
    // The address is noted even when the hook reports failure, and browser is read at each call,
    // so changing the variable later changes the outcome.
    hooks.openUrl = [&](const QUrl& url) {
        opened << url;
        return browser;
    };
    app.SetHooks(hooks);
    WriteProfileInt(QStringLiteral("Main"), QStringLiteral("DoReopenDocs"), 0); // a new record's window
    ASSERT_TRUE(app.InitInstance({}));
    const QString help = QStringLiteral(VM_BUILD_HELP_DIR);
    // Set after InitInstance, so that the start cannot replace the path to the built help pages.
    app.m_strHelpPath = help;
    QWidget* main = app.GetMainWnd();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    ASSERT_NE(app.GetActiveEegView(), nullptr);
    QTest::keyClick(main, Qt::Key_F1);
    // With the record windows closed no view is active, so the next F1 must choose the main
    // window's page.
    for (QMdiSubWindow* window : app.GetMdiArea()->subWindowList())
        window->close();
    QTest::keyClick(main, Qt::Key_F1);
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    EXPECT_TRUE(app.OnCommand(ID_HELP));
    // HELP_FINDER opens the index of the current language, whatever window is active, while
    // ID_HELP picks a page by the active window.
    app.WinHelp(0, CVmApp::HELP_FINDER);
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    app.WinHelp(0, CVmApp::HELP_FINDER);
    app.WinHelp(5, 2); // other commands do nothing
    const QStringList pages{"en/record-window.html", "en/main-window.html", "ru/main-window.html", "ru/index.html",
                            "en/index.html"};
    // An assertion, since the loop below indexes both lists together. The five pages are in the
    // order of the five calls that open one; WinHelp(5, 2) adds none.
    ASSERT_EQ(opened.size(), pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i)
        EXPECT_EQ(opened[i], QUrl::fromLocalFile(help + u'/' + pages[i]));
    EXPECT_TRUE(readFile(appDataDir() + QStringLiteral("/Log/vm.log")).contains(opened[0].toString()))
        << "the log names what was opened";

    browser = false;
    prompts.ExpectMessageBox(QStringLiteral("no web browser"), IDOK);
    // The command counts as handled even though the browser did not start; the user learns of it
    // from the message box.
    EXPECT_TRUE(app.OnCommand(ID_HELP));
    app.m_strHelpPath = vmtest::MakeTempFolder(QStringLiteral("nohelp"));
    prompts.ExpectMessageBox(QStringLiteral("is missing"), IDOK);
    EXPECT_TRUE(app.OnCommand(ID_HELP));
    EXPECT_TRUE(prompts.AllAnswered());
    // Only the failed browser start adds an address, which makes 5 + 1 = 6. The missing page is
    // reported without calling the hook.
    EXPECT_EQ(opened.size(), pages.size() + 1);
    app.ExitInstance();
}
