// vmtool record --driver demo|null [--seconds S] [--cache DIR] [--registry FILE] [--progress]
// [--save FILE] [--video [--gap MS] [--stall MS] [--sound RATE] [--jitter MS]] [--camera NAME]...
// [--split S], or vmtool record --sim
// hid4|hid4-50|modela|modela-1|modela-old|nrf24|radio|rs232 [--fault unplug@SECONDS]... [--seconds S]
// [--cache DIR] [--registry FILE]:
// records through the real recorder in the event loop, as the workstation
// does: the driver posts to a main window that polls the recorder, one
// monitoring view is registered, and one record runs for S seconds. Prints
// the chunk file, the elapsed time of the record and the frames its chunk
// file holds; with --progress also "written N" (frames in the chunk file,
// pre-trigger frames counted) after every poll that wrote some. With
// --save the record runs through a document, which the view updates on
// every new-data message, and is written as a new container FILE. With
// --sim the driver of the device named runs on a simulated one (the
// SimulatedSource); when a USB amplifier is pulled (--fault unplug@SECONDS,
// back two seconds later) the chunk ends with what was delivered and the
// record goes on in a new chunk once the amplifier is ready again, as the
// workstation's view does. Each
// chunk is printed with the frames its file holds and the frames the
// driver delivered into it. With --video test pictures go into video
// segments of camera 0 of the record (RecordVideo.h). --camera NAME (up to
// twice) records cameras 0 and 1 beside the EEG through capture windows
// (RecordCameras.cpp).

#include "tools/vmtool/Commands.h"
#include "tools/vmtool/RecordCameras.h"
#include "tools/vmtool/RecordVideo.h"
#include "tools/vmtool/SettingsStore.h"
#include "tools/vmtool/SimulatedSource.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/DriverHost.h"
#include "acquisition/drivers/CDrvDemo.h"
#include "acquisition/drivers/CDrvNull.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/settings/RegistryStore.h"
#include "model/AppServices.h"
#include "platform/CFile.h"
#include "platform/media/MediaLibraries.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"
#include "storage/RecorderView.h"
#include "core/strings/StringTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The application's part: the driver, its clock and the cache folder.
class ToolServices final : public AppServices
{
public:
    explicit ToolServices(QString cache) : m_cache(std::move(cache)) { SetAppServices(this); }
    ~ToolServices() override { SetAppServices(nullptr); }

    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    CVmDrv* GetDriver() const override { return m_driver; }
    bool IsDeviceReady() const override
    {
        return m_driver && m_driver->IsReady();
    }
    COleDateTime GetTime() const override
    {
        return IsDeviceReady() ? m_driver->GetCurrentTime() : COleDateTime::GetCurrentTime();
    }
    QString GetRecCachePath() const override { return m_cache; }
    int GetReservedDiskSpace() const override { return 1; }
    Recorder* GetRecorder() const override { return m_recorder; }

    CVmDrv* m_driver = nullptr;
    Recorder* m_recorder = nullptr;

private:
    QString m_cache;
};

// The main window's part: every new-data message becomes a poll.
class MainWindow final : public CMessageReceiver<QObject>
{
public:
    MainWindow(Recorder& recorder, bool progress) : m_recorder(recorder), m_progress(progress)
    {
        m_messages.On(WM_DRV_NEWDATA, [this](const AppMessageEvent&) {
            m_recorder.Poll();
            Report();
            return 0;
        });
    }

    void Report()
    {
        if (!m_progress || m_recorder.GetRecordChunkCount() == 0)
            return;
        const CChunk* chunk = m_recorder.GetRecordChunk(m_recorder.GetRecordChunkCount() - 1);
        const long long frames =
            (m_recorder.GetChunkFileSize() - chunk->m_nFileOffset) / chunk->m_nBytesPerSample;
        if (frames != m_reported) {
            m_reported = frames;
            std::printf("written %lld\n", frames);
            std::fflush(stdout);
        }
    }

private:
    Recorder& m_recorder;
    bool m_progress;
    long long m_reported = -1;
};

// One monitoring view; it counts the recorder's messages and, like the
// EEG view, lets its recording document take up what was written.
class ToolView final : public RecorderView
{
public:
    explicit ToolView(CVmDoc* doc)
    {
        m_window.m_count = &m_newData;
        m_window.m_doc = doc;
    }
    QObject* GetViewWindow() override { return &m_window; }

