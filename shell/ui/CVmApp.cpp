#include "shell/ui/CVmApp.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/ui/CChannelsConfigDlg.h"
#include "acquisition/ui/CEegPropertiesDlg.h"
#include "acquisition/ui/CHid4ConfigDlg.h"
#include "acquisition/ui/CImpedanceDlg.h"
#include "acquisition/ui/COverscaleDlg.h"
#include "core/AppPaths.h"
#include "core/drawing/CDibDC.h"
#include "core/ui/OpenUrl.h"
#include "display/CDrawPool.h"
#include "core/FileUtils.h"
#include "core/drawing/SmoothLines.h"
#include "core/keys/ShortcutTables.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CIdleHook.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/strings/StringIds.h"
#include "core/strings/StringTable.h"
#include "core/ui/AfterFirstPicture.h"
#include "core/ui/CKeyPreTranslator.h"
#include "core/ui/CommandActions.h"
#include "core/ui/LogFontQt.h"
#include "core/ui/WindowPlacement.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextParse.h"
#include "capture/WM_Profile.h"
#include "display/ui/CVmView.h"
#include "model/CChunkPtrArr.h"
#include "model/CEventPtrArr.h"
#include "model/CVideoSegmentArray.h"
#include "model/ui/CMontageDialogs.h"
#include "playback/MediaProfileDump.h"
#include "platform/CException.h"
#include "print/ui/PrinterSetupQt.h"
#include "print/ui/QtPrinterCatalog.h"
#include "storage/CFileRangeStream.h"
#include "storage/CVmDoc.h"
#include "storage/FileStructureWindow.h"
#include "storage/JournalRecovery.h"
#include "storage/StorageStrings.h"
#include "shell/AppFolders.h"
#include "shell/CExitWait.h"
#include "shell/CPowerSaving.h"
#include "shell/CQuitSignals.h"
#include "shell/CSingleInstance.h"
#include "shell/FileTypes.h"
#include "shell/ShellStrings.h"
#include "model/AppServices.h"
#include "shell/ui/CAboutDlg.h"
#include "shell/ShellCommandIds.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CExitWaitWnd.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CSplashWnd.h"
#include "shell/ui/CVmDocTemplate.h"
#include "platform/DurableQueue.h"
#include "platform/HidDeviceList.h"
#include "shell/DriverFactory.h"
#include "shell/HelpPages.h"
#include "shell/Pictures.h"
#include "shell/ProgramFiles.h"
#include "shell/QtTranslations.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QScreen>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <clocale>
#include <exception>
#include <new>
#include <utility>

namespace {

// Time stamps of the main log's start and end lines.
const QString kLogTimeFormat = QStringLiteral("%d.%m.%Y %H:%M:%S");

const QString kMain = QStringLiteral("Main");
const QString kMainFrame = QStringLiteral("MainFrame");
const QString kHttpServer = QStringLiteral("HTTP_Server");

constexpr int kHttpStartWaitMs = 10000;
constexpr qint64 kRecCacheUnit = 1000000000;
constexpr int kMinRecCacheSize = 10;

QByteArray logTime(const COleDateTime& t)
{
    return t.Format(kLogTimeFormat).toUtf8();
}

void logProgramEnd()
{
    MainLog().Printf("%s ---- Program end ------\n", logTime(COleDateTime::GetCurrentTime()).constData());
}

// A process being traced starts without the splash, which would sit on top
// of the debugger.
bool debuggerAttached()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed() != "0";
    return false;
}

// The wait cursor for a scope.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

CVmApp::CVmApp()
    : m_DriverSelection(m_driver, *this, m_PhoticProgram), m_Photic(*this, m_Recorder, m_PhoticProgram, *this),
      m_pHidDevices(std::make_unique<SysfsHidDeviceList>()), m_pDriverFactory(std::make_unique<DriverFactory>()),
      m_WebServer([this] { return AcquireDriver(); })
{
    Q_ASSERT(!s_instance);
    s_instance = this;
    SetAppServices(this);
    SetViewServices(this);
    SetPrintServices(this);
    m_SoundStim.SetHost(this);
    // Stored, sent and parsed numbers never take the user's decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    On(ID_APP_ABOUT, [this] { OnAppAbout(); });
    On(ID_TOGGLE_DRAW_MODE, [this] { OnToggleDrawMode(); });
    On(ID_TOGGLE_VERTICAL_SYNC, [this] { OnToggleVerticalSynk(); });
    On(ID_FILE_NEW, [this] { OnNewRecord(); });
    On(ID_FILE_NEW_RECORD, [this] { OnNewRecord(); });
    On(ID_FILE_OPEN, [this] { OnFileOpen(); });
    On(ID_FILE_CLOSE, [this] { OnFileClose(); });
    OnUpdate(ID_FILE_CLOSE, [this](CCmdUI& ui) { ui.Enable(GetActiveEegView() != nullptr); });
    On(ID_HELP, [this] { OnHelp(); });
    On(ID_FILE_PRINT_SETUP, [this] { RunPrintSetup(m_PrinterSetup, QtPrinterCatalog(), GetMainWnd()); });
    for (UINT id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_LAST; ++id) {
        const int index = int(id - ID_FILE_MRU_FILE1);
        On(id, [this, index] { OnOpenRecentFile(index); });
        OnUpdate(id, [this, index](CCmdUI& ui) { ui.Enable(index < m_RecentFiles.Files().size()); });
    }
    for (UINT id : {ID_APP_ABOUT, ID_FILE_NEW, ID_FILE_NEW_RECORD, ID_FILE_OPEN, ID_HELP, ID_FILE_PRINT_SETUP})
        OnUpdate(id, [](CCmdUI& ui) { ui.Enable(); });
    RegisterDeviceCommands();
    RegisterStimulatorWindow();
    RegisterStorageWindows();
    RegisterServers();
    m_DriverSelection.SetDevices(m_pHidDevices.get(), m_pDriverFactory.get(), &m_DriverHost);
    m_DriverSelection.SetPatientButtonWatcher([this](const QString& path) { RestartPatientButton(path); });
    m_DriverSelection.SetUsbContext(&m_UsbContext);
    m_pDriverFactory->SetUsbContext(&m_UsbContext);
}

CVmApp::~CVmApp()
{
    StopStartupWork();
    DestroyMainFrame();
    SetFileStructureWindowFactory({});
    m_EventTemplates.clear();
    SetDriver(nullptr);
    // Written by the exit already, when there was one: its log is closed.
    if (m_bStarted && !m_bHandedOver)
        logProgramEnd();
    // What start-up pointed at this run's folders goes with it, so that an
    // application made later in the process (a test) finds its own.
    if (m_bStarted) {
        CLogFile::CloseRegistered();
        AppPaths::ResetAppDataFolder();
    }
    m_pSingleInstance.reset();
    m_pPowerSaving.reset();
    m_pIdle.reset();
    m_pQuitSignals.reset();
    m_pQtTranslator.reset();
    if (GetAppServices() == this)
        SetAppServices(nullptr);
    if (GetViewServices() == this)
        SetViewServices(nullptr);
    if (GetPrintServices() == this)
        SetPrintServices(nullptr);
    s_instance = nullptr;
}

