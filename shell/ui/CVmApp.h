#pragma once
// The application object: start-up, the idle work, shut-down, and the one
// place through which the program reaches the settings, the driver and its
// clock, the main window and the documents. One instance, theApp, lives in
// main() between the Qt application object's construction and its end.

#include "print/PrintServices.h"
#include "acquisition/CDeviceWatcher.h"
#include "acquisition/CDrvPtr.h"
#include "acquisition/CCalibratorSettings.h"
#include "acquisition/CPhoticProgram.h"
#include "acquisition/sound/CSoundStim.h"
#include "acquisition/sound/SoundFilePlayer.h"
#include "acquisition/sound/SoundStimHost.h"
#include "core/messages/CCmdTarget.h"
#include "display/ViewServices.h"
#include "model/AppServices.h"
#include "platform/COleDateTime.h"
#include "platform/UsbHostControllers.h"
#include "acquisition/UsbDeviceContext.h"
#include "core/drawing/PixelAllocator.h"
#include "platform/UsbSystem.h"
#include "playback/MediaClipCutter.h"
#include "server/CWebServer.h"
#include "shell/CAppSettings.h"
#include "shell/CCommandLineInfo.h"
#include "shell/CDriverHolder.h"
#include "shell/CDriverSelection.h"
#include "shell/CPhoticRun.h"
#include "shell/CRecentFileList.h"
#include "shell/CWindowDriverHost.h"
#include "storage/FfmpegMediaProbe.h"
#include "storage/Recorder.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class CChunkPtrArr;
class CCustDlg;
class CDibDC;
class CDrawPool;
class CEventPtrArr;
class CVideoSegment;
class CVideoSegmentArray;
class CVmDoc;
class CIdleHook;
class CMainFrame;
class CMontageDialogs;
class CVmDocTemplate;
class CPowerSaving;
class CQuitSignals;
class CSingleInstance;
class CSplashWnd;
class CVmDrv;
class DriverFactory;
class HidDeviceList;
class QMdiArea;
class CStimulDlg;
class QTranslator;
class CImpedanceDlg;
class QUrl;
class QWidget;