    int m_newData = 0;

private:
    class Window final : public CMessageReceiver<QObject>
    {
    public:
        Window()
        {
            m_messages.On(WM_DRV_NEWDATA, [this](const AppMessageEvent&) {
                ++*m_count;
                if (m_doc && m_doc->IsRecording())
                    m_doc->WriteSync();
                return 0;
            });
        }
        int* m_count = nullptr;
        CVmDoc* m_doc = nullptr;
    };
    Window m_window;
};

// The record's chunk: through the document when there is one.
CChunk* StartTheRecord(Recorder& recorder, CVmDoc* doc)
{
    if (!doc)
        return recorder.StartRecord();
    return doc->StartRecord() ? doc->m_Chunks[doc->m_Chunks.GetSize() - 1] : nullptr;
}

int Fail(const char* message)
{
    std::fprintf(stderr,
                 "vmtool record: %s\nusage: vmtool record --driver demo|null [--seconds S] "
                 "[--cache DIR] [--registry FILE] [--progress] [--save FILE]\n"
                 "           [--video [--gap MS] [--stall MS] [--sound RATE] [--jitter MS]] "
                 "[--camera NAME]... [--split S]\n"
                 "       vmtool record --sim hid4|hid4-50|modela|modela-1|modela-old|nrf24|radio|rs232 "
                 "[--fault unplug@SECONDS]... "
                 "[--seconds S] "
                 "[--cache DIR] [--registry FILE]\n",
                 message);
    return 2;
}

// How long a pulled amplifier stays away, and how long a start may take.
constexpr int kAwayMs = 2000;
constexpr int kReadyMs = 20000;

bool WaitReady(const CVmDrv* driver, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!driver->IsReady() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return driver->IsReady();
}

// Records from the simulated device, chunk after chunk across unplugs.
int RecordSimulated(ToolServices& services, Recorder& recorder, MainWindow& mainWindow, const QString& sim,
                    const QList<double>& unplugs, double seconds)
{
    SimulatedSource source(sim);
    if (!source.Start())
        return 1;
    QtDriverHost host(&mainWindow);
    services.m_driver = source.CreateDriver(&host);
    ToolView view(nullptr);
    if (!services.m_driver || !WaitReady(services.m_driver, kReadyMs)) {
        std::fprintf(stderr, "vmtool record: the device did not become ready\n");
        if (services.m_driver)
            services.m_driver->Release();
        services.m_driver = nullptr;
        return 1;
    }
    std::printf("device: %s\n", qPrintable(services.m_driver->GetDeviceName()));

    bool recording = false;
    std::int64_t firstFrame = 0; // the chunk's start, in the driver's ring
    QString chunkFile;
    int result = 0;
    const auto start = [&] {
        // Starting lets events through, the watch's among them.
        if (recording)
            return;
        recording = true;
        if (!recorder.StartRecorder(&view)) {
            recording = false;
            return;
        }
        CRefPtr<CChunk> chunk{recorder.StartRecord()};
        if (!chunk) {
            recorder.StopRecorder(&view);
            recording = false;
            return;
        }
        chunkFile = chunk->m_strFileName;
        // Frames count from the chunk's start, after its pre-trigger frames.
        firstFrame = recorder.GetFramePosition();
        std::printf("chunk: %s\n", qPrintable(chunkFile));
        std::fflush(stdout);
    };
    const auto stop = [&] {
        if (!recording)
            return;
        // What the driver delivered up to its end belongs to the chunk.
        recorder.Poll();
        const std::int64_t delivered = recorder.GetFramePosition() - firstFrame;
        recorder.StopRecord();
        recorder.StopRecorder(&view);
        recording = false;
        // Read back as the disk holds it, closed.
        recorder.WaitForSync();
        const CRefPtr<CChunk> written(Recorder::ReadChunkHeader(chunkFile));
        if (!written) {
            std::fprintf(stderr, "vmtool record: %s does not read back\n", qPrintable(chunkFile));
            result = 1;
            return;
        }
        std::printf("chunk ended: %lld frames, %lld delivered\n", static_cast<long long>(written->GetSampleCount()),
                    static_cast<long long>(delivered));
        std::fflush(stdout);
    };

    for (double at : unplugs) {
        QTimer::singleShot(int(at * 1000.0), &mainWindow, [&, at] {
            // What the recorder had when the device went: the chunk keeps it all.
            std::int64_t had = 0;
            if (recording) {
                recorder.Poll();
                had = recorder.GetFramePosition() - firstFrame;
            }
            std::printf("unplugged at %g s, %lld frames into the chunk\n", at, static_cast<long long>(had));
            source.Unplug();
            QTimer::singleShot(kAwayMs, &mainWindow, [&] {
                source.PlugAgain();
                std::printf("plugged in again\n");
                std::fflush(stdout);
            });
        });
    }
    // The application's part: a lost driver ends the chunk and is replaced
    // once its device is back; a ready one gets the record again, as does
    // one that rebuilt its output under the recorder.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &mainWindow, [&] {
        CVmDrv* driver = services.m_driver;
        if (recording && (source.IsLost(driver) || recorder.IsRingReplaced())) {
            stop();
            std::printf("status: %s\n", qPrintable(LoadStr(CVmDrv::StateTextId(driver->GetStatus() & 0x0F))));
        }
        if (source.IsLost(driver) && source.IsPlugged()) {
            services.m_driver = nullptr;
            driver->Release();
            services.m_driver = source.CreateDriver(&host);
        }
        if (!recording && services.m_driver->IsReady())
            start();
    });
    watch.start(100);
    start();
    QTimer::singleShot(int(seconds * 1000.0), Qt::PreciseTimer, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    watch.stop();
    stop();
    services.m_driver->Release();
    services.m_driver = nullptr;
    return result;
}

} // namespace