CVmApp* CVmApp::Instance()
{
    return s_instance;
}

int CVmApp::Run(const QStringList& arguments)
{
    if (!InitInstance(arguments)) {
        const bool handedOver = m_bHandedOver;
        ExitInstance();
        return handedOver ? 0 : 1;
    }
    // A quit signal taken while start-up showed a message was answered by
    // that message's own loop: the main loop would never hear of it.
    if (!m_bQuitWithoutQuestions)
        QApplication::exec();
    return ExitInstance();
}

bool CVmApp::InitInstance(const QStringList& arguments)
{
    m_bStarted = true;
    m_pContext = std::make_unique<QObject>();
    m_pQuitSignals = std::make_unique<CQuitSignals>();
    QObject::connect(m_pQuitSignals.get(), &CQuitSignals::quitRequested, m_pContext.get(),
                     [this](int signal) { QuitWithoutQuestions(signal); });
    UpdateScreenLogPixels();
    // Every key passes the program's pre-translation, which also keeps the
    // state of the held keys.
    CKeyPreTranslator::Instance();

    // The settings store loads on first use; the main log before the folders,
    // as it makes its own.
    RegistryStore& store = RegistryStore::Instance();
    // An application before this one in the process (a test) may have let
    // the file go as it ended.
    store.ResumeSaving();
    MainLog().Open(QStringLiteral("vm"));
    MainLog().SetEnabled(true);

    const QString appDataDir = AppFolders::CreateAppDataFolder();
    m_strRecCachePath = AppFolders::ResolveRecordCacheFolder(appDataDir);
    // The handler before the line that says the program is up, so that a
    // fault from then on is reported.
    if (m_hooks.installCrashHandler)
        m_hooks.installCrashHandler();
    const auto logStart = [this] {
        MainLog().Printf("\n\n%s Program started %s\n", logTime(GetTime()).constData(),
                         GetVersionString().toUtf8().constData());
    };
    logStart();
    ApplyLanguageSwitch(arguments);
    m_pQtTranslator = InstallQtTranslations(CurrentUILanguage());
    if (CurrentUILanguage() == UILanguage::Russian && !m_pQtTranslator)
        MainLog().Printf("Qt's Russian texts are not installed in %s: its dialogs speak English\n",
                         qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    m_CmdInfo.Parse(arguments);

    m_pSingleInstance = std::make_unique<CSingleInstance>();
    const CSingleInstance::Result claim = m_pSingleInstance->Claim(m_CmdInfo.m_Files);
    // A program that was ending held the main log until it let its name go.
    if (claim != CSingleInstance::HandedOver && !MainLog().IsOpen() && MainLog().Open(QStringLiteral("vm")))
        logStart();
    if (const QString report = m_pSingleInstance->GetReport(); !report.isEmpty())
        MainLog().Printf("%s\n", qPrintable(report));
    switch (claim) {
    case CSingleInstance::HandedOver:
        m_bHandedOver = true;
        return false;
    case CSingleInstance::Alone:
        break;
    case CSingleInstance::First:
        // Handed on from the event loop, never inside another's handling,
        // and run at once: the start was told it was taken.
        QObject::connect(m_pSingleInstance.get(), &CSingleInstance::activateRequested, m_pContext.get(),
                         [this] { OnActivateRequested(); });
        QObject::connect(m_pSingleInstance.get(), &CSingleInstance::openRequested, m_pContext.get(),
                         [this](const QString& path) { OnForwardedFile(path); });
        QObject::connect(m_pSingleInstance.get(), &CSingleInstance::startRefused, m_pContext.get(), [] {
            MainLog().Printf("A start came while the program ends: it runs on its own once the name is let go\n");
        });
        break;
    }
    if (store.WasDamaged()) {
        MainLog().Printf("%s\n", qPrintable(store.DamageReport()));
        AfxMessageBox(store.DamageReport(), MB_ICONWARNING);
    }
    // A program that was ending may have saved its settings after this
    // start read them: this one goes on from what it left.
    if (store.ReloadIfReplaced())
        MainLog().Printf("Settings read again: a program that was ending saved them meanwhile\n");
    CLogFile::OpenRegistered();

    // The media libraries open when a video is first written or read.
    m_strHelpPath = ProgramFiles::HelpFolder(QCoreApplication::applicationDirPath());
    if (m_strHelpPath.isEmpty())
        MainLog().Printf("No help pages beside the program or in its prefix\n");
    m_RecentFiles.ReadList();
    // The default templates take the EEG view's keys of their commands.
    LoadSettings(appDataDir, [](UINT command) { return g_ViewShortcuts.GetKeyText(command); });
    m_PrinterSetup.LoadPrinterSettings(QtPrinterCatalog());
    m_SoundStim.LoadSettings();
    m_Calibrator.Load();
    CreateFonts();
    m_strMonitorBanner = LoadStr(IDS_MONITOR_BANNER);
    ShowSplashIfWanted();

    if (!CreateMainFrame())
        return false;
    // Records open with their child frames and views.
    m_pDocTemplate = std::make_unique<CVmDocTemplate>(GetMdiArea());
    RefreshHostControllers();
    // The driver follows the main frame, which hosts its messages; making
    // it reads the photic settings too.
    CreateDriver();
    // The journals of the cache folder and of those given up while a record
    // was open in them; the new files of saves that a run left unfinished.
    const QStringList journals = AppFolders::FindJournalsOfCacheFolders(m_strRecCachePath);
    CVmDoc::RemoveUnfinishedSaves();
    // A saved record a journal rebuilds, with the changes made since its
    // last save, opens from the journal alone.
    QStringList rebuilt;
    for (const QString& journal : journals) {
        const QString record = JournalRecordPath(journal);
        if (!record.isEmpty())
            rebuilt << QFileInfo(record).absoluteFilePath();
    }
    QStringList leftToJournals;

    if (m_CmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
        // A named file that does not open ends the start once the user
        // has read why.
        for (const QString& path : m_CmdInfo.m_Files) {
            if (rebuilt.contains(QFileInfo(path).absoluteFilePath())) {
                leftToJournals << path;
                continue;
            }
            if (!OpenDocumentFile(path))
                return false;
        }
    } else {
        m_bReopenDocs = GetProfileInt(kMain, QStringLiteral("DoReopenDocs"), 0);
        if (m_bReopenDocs)
            leftToJournals = ReopenDocuments(rebuilt);
        else
            OnNewRecord();
    }
    m_bSettingsLoaded = 1;

    QRect placement(0, 0, 800, 600);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        placement = screen->availableGeometry();
        placement.setWidth(placement.width() * 5 / 6);
    }
    // The bars, the menu and the panes as the open records want them, so
    // that the first picture is not laid out and drawn a second time: the
    // views posted their activation, which chooses the toolbar, so it is
    // taken now.
    QCoreApplication::sendPostedEvents(m_pMainWnd.get(), AppMessageEvent::EventType());
    m_pMainWnd->UpdateStatusBar();
    RestoreWindowPlacement(m_pMainWnd.get(), kMainFrame, true, &placement);
    // The records draw on the shared surface, as large as their pane: its
    // memory is touched on a thread of its own while the window shows, so
    // that the first picture does not wait for it where a new page is dear.
    try {
        if (!m_pSharedSurface || !m_pSharedSurface->HasPixels())
            m_sharedSurfaceRoom = std::async(std::launch::async, [size = m_pMainWnd->size()] {
                return CDibDC::PreparePixels(size.width() + 4, size.height());
            });
    } catch (const std::system_error&) {
        // No thread to spare: the surface makes its room when first drawn.
    }
    RecoverJournals(journals);
    // Those whose journal did not bring them back open from their files.
    for (const QString& path : leftToJournals) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        const std::vector<CVmDoc*> docs = m_pDocTemplate->GetDocuments();
        if (std::none_of(docs.begin(), docs.end(), [&](const CVmDoc* doc) {
                return QFileInfo(doc->GetPathName()).absoluteFilePath() == absolute;
            }))
            OpenDocumentFile(path);
    }

    m_nSyncFlash = GetProfileInt(QStringLiteral("VideoCapture"), QStringLiteral("SyncFlash"), 0);
    CLogFile::LoadEnableFlags();
    // What the window's first picture does not need comes after it.
    m_pAfterFirstPicture = std::make_unique<QObject>();
    RunAfterFirstPicture(m_pMainWnd.get(), m_pAfterFirstPicture.get(), [this] { OnFirstPictureShown(); });

    m_pPowerSaving = std::make_unique<CPowerSaving>(std::make_unique<CScreenSaverInhibitor>(LoadStr(IDS_APP_TITLE)));
    m_pIdle = std::make_unique<CIdleHook>();
    m_pIdle->Add([this](int count) { return OnIdle(count); });
    return true;
}