class CVmApp : public CCommandMap,
               public CAppSettings,
               public AppServices,
               public ViewServices,
               public PrintServices,
               private CPhoticRun::Host,
               private SoundStimHost
{
public:
    /// Services of other parts of the shell that start-up and shut-down
    /// call when they are built in; each may be left empty.
    struct Hooks {
        std::function<void()> installCrashHandler;
        /// Starts the HTTP server on the port, waiting up to the time given
        /// in ms; returns its start result.
        std::function<int(int port, int waitMs)> startHttpServer;
        /// Stops it, bounded in time.
        std::function<void()> stopHttpServer;
        std::function<void()> startPipeServer;
        std::function<void()> stopPipeServers;
        /// Deletes the oldest files of the record cache folder while they
        /// hold more than the limit in bytes.
        std::function<void(const QString& folder, qint64 limit)> trimRecordCache;
        /// Plays a sound file without waiting; false when it cannot.
        std::function<bool(const QString& path)> playSound;
        /// Rebuilds the frame times of a video segment from its file.
        std::function<void(CVideoSegment& segment)> restoreAbsTiming;
        /// Shows a page in the desktop's browser; false when it cannot.
        /// Left empty, the desktop's own handler opens it.
        std::function<bool(const QUrl& url)> openUrl;
    };

    /// The device windows of the acquisition layer; the commands that need
    /// one stay disabled while it is absent.
    struct DeviceWindows {
        std::function<bool()> isImpedanceOpen;
        std::function<void()> showImpedance;
        std::function<void()> closeImpedance;
        /// True while a check runs; the seconds it runs, or since the last
        /// one ended.
        std::function<bool(int& seconds)> impedanceElapsed;
        /// The stimulator settings sheet: open on a page (-1: its default),
        /// switch the open one to a page, close, refresh its on check.
        std::function<bool()> isStimulatorOpen;
        std::function<void(int page)> openStimulator;
        std::function<void(int page)> showStimulatorPage;
        std::function<void()> closeStimulator;
        std::function<void()> refreshStimulatorCheck;
    };

    /// Samples the file caches may hold before every view drops its own.
    static constexpr unsigned kMaxCachedSamples = 10000000;

    CVmApp();
    ~CVmApp() override;
    CVmApp(const CVmApp&) = delete;
    CVmApp& operator=(const CVmApp&) = delete;

    /// The one instance; null outside its life.
    static CVmApp* Instance();

    /// The hooks in force: those the application sets itself, until replaced.
    const Hooks& GetHooks() const { return m_hooks; }
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void SetDeviceWindows(DeviceWindows windows) { m_devices = std::move(windows); }
    /// Where the USB scan looks and what it makes; before InitInstance.
    void SetHidDeviceList(std::unique_ptr<HidDeviceList> devices);
    void SetDriverFactory(std::unique_ptr<DriverFactory> factory);
    /// Where USB devices are found, opened and watched: the machine's own
    /// unless set (simulated devices give theirs); before InitInstance.
    /// Replaces the device list.
    void SetUsbSystem(const UsbSystem& usb);
    const UsbSystem& GetUsbSystem() const { return m_usb; }
    /// The USB host controllers, listed at start-up.
    const QList<CUsbHostController>& GetHostControllers() const { return m_HostControllers; }
    const CDeviceWatcher& GetPatientButton() const { return m_PatientButton; }
    /// The HTTP server the hooks start and stop (CVmAppServers.cpp); the
    /// impedance window gives it its values.
    CWebServer& GetWebServer() { return m_WebServer; }

    /// Start-up, the event loop and shut-down; the process's exit code.
    int Run(const QStringList& arguments);
    /// Start-up with the command-line \a arguments (without the program's
    /// name). False ends the program: another instance took over, the main
    /// window could not be made, or a file named on the command line did
    /// not open.
    bool InitInstance(const QStringList& arguments);
    /// Shut-down; the exit code. Does nothing when another instance took
    /// over this start.
    int ExitInstance();
    /// One idle round; true asks for more.
    bool OnIdle(int count);

    // What the recording model asks of the application.
    CPoint GetElectrodePlace(const QString& name) const override;
    bool IsMasterMode() const override;
    void UpdateAllDocViews(QObject* sender, int hint) override;
    /// The patient data dialog over the main window (CVmAppPatient.cpp).
    bool EditPatientInfo(CFileSummary& summary, QString* startTime) override;
    /// The montage editor and the trace dialog over the active window
    /// (CVmAppMontage.cpp).
    MontageDialogs* GetMontageDialogs() const override;

    // What the EEG views ask of the application.
    COLORREF GetViewColor(ViewColor color, int traceIndex = 0) const override;
    QFont GetViewFont(ViewFont font) const override;
    int GetScreenScale() const override { return m_nScreenScale; }
    int GetRestoreCoef() const override { return m_nRestoreCoef; }
    bool IsAstronomicTime() const override { return m_bAstronomic != 0; }
    bool IsScrolling() const override { return m_bScrolling != 0; }
    bool GetDischargeFilters() const override { return m_bDischargeFilters != 0; }
    void SetDischargeFilters(bool on) override { m_bDischargeFilters = on ? 1 : 0; }
    double GetAnalysisSplit() const override { return m_fSplit; }
    QString GetMonitorBanner() const override { return m_strMonitorBanner; }
    void AddCachedSamples(long long count) override { m_nCachedSamples += count; }
    void UpdateStatusBar() override;
    void AddVideoFolder(const QString& folder) override { CAppSettings::AddVideoFolder(folder); }
    CDibDC& GetSharedSurface() override;
    CDrawPool* GetDrawPool() override;
    CCmdTarget* GetCommandRoute() override;
    // What navigating in an EEG view asks of the application.
    std::vector<double> GetScaleList(ScaleList list) const override;
    bool IsSmoothDrive() const override { return m_bSmoothDrive != 0; }
    int GetMouseTolerance() const override { return m_nMouseTolerance; }
    void SetMouseTolerance(int tolerance) override { m_nMouseTolerance = tolerance; }
    void ShowCursorHint(const QString& text, QPoint at) override;
    void HideCursorHint() override;
    void ShowDurabilityNotice(const QString& text, bool lasting) override;
    SpectralSettings GetSpectralSettings() const override;
    COLORREF GetMapColor(int value, bool colour) const override
    {
        return CAppSettings::GetMapColor(value, colour);
    }
    // What a live EEG view asks of the application (CVmAppLive.cpp).
    bool IsDoLayout() const override { return m_bDoLayout != 0; }
    void ShowListWindow(ListWindow window, bool show) override;
    bool LeaveFullScreen() override;
    AutoImpedance GetAutoImpedance() const override;
    bool GetImpedanceElapsed(int& seconds) const override;
    void ToggleImpedance() override { OnImpedance(); }
    std::vector<CVmEvent*> GetEventTemplates() const override;
    QComboBox* GetToolbarCombo(UINT id) const override;
    CVmDoc* NewDocument() override;

    // PrintServices
    CPageSetup& GetPageSetup() override { return m_PageSetup; }
    PrinterSetup& GetPrinterSetup() override { return m_PrinterSetup; }

    // The driver and the clock. Any thread may ask for the time.
    /// The driver without a reference, for the user-interface thread.
    CVmDrv* GetDriver() const override;
    /// A held reference to the driver, for any thread.
    CDrvPtr AcquireDriver() const { return m_driver.Acquire(); }
    /// Makes \a driver current, taking over the reference its factory gave,
    /// and releases the previous one.
    void SetDriver(CVmDrv* driver);
    bool IsDeviceReady() const override;
    /// A driver with no real device behind it.
    bool QueryDriverFlag() const override;
    /// The running device's clock, else the system's.
    COleDateTime GetTime() const override;
    Recorder* GetRecorder() const override { return const_cast<Recorder*>(&m_Recorder); }
    MediaProbe* GetMediaProbe() const override { return &m_MediaProbe; }
    ClipCutter* GetClipCutter() const override { return &m_ClipCutter; }
    void DumpVideoStream(const QString& path, ULONGLONG offset, ULONGLONG size,
                         CXmlNode* node) const override;
    /// (Re)creates the driver "DriverNumber" names.
    void CreateDriver();
    /// The USB scan, also on every HID device that comes or goes.
    void SelectUsbDriver();
    const CDriverSelection& GetDriverSelection() const { return m_DriverSelection; }

    // Photic and sound stimulation.
    bool IsPhoticOn() { return m_Photic.IsPhoticOn(); }
    void SetPhotic(bool on) { m_Photic.SetPhotic(on); }
    void PhoticTick() { m_Photic.PhoticTick(); }
    void StartPhotic(int frequency, int energy) { m_Photic.StartPhotic(frequency, energy); }
    void SyncFlash() override { m_Photic.SyncFlash(); }
    int GetSyncFlashPeriod() const override { return m_nSyncFlash; }
    const CPhoticRun& GetPhoticRun() const { return m_Photic; }
    /// The stimulator settings window while it is open.
    CStimulDlg* GetStimulDlg() const;
    /// Starts or stops the sound stimulus: on starts it unless it plays,
    /// either stops a playing one.
    void SetSound(bool on);
    /// Plays a sound file without waiting; false when it cannot.
    bool PlaySoundFile(const QString& path);
    /// False for a posted command that belongs to a stimulus no longer
    /// playing (\a tag: the stimulus, 0 for none).
    bool IsCommandCurrent(UINT command, LPARAM tag) const;

    /// The record cache folder in force: a new one chosen while the
    /// recorder runs waits until it stops, so that a recording keeps its
    /// folder to the end.
    QString GetRecCachePath() const override;
    /// Makes \a folder the record cache folder and writes it to
    /// "Main"/"RecCachePath" at once; the folder given up is remembered,
    /// so that the next start still rebuilds records from its journals.
    void ChangeRecCachePath(const QString& folder);
    int GetReservedDiskSpace() const override { return m_nReservedDiskSpace; }
    // What records open, save and name their files by.
    QString GetEegDir() const override { return m_strEegDir; }
    int GetFileNameTemplate() const override { return m_nFileNameTemplate; }
    QStringList GetVideoFolders() const override { return m_VideoDirs; }
    void AddToRecentFileList(const QString& path) override { m_RecentFiles.Add(path); }
    void UpdateFileListItem(QObject* document) override;
    bool IsControlKeyDown() const override;
    /// Nested: false while monitoring or recording, true after.
    void AllowPowerSaving(bool allow) override;

    /// Opens a record; an amplifier memory image (".rom") goes to a ready
    /// driver instead. False when a record could not be opened (the user
    /// was told why).
    bool OpenDocumentFile(const QString& path);
    /// Opens the help page of \a data (a topic id; HELP_FINDER: the
    /// contents) in the browser; says so when it cannot.
    void WinHelp(DWORD data, UINT command);
    /// Help on the active window: a record window's, else the main window's.
    void OnHelp();

    QWidget* GetMainWnd() const;
    CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }
    QMdiArea* GetMdiArea() const;
    /// The view of the active child frame, or null.
    QWidget* GetActiveEegView() const;
    CIdleHook* GetIdleHook() const { return m_pIdle.get(); }

    void OnAppAbout();
    /// A new, empty record's window.
    void OnNewRecord();
    /// The open dialog on the records folder; opens what was chosen.
    void OnFileOpen();
    /// Opens recent file \a index; one that does not open leaves the list.
    void OnOpenRecentFile(int index);
    /// Closes the active record with all its windows, once saved or
    /// discarded (asked when it has changes).
    void OnFileClose();
    /// A new record of recordings found in the record cache: the chunks
    /// and segments are shared, the events copied. Null when no window
    /// could be made.
    CVmDoc* NewDocumentFromChunks(const CChunkPtrArr& chunks, const CEventPtrArr& events,
                                  const CVideoSegmentArray& segments);
    /// The record cache window (command 33890), whose records this makes.
    void OnRecordCache();
    CVmDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
    void OnToggleDrawMode();
    void OnToggleVerticalSynk();
    void SetScreenScale(int scale);
    void SetSpectrumParams(int gridType, int epochPow, int window, int normPow, int absMaps);
    void SetMainFont(const LogFont& font, int points);
    /// The settings sheet on page \a startPage (-1: the page used last),
    /// with the pages built so far (CVmAppSettings.cpp).
    std::unique_ptr<CCustDlg> CreateSettingsSheet(int startPage, QWidget* parent);
    /// Shows it modally (commands 33002 and 240).
    void OnSettings(int startPage);

    /// The orderly quit of a signal: nothing is asked; the main window
    /// closes and the event loop ends.
    void QuitWithoutQuestions(int signal);
    bool IsQuittingWithoutQuestions() const { return m_bQuitWithoutQuestions; }
    /// While the program may end (the main window asks to save the
    /// records), a start waits for its answer; \a hold false: it goes on.
    void HoldStarts(bool hold);
    /// True when this start handed its work to an instance already running.
    bool HandedOver() const { return m_bHandedOver; }

    static constexpr UINT HELP_CONTEXT = 1;
    static constexpr UINT HELP_FINDER = 11;

    QString m_strRecCachePath;
    QString m_strPendingRecCachePath;  // in force once the recorder stops
    int m_nSyncFlash = 0;              // "VideoCapture"/"SyncFlash", s; 0: none
    std::atomic<long long> m_nCachedSamples{0}; // samples in the file caches
    int m_nWebServerResult = 0;
    QString m_strHelpPath;
    QString m_strMonitorBanner;
    QFont m_fontTraces;
    QFont m_fontBanner;
    QFont m_fontSmall;
    QFont m_fontGui;
    QFont m_fontStatus;
    QStringList m_OpenedDocs;          // filled by the main window as it closes
    int m_bReopenDocs = 0;
    int m_bSettingsLoaded = 0;
    CCommandLineInfo m_CmdInfo;
    CRecentFileList m_RecentFiles;