int RecordCommand(const QStringList& arguments)
{
    QStringList args = arguments;
    QStringList cameras;
    if (!TakeCameraOptions(args, cameras))
        return 2;
    QString driverName, registry, cache, save, sim;
    QList<double> unplugs;
    double seconds = 3.0;
    double split = 0.0;
    bool progress = false;
    RecordVideoPlan video;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--progress")) {
            progress = true;
            continue;
        }
        if (arg == QLatin1String("--video")) {
            video.on = true;
            continue;
        }
        if (i + 1 >= args.size())
            return Fail("every option but --progress takes a value");
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--driver"))
            driverName = value;
        else if (arg == QLatin1String("--seconds"))
            seconds = value.toDouble(&ok);
        else if (arg == QLatin1String("--cache"))
            cache = value;
        else if (arg == QLatin1String("--registry"))
            registry = value;
        else if (arg == QLatin1String("--save"))
            save = value;
        else if (arg == QLatin1String("--sim"))
            sim = value;
        else if (arg == QLatin1String("--split")) {
            // The files are looked at once a second.
            split = value.toDouble(&ok);
            ok = ok && split >= 1.0;
        } else if (arg == QLatin1String("--fault")) {
            const double at = value.section(u'@', 1).toDouble(&ok);
            if (value.section(u'@', 0, 0) != QLatin1String("unplug") || !value.contains(u'@') || at < 0.0)
                return Fail("--fault unplug@SECONDS");
            unplugs.append(at);
        } else if (!TakeRecordVideoOption(arg, value, video, ok))
            return Fail("unknown option");
        if (!ok || !(seconds > 0.0) || seconds > 86400.0)
            return Fail("bad number");
    }
    if (!sim.isEmpty() || !unplugs.isEmpty()) {
        if (!SimulatedSource::IsKind(sim))
            return Fail("--sim hid4, hid4-50, modela, modela-1, modela-old, nrf24, radio or rs232");
        if (!unplugs.isEmpty() && !SimulatedSource::CanUnplug(sim))
            return Fail("--fault unplug goes with a USB amplifier");
        if (!driverName.isEmpty() || !save.isEmpty() || progress || video.on || !cameras.isEmpty())
            return Fail("--sim goes without --driver, --save, --progress, --video and --camera");
    } else if (driverName != QLatin1String("demo") && driverName != QLatin1String("null")) {
        return Fail("--driver demo or --driver null");
    }

    if (split > 0.0 && cameras.isEmpty())
        return Fail("--split goes with --camera");
    // Both would write camera 0's segments.
    if (video.on && !cameras.isEmpty())
        return Fail("--video goes without --camera");

    QTemporaryDir folder;
    if (!folder.isValid())
        return Fail("no temporary folder");
    if (cache.isEmpty())
        cache = QDir::currentPath();
    if (!CFile::MakeFolders(cache))
        return Fail("the cache folder cannot be made");
    UseSettingsStore(registry, folder);
    cache = QDir(cache).absolutePath();
    if (!save.isEmpty())
        save = QDir().absoluteFilePath(save);

    ToolServices services(cache);
    Recorder recorder;
    services.m_recorder = &recorder;
    const std::unique_ptr<CVmDoc> doc = save.isEmpty() ? nullptr : std::make_unique<CVmDoc>();
    MainWindow mainWindow(recorder, progress);
    if (!sim.isEmpty()) {
        const int result = RecordSimulated(services, recorder, mainWindow, sim, unplugs, seconds);
        RegistryStore::Instance().Flush();
        return result;
    }
    QtDriverHost host(&mainWindow);
    services.m_driver = driverName == QLatin1String("demo")
                            ? static_cast<CVmDrv*>(CDrvDemo::Create(&host))
                            : CDrvNull::Create(&host);

    // As a camera's window opens them while it shows, before any record.
    if (video.on)
        OpenMediaLibraries();
    ToolView view(doc.get());
    int result = 0;
    const bool started = recorder.StartRecorder(&view);
    // Started before the record, so the frames it holds never outrun it.
    QElapsedTimer elapsed;
    elapsed.start();
    const CRefPtr<CChunk> chunk{started ? StartTheRecord(recorder, doc.get()) : nullptr};
    if (!started) {
        std::fprintf(stderr, "vmtool record: the recorder did not start\n");
        result = 1;
    } else if (!chunk) {
        std::fprintf(stderr, "vmtool record: no record\n");
        recorder.StopRecorder(&view);
        result = 1;
    } else {
        std::printf("chunk: %s\n", qPrintable(chunk->m_strFileName));
        std::fflush(stdout);
        std::unique_ptr<RecordCameras> cameraWindows;
        if (!cameras.isEmpty()) {
            cameraWindows = std::make_unique<RecordCameras>(cameras, doc.get(), progress);
            cameraWindows->SetSplitSeconds(split);
            if (!cameraWindows->Open())
                result = 1;
            cameraWindows->SetRecord(true);
        }
        if (video.on) {
            if (!RunRecordVideo(video, seconds, cache, recorder, doc.get(), chunk->m_timeStart))
                result = 1;
        } else {
            QTimer::singleShot(int(seconds * 1000.0), Qt::PreciseTimer, QCoreApplication::instance(),
                               &QCoreApplication::quit);
            QCoreApplication::exec();
        }
        // The video files end while the record's sync file is open.
        if (cameraWindows)
            cameraWindows->Finish();
        // What arrived up to the stop belongs to the record.
        recorder.Poll();
        const double recorded = double(elapsed.elapsed()) / 1000.0;
        const qsizetype chunks = recorder.GetRecordChunkCount();
        if (doc)
            doc->StopRecord();
        else
            recorder.StopRecord();
        recorder.StopRecorder(&view);
        // Read back as the disk holds it, closed.
        recorder.WaitForSync();

        std::printf("elapsed: %.3f s\n", recorded);
        std::printf("chunks: %lld\n", static_cast<long long>(chunks));
        const CRefPtr<CChunk> written(Recorder::ReadChunkHeader(chunk->m_strFileName));
        if (!written) {
            std::fprintf(stderr, "vmtool record: the chunk file does not read back\n");
            result = 1;
        } else {
            std::printf("rate: %g Hz\n", written->m_dSamplingRate);
            std::printf("pre-trigger frames: %d\n", written->m_nLeftMargin);
            std::printf("frames: %lld\n", static_cast<long long>(written->GetSampleCount()));
        }
        std::printf("view messages: %d\n", view.m_newData);
        if (doc) {
            if (doc->OnSaveDocument4(save)) {
                std::printf("container: %s\n", qPrintable(save));
            } else {
                std::fprintf(stderr, "vmtool record: %s was not written\n", qPrintable(save));
                result = 1;
            }
        }
    }
    services.m_driver->Release();
    services.m_driver = nullptr;
    RegistryStore::Instance().Flush();
    return result;
}