void CVmApp::OnFirstPictureShown()
{
    // First, before the user or a server can record into them: a record's
    // durable steps follow on the same queue. Not on the first picture's
    // path, nor on this thread, where each sync would hold the window for a
    // flush of the disk's cache. What a start rebuilt in them before was
    // there already.
    AppFolders::SyncProgramFolders({m_strRecCachePath, m_strAutoSaveDir, m_strEegDir}, *GetDurableQueue());
    // The floating lists, and those the last run left up show again.
    if (m_pMainWnd)
        m_pMainWnd->CreateToolWindows();
    if (m_CmdInfo.m_nShellCommand == CCommandLineInfo::FileNew)
        RegisterFileTypes();
    if (GetProfileInt(kHttpServer, QStringLiteral("Run"), 0) && m_hooks.startHttpServer)
        m_nWebServerResult =
            m_hooks.startHttpServer(GetProfileInt(kHttpServer, QStringLiteral("Port"), 88), kHttpStartWaitMs);
    if (m_hooks.startPipeServer)
        m_hooks.startPipeServer();
}

void CVmApp::StopStartupWork()
{
    // An end before the first picture starts nothing more, and what started
    // ends before the window goes.
    m_pAfterFirstPicture.reset();
    if (m_FileTypes.joinable())
        m_FileTypes.join();
}

int CVmApp::ExitInstance()
{
    // A start that handed over owns nothing: the running instance's cache,
    // settings and servers are not ours to touch.
    if (m_bHandedOver || !m_bStarted)
        return 0;
    // A start from now on becomes a program of its own.
    if (m_pSingleInstance)
        m_pSingleInstance->Refuse();
    StopStartupWork();
    EndSavesAtQuit();
    // The stimulus ends while its end can still reach the main window.
    m_SoundStim.Stop();
    DestroyMainFrame();
    if (m_hooks.stopPipeServers)
        m_hooks.stopPipeServers();
    if (m_hooks.stopHttpServer)
        m_hooks.stopHttpServer();
    if (m_bSettingsLoaded == 1) {
        SaveSettings();
        m_PhoticProgram.SaveSettings(true);
        m_PrinterSetup.SavePrinterSettings();
        m_SoundStim.SaveSettings();
        m_Calibrator.Save();
        QString opened;
        for (const QString& path : m_OpenedDocs)
            opened += path + u'\n';
        WriteProfileString(kMain, QStringLiteral("OpenedDocs"), opened);
        WriteProfileInt(kMain, QStringLiteral("DoReopenDocs"), m_bReopenDocs);
        m_RecentFiles.WriteList();
    }
    m_pIdle.reset();
    m_pPowerSaving.reset();
    // The devices go with the windows, free for a start that comes while
    // this one waits for the disk.
    SetDriver(nullptr);
    m_PatientButton.Stop();
    // What the records and journals still make durable comes first: the
    // trim reads the journals kept for the next start, closed by then. The
    // settings are saved meanwhile; a wait that shows lets a start run.
    std::unique_ptr<CExitWaitWnd> window;
    CExitWait wait(GetDurableQueue(), [] { RegistryStore::Instance().Flush(); });
    const bool letGo = wait.Run({[this] {
                  const DurableQueue::Progress progress = GetDurableQueue()->GetProgress();
                  MainLog().Printf("%s %llu steps that make the records durable are still to run: a start from now "
                                   "on runs on its own\n",
                                   logTime(GetTime()).constData(),
                                   static_cast<unsigned long long>(progress.posted - progress.run));
                  // Saved already; from now on the file is the next program's.
                  RegistryStore::Instance().StopSaving();
                  LetGoForNextStart();
              },
              [&window](const CExitWait::Progress& progress) {
                  if (!window)
                      window = std::make_unique<CExitWaitWnd>();
                  window->SetProgress(progress);
              }});
    window.reset();
    // Without a cache folder there is nothing to trim, and no path to build.
    if (const QString cache = GetRecCachePath(); !cache.isEmpty() && m_hooks.trimRecordCache) {
        const int size = std::max(GetProfileInt(kMain, QStringLiteral("RecCacheSize"), kMinRecCacheSize),
                                  kMinRecCacheSize);
        m_hooks.trimRecordCache(cache, size * kRecCacheUnit);
    }
    if (!letGo) {
        RegistryStore::Instance().Flush();
        LetGoForNextStart();
    }
    return 0;
}