private:
    // The drivers post here; first in, last out, as drivers live until the
    // members after it are gone.
    CWindowDriverHost m_DriverHost;

public:
    Recorder m_Recorder;
    CPhoticProgram m_PhoticProgram;
    // After the recorder, so that a stimulus stops before it goes.
    CSoundStim m_SoundStim;
    CCalibratorSettings m_Calibrator;

private:
    mutable FfmpegMediaProbe m_MediaProbe;
    mutable MediaClipCutter m_ClipCutter;
    void RegisterDeviceCommands();
    /// The record cache window, the documents' file-structure window and
    /// the trim of the record cache at exit (CVmAppStorage.cpp).
    void RegisterStorageWindows();
    /// The hooks of the HTTP server and the live-data socket
    /// (CVmAppServers.cpp).
    void RegisterServers();
    void OnPhotic();
    void OnImpedance();
    // The impedance window and the overscale indicator, with the main window.
    void CreateImpedanceWindows();
    void OnEegProperties();
    void OnStimulatorSettings();
    void OnStimulatorPage(int page);
    /// The stimulator settings window as the device windows open it
    /// (CVmAppStimulator.cpp).
    void RegisterStimulatorWindow();
    void OpenStimulator(int page);
    void OnServiceConfig();
    void OnDumpFilters();
    // CPhoticRun::Host
    void ArmPhoticTimer(int ms) override;
    void RefreshStimulatorCheck() override;
    // SoundStimHost
    void AddStimulusEvent(CVmEvent& event) override;
    void PostStimulusEnd(ULONGLONG stimulus) override;
    SoundFilePlayer m_SoundFile;

    /// Watches the patient button at \a path (empty: the button is gone).
    void RestartPatientButton(const QString& path);
    void CreateFonts();
    bool ShowSplashIfWanted();
    bool CreateMainFrame();
    void DestroyMainFrame();
    /// In the background: the record file type, written where it is missing
    /// or out of date.
    void RegisterFileTypes();
    /// Start-up's steps that the window's first picture does not need: the
    /// floating lists, the file type and the servers.
    void OnFirstPictureShown();
    /// Drops those steps when they have not come yet, and waits for the
    /// file type's thread.
    void StopStartupWork();
    /// Ends this run's logs and gives the name up, so that a start waiting
    /// for the name finds both free.
    void LetGoForNextStart();
    void OnActivateRequested();
    /// Opens the records of the last run, last first; missing files are
    /// left out, and those in \a rebuilt (absolute paths of the records
    /// that journals rebuild) are returned instead of opened.
    QStringList ReopenDocuments(const QStringList& rebuilt);
    /// Rebuilds a record from each journal a run that ended abnormally
    /// left behind.
    void RecoverJournals(const QStringList& journals);
    /// A signal's end: recordings stop, and unsaved records keep their
    /// journals to come back at the next start.
    void StopRecordings();
    void KeepJournalsForNextStart();
    /// An unsaved record keeps its journal for the next start, which
    /// brings it back (not its file, then).
    void KeepJournal(CVmDoc& doc);
    /// The saves that ran when the signal came have ended by the exit: a
    /// record left unsaved keeps its journal, one saved goes as any saved
    /// record and is opened again under its new name.
    void EndSavesAtQuit();
    /// Ends the main event loop and any other running, whatever windows
    /// are open.
    static void EndEventLoops();
    /// Lists the USB host controllers anew, for the drivers' photic timing.
    void RefreshHostControllers();
    void OnForwardedFile(const QString& path);

    static inline CVmApp* s_instance = nullptr;

    Hooks m_hooks;
    DeviceWindows m_devices;
    QPointer<CImpedanceDlg> m_pImpedance; // the main window's
    QPointer<CStimulDlg> m_pStimulDlg;
    CDriverHolder m_driver;
    CDriverSelection m_DriverSelection;
    CPhoticRun m_Photic;
    std::unique_ptr<HidDeviceList> m_pHidDevices;
    std::unique_ptr<DriverFactory> m_pDriverFactory;
    UsbSystem m_usb;
    QList<CUsbHostController> m_HostControllers;
    UsbDeviceContext m_UsbContext; // what the USB drivers learn of the scan
    // Posts to the driver host, so it stops before the host goes.
    CDeviceWatcher m_PatientButton;
    bool m_bHandedOver = false;
    bool m_bStarted = false;
    bool m_bQuitWithoutQuestions = false;
    // The records being saved when the signal came, with their names then.
    std::vector<std::pair<QPointer<CVmDoc>, QString>> m_SavingAtQuit;
    std::unique_ptr<QObject> m_pContext; // owner of the connections of this object
    std::unique_ptr<CQuitSignals> m_pQuitSignals;
    std::unique_ptr<QObject> m_pAfterFirstPicture; // owns the wait for the window's first picture
    std::jthread m_FileTypes;
    std::unique_ptr<QTranslator> m_pQtTranslator;
    std::unique_ptr<CSingleInstance> m_pSingleInstance;
    std::unique_ptr<CIdleHook> m_pIdle;
    std::unique_ptr<CPowerSaving> m_pPowerSaving;
    QPointer<CSplashWnd> m_wndSplash;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    std::unique_ptr<CVmDocTemplate> m_pDocTemplate;
    std::unique_ptr<CDibDC> m_pSharedSurface;
    // Its room, made while the main window first shows (see InitInstance).
    std::future<std::vector<DWORD, PixelAllocator<DWORD>>> m_sharedSurfaceRoom;
    std::unique_ptr<CDrawPool> m_pDrawPool;
    mutable std::unique_ptr<CMontageDialogs> m_pMontageDialogs; // made when first asked for
    // Last: its threads hold the driver, so it stops before the rest goes.
    CWebServer m_WebServer;
};