void CVmApp::HoldStarts(bool hold)
{
    if (!m_pSingleInstance)
        return;
    if (hold)
        m_pSingleInstance->Hold();
    else
        m_pSingleInstance->Release();
}

void CVmApp::LetGoForNextStart()
{
    // The log before the name: a start that waited for the name opens it.
    logProgramEnd();
    CLogFile::CloseRegistered();
    if (m_pSingleInstance)
        m_pSingleInstance->LetGo();
}

bool CVmApp::OnIdle(int)
{
    if (!m_strPendingRecCachePath.isEmpty() && !m_Recorder.IsRecording()) {
        m_strRecCachePath = std::exchange(m_strPendingRecCachePath, QString());
        MainLog().Printf("Record cache folder now %s\n", qPrintable(m_strRecCachePath));
    }
    bool more = false;
    QWidget* active = GetActiveEegView();
    if (active)
        more = sendAppMessage(active, WM_VIEW_IDLE) != 0;
    // A live view behind another window must notice a lost device as well.
    if (m_pDocTemplate) {
        for (CVmDoc* doc : m_pDocTemplate->GetDocuments()) {
            for (CDocumentView* each : doc->GetViews()) {
                auto* view = dynamic_cast<CVmView*>(each);
                if (view && view != active && view->GetDisplay().IsLive())
                    sendAppMessage(view, WM_VIEW_IDLE);
            }
        }
    }
    if (m_nCachedSamples > kMaxCachedSamples) {
        UpdateAllDocViews(nullptr, HINT_DROP_FILE_CACHES);
        m_nCachedSamples = 0;
    }
    return more;
}

QString CVmApp::GetRecCachePath() const
{
    return m_strPendingRecCachePath.isEmpty() || m_Recorder.IsRecording() ? m_strRecCachePath
                                                                           : m_strPendingRecCachePath;
}

void CVmApp::ChangeRecCachePath(const QString& folder)
{
    const QString path = QDir::cleanPath(folder);
    WriteProfileString(kMain, QStringLiteral("RecCachePath"), path);
    if (!m_strRecCachePath.isEmpty() && path != QDir::cleanPath(m_strRecCachePath))
        AppFolders::RememberFormerRecordCacheFolder(m_strRecCachePath);
    if (m_Recorder.IsRecording()) {
        m_strPendingRecCachePath = path == QDir::cleanPath(m_strRecCachePath) ? QString() : path;
        if (!m_strPendingRecCachePath.isEmpty())
            MainLog().Printf("Record cache folder %s once the recorder stops\n", qPrintable(path));
    } else {
        m_strRecCachePath = path;
        m_strPendingRecCachePath.clear();
    }
    // A crash from now on must find both folders in the settings.
    RegistryStore::Instance().Flush();
}

void CVmApp::DumpVideoStream(const QString& path, ULONGLONG offset, ULONGLONG size, CXmlNode* node) const
{
    CFileRangeStream stream;
    if (stream.Open(path, offset, size) == 0)
        DumpWMProfile(stream, node);
}

CPoint CVmApp::GetElectrodePlace(const QString& name) const
{
    return CAppSettings::GetElectrodePlace(name);
}

bool CVmApp::IsMasterMode() const
{
    return CAppSettings::IsMasterMode();
}

void CVmApp::UpdateAllDocViews(QObject* sender, int hint)
{
    if (m_pDocTemplate)
        m_pDocTemplate->UpdateAllViews(sender, hint);
}

COLORREF CVmApp::GetViewColor(ViewColor color, int traceIndex) const
{
    return CAppSettings::GetViewColor(color, traceIndex);
}

QFont CVmApp::GetViewFont(ViewFont font) const
{
    switch (font) {
    case ViewFont::Small:
        return m_fontSmall;
    case ViewFont::Banner:
        return m_fontBanner;
    case ViewFont::Traces:
        break;
    }
    return m_fontTraces;
}

CDrawPool* CVmApp::GetDrawPool()
{
    if (!m_pDrawPool)
        m_pDrawPool = std::make_unique<CDrawPool>(CDrawPool::DefaultWorkerCount());
    return m_pDrawPool.get();
}

CDibDC& CVmApp::GetSharedSurface()
{
    if (!m_pSharedSurface)
        m_pSharedSurface = std::make_unique<CDibDC>();
    if (m_sharedSurfaceRoom.valid() && !m_pSharedSurface->HasPixels()) {
        // Without the room the surface makes its own.
        try {
            m_pSharedSurface->AdoptPixels(m_sharedSurfaceRoom.get());
        } catch (const std::bad_alloc&) {
        }
    }
    return *m_pSharedSurface;
}

CVmDrv* CVmApp::GetDriver() const
{
    return m_driver.Get();
}

void CVmApp::SetDriver(CVmDrv* driver)
{
    m_driver.Set(driver);
}

bool CVmApp::IsDeviceReady() const
{
    return m_driver.IsDeviceReady();
}

bool CVmApp::QueryDriverFlag() const
{
    return m_driver.QueryDriverFlag();
}

COleDateTime CVmApp::GetTime() const
{
    return m_driver.GetTime();
}

void CVmApp::SetHidDeviceList(std::unique_ptr<HidDeviceList> devices)
{
    m_pHidDevices = std::move(devices);
    m_DriverSelection.SetDevices(m_pHidDevices.get(), m_pDriverFactory.get(), &m_DriverHost);
}

void CVmApp::SetUsbSystem(const UsbSystem& usb)
{
    m_usb = usb;
    SetHidDeviceList(std::make_unique<SysfsHidDeviceList>(usb.m_strSysfsRoot, usb.m_strDeviceFolder, usb.m_pOpener));
    m_PatientButton.SetOpener(*usb.m_pOpener);
    m_UsbContext.SetOpener(*usb.m_pOpener);
}

void CVmApp::RestartPatientButton(const QString& path)
{
    // A scan for another device leaves a running watch alone: opening the
    // button again would flush a press that came meanwhile.
    if (!path.isEmpty() && path == m_PatientButton.GetPath() && m_PatientButton.IsRunning())
        return;
    if (path != m_PatientButton.GetPath()) {
        if (path.isEmpty())
            MainLog().Printf("The patient button is gone\n");
        else
            MainLog().Printf("The patient button is at %s\n", qPrintable(path));
    }
    m_PatientButton.Start(path, &m_DriverHost);
}

void CVmApp::SetDriverFactory(std::unique_ptr<DriverFactory> factory)
{
    m_pDriverFactory = std::move(factory);
    if (m_pDriverFactory)
        m_pDriverFactory->SetUsbContext(&m_UsbContext);
    m_DriverSelection.SetDevices(m_pHidDevices.get(), m_pDriverFactory.get(), &m_DriverHost);
}

void CVmApp::CreateDriver()
{
    m_DriverSelection.CreateDriver();
}

void CVmApp::SelectUsbDriver()
{
    // A controller may come or go with a device (a dock, a card).
    RefreshHostControllers();
    m_DriverSelection.SelectUsbDriver();
    // The stimulator window tells anew whether there is a photic stimulator.
    RefreshStimulatorCheck();
}

void CVmApp::RefreshHostControllers()
{
    EnumUsbHostControllers(m_HostControllers, m_usb.m_strSysfsRoot);
    m_UsbContext.SetHostControllers(m_HostControllers);
}

void CVmApp::SetSound(bool on)
{
    if (m_SoundStim.IsPlaying())
        m_SoundStim.Stop();
    else if (on)
        m_SoundStim.Start();
}

bool CVmApp::PlaySoundFile(const QString& path)
{
    return m_hooks.playSound ? m_hooks.playSound(path) : m_SoundFile.Play(path);
}

bool CVmApp::IsCommandCurrent(UINT command, LPARAM tag) const
{
    return command != ID_EEG_SOUND || tag == 0 || m_SoundStim.IsCurrent(ULONGLONG(tag));
}

void CVmApp::AddStimulusEvent(CVmEvent& event)
{
    m_Recorder.AddEvent(&event);
}

void CVmApp::PostStimulusEnd(ULONGLONG stimulus)
{
    // The stimulus stops before the main window goes (ExitInstance).
    if (CMainFrame* frame = m_pMainWnd.get())
        postAppMessage(frame, WM_COMMAND, ID_EEG_SOUND, LPARAM(stimulus));
}

void CVmApp::ArmPhoticTimer(int ms)
{
    if (m_pMainWnd)
        m_pMainWnd->SetPhoticTimer(ms);
}

void CVmApp::RefreshStimulatorCheck()
{
    if (m_devices.refreshStimulatorCheck)
        m_devices.refreshStimulatorCheck();
}

void CVmApp::RegisterDeviceCommands()
{
    const auto ready = [this](CCmdUI& ui) { ui.Enable(IsDeviceReady()); };
    const auto driverHas = [this](DWORD query) {
        CVmDrv* driver = GetDriver();
        return driver && driver->Query(query) != 0;
    };
    On(ID_EEG_PHOTIC, [this] { OnPhotic(); });
    OnUpdate(ID_EEG_PHOTIC, [this, driverHas](CCmdUI& ui) {
        ui.Enable(IsDeviceReady() && driverHas(DRV_QUERY_PHOTIC));
        ui.SetCheck(IsPhoticOn() ? 1 : 0);
    });
    On(ID_EEG_SOUND, [this] { SetSound(!m_SoundStim.IsPlaying()); });
    OnUpdate(ID_EEG_SOUND, [this](CCmdUI& ui) {
        ui.Enable(IsDeviceReady());
        ui.SetCheck(m_SoundStim.IsPlaying() ? 1 : 0);
    });
    On(ID_EEG_IMPEDANCE, [this] { OnImpedance(); });
    OnUpdate(ID_EEG_IMPEDANCE, [this](CCmdUI& ui) {
        ui.Enable(IsDeviceReady() && m_devices.showImpedance);
        ui.SetCheck(m_devices.isImpedanceOpen && m_devices.isImpedanceOpen() ? 1 : 0);
    });
    On(ID_EEG_PROPERTIES, [this] { OnEegProperties(); });
    OnUpdate(ID_EEG_PROPERTIES, ready);
    On(ID_STIMULATOR_SETTINGS, [this] { OnStimulatorSettings(); });
    OnUpdate(ID_STIMULATOR_SETTINGS, [this](CCmdUI& ui) {
        ui.Enable(IsDeviceReady() && m_devices.openStimulator);
        ui.SetCheck(m_devices.isStimulatorOpen && m_devices.isStimulatorOpen() ? 1 : 0);
    });
    // The pages of the stimulator sheet, each while the device has what
    // the page sets.
    On(ID_PHOTIC_SETTINGS, [this, driverHas] {
        if (driverHas(DRV_QUERY_PHOTIC))
            OnStimulatorPage(0);
    });
    On(ID_SOUND_SETTINGS, [this] { OnStimulatorPage(1); });
    On(ID_CALIBRATOR_SETTINGS, [this, driverHas] {
        if (driverHas(DRV_QUERY_HAS_CALIBRATOR))
            OnStimulatorPage(2);
    });
    OnUpdate(ID_PHOTIC_SETTINGS, [this, driverHas](CCmdUI& ui) {
        ui.Enable(IsDeviceReady() && m_devices.openStimulator && driverHas(DRV_QUERY_PHOTIC));
    });
    OnUpdate(ID_SOUND_SETTINGS, [this](CCmdUI& ui) { ui.Enable(IsDeviceReady() && m_devices.openStimulator); });
    OnUpdate(ID_CALIBRATOR_SETTINGS, [this, driverHas](CCmdUI& ui) {
        ui.Enable(IsDeviceReady() && m_devices.openStimulator && driverHas(DRV_QUERY_HAS_CALIBRATOR));
    });
    On(ID_SERVICE_CONFIG, [this] { OnServiceConfig(); });
    On(ID_DUMP_FILTERS, [this] { OnDumpFilters(); });
    OnUpdate(ID_DUMP_FILTERS, [this](CCmdUI& ui) { ui.Enable(GetDriver() != nullptr); });
}

void CVmApp::OnPhotic()
{
    if (IsDeviceReady())
        SetPhotic(!IsPhoticOn());
}

void CVmApp::OnImpedance()
{
    if (m_devices.isImpedanceOpen && m_devices.isImpedanceOpen()) {
        if (m_devices.closeImpedance)
            m_devices.closeImpedance();
    } else if (IsDeviceReady() && m_devices.showImpedance) {
        m_devices.showImpedance();
    }
}

void CVmApp::OnEegProperties()
{
    if (m_devices.isImpedanceOpen && m_devices.isImpedanceOpen() && m_devices.closeImpedance)
        m_devices.closeImpedance();
    m_Recorder.EditDriverProperties();
}

void CVmApp::OnStimulatorSettings()
{
    const bool open = m_devices.isStimulatorOpen && m_devices.isStimulatorOpen();
    if (!open && IsDeviceReady() && m_devices.openStimulator)
        m_devices.openStimulator(-1);
    else if (open && m_devices.closeStimulator)
        m_devices.closeStimulator();
}

void CVmApp::OnStimulatorPage(int page)
{
    if (!IsDeviceReady())
        return;
    if (m_devices.isStimulatorOpen && m_devices.isStimulatorOpen()) {
        if (m_devices.showStimulatorPage)
            m_devices.showStimulatorPage(page);
    } else if (m_devices.openStimulator) {
        m_devices.openStimulator(page);
    }
}

void CVmApp::OnServiceConfig()
{
    if (CVmDrv* driver = GetDriver(); driver && IsMasterMode())
        driver->Query(DRV_QUERY_CONFIG_DIALOG);
}

void CVmApp::OnDumpFilters()
{
    if (CVmDrv* driver = GetDriver())
        driver->DumpDebug();
}

void CVmApp::OnNewRecord()
{
    if (m_pDocTemplate)
        m_pDocTemplate->OpenNewDocument();
}

void CVmApp::OnFileOpen()
{
    FileDialogRequest request;
    request.title = CommandShortName(ID_FILE_OPEN);
    request.folder = GetEegDir();
    request.filter = WithAllFilesFilter(FileDialogFilter(LoadStr(IDS_EEG_FILE_FILTER)));
    const QString path = UserPrompts().OpenFileName(GetMainWnd(), request);
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

void CVmApp::OnOpenRecentFile(int index)
{
    const QString path = m_RecentFiles.Files().value(index);
    if (!path.isEmpty() && !OpenDocumentFile(path))
        m_RecentFiles.Remove(index);
}

void CVmApp::OnFileClose()
{
    auto* view = qobject_cast<CVmView*>(GetActiveEegView());
    CVmDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || !m_pDocTemplate)
        return;
    // A recording stops before the record can be saved.
    for (CDocumentView* other : std::vector<CDocumentView*>(doc->GetViews())) {
        auto* window = dynamic_cast<CVmView*>(other);
        if (window && !window->QueryStopRecording())
            return;
    }
    if (!doc->SaveModified())
        return;
    // Saved or given up: its last window must not ask again.
    doc->SetModifiedFlag(false);
    m_pDocTemplate->CloseDocument(doc);
}

CVmDoc* CVmApp::NewDocument()
{
    const CVmView* view = m_pDocTemplate ? m_pDocTemplate->OpenNewDocument() : nullptr;
    return view ? view->GetDocument() : nullptr;
}

CVmDoc* CVmApp::NewDocumentFromChunks(const CChunkPtrArr& chunks, const CEventPtrArr& events,
                                      const CVideoSegmentArray& segments)
{
    const WaitCursor wait;
    const CVmView* view = m_pDocTemplate ? m_pDocTemplate->OpenNewDocument() : nullptr;
    CVmDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc)
        return nullptr;
    if (chunks.GetSize() > 0)
        doc->m_StartTime = chunks[0]->m_timeStart;
    for (qsizetype i = 0; i < chunks.GetSize(); ++i)
        doc->m_Chunks.Add(chunks[i]);
    doc->m_Events.Copy(events);
    for (qsizetype i = 0; i < segments.GetSize(); ++i) {
        CVideoSegment* segment = segments[i];
        segment->m_index = int(doc->m_Videos.Add(segment));
        // The sync file holds no frame times: they come from the video file.
        if (m_hooks.restoreAbsTiming)
            m_hooks.restoreAbsTiming(*segment);
    }
    doc->CheckAndRepair();
    doc->SetModifiedFlag(true);
    doc->UpdateAllViews(nullptr, HINT_RELOAD);
    return doc;
}

QStringList CVmApp::ReopenDocuments(const QStringList& rebuilt)
{
    QStringList paths;
    SplitLines(GetProfileString(kMain, QStringLiteral("OpenedDocs")), paths);
    // The window that was active comes last, and so on top.
    QStringList opened;
    QStringList left;
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        const QFileInfo file(*it);
        if (it->isEmpty() || !file.isFile()) {
            if (!it->isEmpty())
                MainLog().Printf("%s Not reopened: %s is missing\n", qPrintable(GetTime().FormatForUser()), qPrintable(*it));
            continue;
        }
        // Two windows of one record name it twice.
        if (opened.contains(file.canonicalFilePath()))
            continue;
        opened << file.canonicalFilePath();
        if (rebuilt.contains(file.absoluteFilePath()))
            left << *it;
        else
            OpenDocumentFile(*it);
    }
    return left;
}

void CVmApp::RecoverJournals(const QStringList& journals)
{
    if (journals.isEmpty() || !m_pDocTemplate)
        return;
    const WaitCursor wait;
    for (const QString& path : journals) {
        // A shutdown taken in a box of a rebuild leaves the others as they
        // are, for the next start.
        if (m_bQuitWithoutQuestions)
            break;
        const CVmView* view = m_pDocTemplate->OpenNewDocument();
        CVmDoc* doc = view ? view->GetDocument() : nullptr;
        if (!doc)
            continue;
        QByteArray failure;
        const JournalRecovery result = RebuildOrSetAside(*doc, path, &failure);
        if (result == JournalRecovery::restored) {
            MainLog().Printf("%s Record rebuilt from %s\n", qPrintable(GetTime().FormatForUser()), qPrintable(path));
            // A shutdown taken in a box of the rebuild came before the record
            // held its journal as changed, and did not keep it.
            if (m_bQuitWithoutQuestions)
                doc->DetachJournal();
            continue;
        }
        if (!failure.isEmpty())
            MainLog().Printf("%s Record not rebuilt from %s: %s\n", qPrintable(GetTime().FormatForUser()),
                             qPrintable(path), failure.constData());
        else if (result == JournalRecovery::inUse || result == JournalRecovery::gone)
            MainLog().Printf("%s Record not rebuilt from %s: %s\n", qPrintable(GetTime().FormatForUser()),
                             qPrintable(path),
                             result == JournalRecovery::gone ? "removed meanwhile" : "in use by another program");
        // An empty record closes with its journal; one set aside or held by
        // another window keeps it, as the document never took it.
        doc->SetModifiedFlag(false);
        m_pDocTemplate->CloseDocument(doc);
    }
}

bool CVmApp::IsControlKeyDown() const
{
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
}

void CVmApp::AllowPowerSaving(bool allow)
{
    if (m_pPowerSaving)
        m_pPowerSaving->AllowPowerSaving(allow);
}

bool CVmApp::OpenDocumentFile(const QString& path)
{
    QString extension;
    SplitPath(path, nullptr, nullptr, &extension);
    if (extension == QLatin1String("rom")) {
        CVmDrv* driver = GetDriver();
        if (driver && (driver->GetStatus() & 5))
            driver->LoadConfigFile(path);
        return true;
    }
    if (m_pDocTemplate && m_pDocTemplate->OpenDocumentFile(path))
        return true;
    MainLog().Printf("Cannot open %s\n", qPrintable(path));
    return false;
}

void CVmApp::WinHelp(DWORD data, UINT command)
{
    if (CurrentUILanguage() != UILanguage::Russian)
        data |= HelpPages::kEnglishBit;
    QString page;
    if (command == HELP_CONTEXT) {
        if (!HelpPages::HasTopic(data))
            MainLog().Printf("Help topic 0x%x has no page: the contents open\n", unsigned(data));
        page = HelpPages::TopicPage(data);
    } else if (command == HELP_FINDER) {
        page = HelpPages::ContentsPage((data & HelpPages::kEnglishBit) != 0);
    } else {
        return;
    }
    const QString path = m_strHelpPath.isEmpty() ? page : m_strHelpPath + u'/' + page;
    if (m_strHelpPath.isEmpty() || !QFileInfo(path).isFile()) {
        MainLog().Printf("Help page %s is missing\n", qPrintable(path));
        AfxMessageBox(FormatResString(IDS_HELP_MISSING, path), MB_ICONWARNING);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    MainLog().Printf("Help: %s\n", qPrintable(url.toString()));
    if (!(m_hooks.openUrl ? m_hooks.openUrl(url) : OpenUrl(url)))
        AfxMessageBox(FormatResString(IDS_HELP_NOT_SHOWN, path), MB_ICONWARNING);
}

void CVmApp::OnHelp()
{
    const UINT window = GetActiveEegView() ? CVmDocTemplate::kId : CMainFrame::IDR_MAINFRAME;
    WinHelp(HelpPages::kWindowTopicBase + window, HELP_CONTEXT);
}

QWidget* CVmApp::GetMainWnd() const
{
    return m_pMainWnd.get();
}

QMdiArea* CVmApp::GetMdiArea() const
{
    return m_pMainWnd ? m_pMainWnd->GetMdiArea() : nullptr;
}

QWidget* CVmApp::GetActiveEegView() const
{
    const QMdiArea* area = GetMdiArea();
    const auto* frame = area ? qobject_cast<const CChildFrame*>(area->activeSubWindow()) : nullptr;
    return frame ? frame->GetActiveView() : nullptr;
}

void CVmApp::OnAppAbout()
{
    CAboutDlg dialog(GetMainWnd());
    dialog.exec();
}

void CVmApp::OnToggleDrawMode()
{
    const int previous = g_nSmoothLines.load(std::memory_order_relaxed);
    const int next = previous == 0 ? 2 : 0;
    g_nSmoothLines.store(next, std::memory_order_relaxed);
    if (next != previous)
        UpdateAllDocViews(nullptr, HINT_DROP_FILE_CACHES);
}

void CVmApp::OnToggleVerticalSynk()
{
    m_bVerticalSynk = m_bVerticalSynk ? 0 : 1;
}

void CVmApp::SetScreenScale(int scale)
{
    if (scale == m_nScreenScale)
        return;
    const int old = m_nScreenScale;
    m_nScreenScale = scale;
    if (QMdiArea* area = GetMdiArea())
        for (CVmView* view : area->findChildren<CVmView*>())
            view->RescaleTime(old);
}

SpectralSettings CVmApp::GetSpectralSettings() const
{
    SpectralSettings s;
    s.epochPow = m_nEpochPow;
    s.maxHz = m_nSpectrMax;
    s.minHz = m_nSpectrMin;
    s.gridHz = m_nSpectrGrid;
    s.window = m_nSpectrWindow;
    s.norm = m_nSpectrNorm;
    s.gridType = m_nGridType;
    s.mapsAbsVal = m_bMapsAbsVal;
    s.screenScale = m_nScreenScale;
    s.bands = m_Bands;
    return s;
}

void CVmApp::SetSpectrumParams(int gridType, int epochPow, int window, int normPow, int absMaps)
{
    if (gridType == m_nGridType && epochPow == m_nEpochPow && window == m_nSpectrWindow
        && normPow == m_nSpectrNorm && absMaps == m_bMapsAbsVal)
        return;
    m_nGridType = gridType;
    m_nEpochPow = epochPow;
    m_nSpectrWindow = window;
    m_nSpectrNorm = normPow;
    m_bMapsAbsVal = absMaps;
    m_fSpectrNormFactor = NormalisationFactor(normPow);
    // Every view reloads, and its analysis window recomputes with it.
    UpdateAllDocViews(nullptr, HINT_RELOAD);
}

void CVmApp::SetMainFont(const LogFont& font, int points)
{
    m_lfTraces = font;
    m_fontTraces = toQFont(font);
    m_nFontPoints = points;
    UpdateAllDocViews(nullptr, HINT_RELOAD);
}

void CVmApp::QuitWithoutQuestions(int signal)
{
    if (m_bQuitWithoutQuestions) {
        MainLog().Printf("Signal %d: the program is closing down already\n", signal);
        return;
    }
    MainLog().Printf("Signal %d: closing down without questions\n", signal);
    m_bQuitWithoutQuestions = true;
    StopRecordings();
    if (m_pMainWnd)
        m_pMainWnd->close();
    KeepJournalsForNextStart();
    // Queued: a signal may come while start-up still runs, before the loop
    // that the exit ends.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { EndEventLoops(); }, Qt::QueuedConnection);
}

void CVmApp::EndEventLoops()
{
    // Not quit(): Qt hears a quit as a request that any window refusing to
    // close turns down, and a floating list only hides when asked to close,
    // as a question that is up may refuse. The exit ends every loop, a
    // question's too (it returns as cancelled), and later ones at once.
    // With no loop running there is nothing to end, and nothing may linger
    // to end loops that come after.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void CVmApp::StopRecordings()
{
    if (m_pDocTemplate) {
        for (CVmDoc* doc : m_pDocTemplate->GetDocuments())
            while (doc->IsRecording())
                doc->StopRecord();
    }
    // A record no document took up yet.
    while (m_Recorder.IsRecordOpen())
        m_Recorder.StopRecord();
}

void CVmApp::KeepJournalsForNextStart()
{
    if (!m_pDocTemplate)
        return;
    for (CVmDoc* doc : m_pDocTemplate->GetDocuments()) {
        // The save goes on (the signal came while it waited on the disk),
        // and decides at the exit.
        if (doc->IsSaving()) {
            m_SavingAtQuit.emplace_back(doc, doc->GetPathName());
            continue;
        }
        KeepJournal(*doc);
    }
}

void CVmApp::KeepJournal(CVmDoc& doc)
{
    if (!doc.IsModified())
        return;
    if (doc.GetJournalPath().isEmpty()) {
        MainLog().Printf("Unsaved changes of %s have no journal and are lost\n",
                         qPrintable(doc.GetPathName().isEmpty() ? doc.GetTitle() : doc.GetPathName()));
        return;
    }
    doc.DetachJournal();
    // The journal brings the record back, under its name too: opened
    // beside it as well, the file would be the journal's only to read.
    if (!doc.GetPathName().isEmpty())
        m_OpenedDocs.removeAll(doc.GetPathName());
}

void CVmApp::EndSavesAtQuit()
{
    for (const auto& [doc, name] : std::exchange(m_SavingAtQuit, {})) {
        if (!doc)
            continue;
        if (doc->IsModified()) {
            KeepJournal(*doc);
            continue;
        }
        if (const qsizetype opened = m_OpenedDocs.indexOf(name); opened >= 0 && !name.isEmpty())
            m_OpenedDocs[opened] = doc->GetPathName();
    }
}

void CVmApp::CreateFonts()
{
    m_fontTraces = toQFont(m_lfTraces);
    LogFont banner;
    banner.lfHeight = 36;
    banner.lfWeight = 400;
    banner.lfCharSet = 204;
    banner.SetFaceName(QStringLiteral("Arial"));
    m_fontBanner = toQFont(banner);
    m_fontSmall = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    m_fontSmall.setPointSize(7);
    m_fontGui = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_fontStatus = QApplication::font("QStatusBar");
}

bool CVmApp::ShowSplashIfWanted()
{
    if (m_CmdInfo.m_nShellCommand != CCommandLineInfo::FileNew || debuggerAttached())
        return false;
    auto* splash = new CSplashWnd(GetVersionString());
    if (!splash->Create()) {
        delete splash;
        return false;
    }
    m_wndSplash = splash;
    return true;
}

bool CVmApp::CreateMainFrame()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    InitPictureResources();
    // Every window of the program, record windows too, shows the icon.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/velmora.svg")));
    m_pMainWnd = std::make_unique<CMainFrame>(*this);
    if (!m_pMainWnd->LoadFrame()) {
        m_pMainWnd.reset();
        return false;
    }
    QObject::connect(m_pMainWnd.get(), &CMainFrame::closed, QCoreApplication::instance(), [] { EndEventLoops(); },
                     Qt::QueuedConnection);
    // Closed for good: a start from now on becomes a program of its own.
    QObject::connect(m_pMainWnd.get(), &CMainFrame::closed, m_pContext.get(), [this] {
        if (m_pSingleInstance)
            m_pSingleInstance->Refuse();
    });
    m_DriverHost.SetTarget(m_pMainWnd.get());
    m_DriverHost.SetHid4DialogFactory(
        [this](CDrvHid4& driver) -> CDrvConfigDialog* { return CHid4ConfigDlg::Open(driver, m_pMainWnd.get()); });
    m_DriverHost.SetChannelsDialogFactory(
        [this](CDrvHidA2& driver) -> CDrvConfigDialog* { return CChannelsConfigDlg::Open(driver, m_pMainWnd.get()); });
    m_DriverHost.SetPropertiesRunner([this](const EegPropertiesRequest& request) {
        CEegPropertiesDlg dialog(request, m_pMainWnd.get());
        return dialog.DoModal() == IDOK;
    });
    m_pMainWnd->SetEventInserter([](QWidget* view, CVmEvent& event) {
        if (auto* eegView = qobject_cast<CVmView*>(view))
            eegView->InsertEvent(&event);
    });
    CreateImpedanceWindows();
    return true;
}

void CVmApp::CreateImpedanceWindows()
{
    m_pImpedance = new CImpedanceDlg(m_pMainWnd.get());
    m_pImpedance->SetSettingsAccess([this] { return m_Impedance; },
                                    [this](const ImpedanceSettings& s) {
                                        m_Impedance = s;
                                        s.Save();
                                    });
    m_devices.isImpedanceOpen = [this] { return m_pImpedance && m_pImpedance->IsOpen(); };
    m_devices.showImpedance = [this] {
        if (m_pImpedance)
            m_pImpedance->Show();
    };
    m_devices.closeImpedance = [this] {
        if (m_pImpedance)
            m_pImpedance->Close();
    };
    m_devices.impedanceElapsed = [this](int& seconds) {
        if (m_pImpedance)
            return m_pImpedance->GetElapsedSeconds(seconds);
        seconds = 0;
        return false;
    };
    m_WebServer.SetImpedanceSource(m_pImpedance->GetReadings());
    m_Recorder.SetOverscaleIndicator(std::make_unique<COverscaleDlg>(m_pMainWnd.get()));
}

void CVmApp::DestroyMainFrame()
{
    if (!m_pMainWnd)
        return;
    m_DriverHost.SetTarget(nullptr);
    m_DriverHost.SetHid4DialogFactory({});
    m_DriverHost.SetChannelsDialogFactory({});
    m_DriverHost.SetPropertiesRunner({});
    // The indicator is the recorder's, the impedance window the main window's.
    m_Recorder.SetOverscaleIndicator(nullptr);
    m_devices.isImpedanceOpen = {};
    m_devices.showImpedance = {};
    m_devices.closeImpedance = {};
    m_devices.impedanceElapsed = {};
    m_pMainWnd->DestroyWindow(m_bSettingsLoaded != 0);
    m_pMainWnd.reset();
    // The views went with their frames; the documents follow.
    m_pDocTemplate.reset();
    if (m_wndSplash)
        delete m_wndSplash.data();
}

void CVmApp::RegisterFileTypes()
{
    // Installed, the prefix carries the file types for the desktop.
    if (ProgramFiles::IsInstalled(QCoreApplication::applicationDirPath()))
        return;
    // Off the interface thread: comparing the files, and in a new home
    // writing them and starting the desktop's cache tools, would hold up
    // the first steps in the window.
    m_FileTypes = std::jthread([dataHome = AppPaths::UserDataFolder(),
                                program = QCoreApplication::applicationFilePath(), name = LoadStr(IDS_APP_TITLE),
                                comment = LoadStr(IDS_FILE_TYPE)] {
        if (!FileTypes::Register(dataHome, program, name, comment))
            MainLog().Printf("The record file type could not be registered in %s\n", qPrintable(dataHome));
    });
}

void CVmApp::OnActivateRequested()
{
    if (!m_pMainWnd)
        return;
    if (m_pMainWnd->isMinimized())
        m_pMainWnd->showNormal();
    m_pMainWnd->show();
    m_pMainWnd->raise();
    m_pMainWnd->activateWindow();
}

void CVmApp::OnForwardedFile(const QString& path)
{
    MainLog().Printf("Opening %s for a second start\n", qPrintable(path));
    OpenDocumentFile(path);
}
