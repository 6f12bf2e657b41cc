// vmtool record --driver demo|null [--seconds S] [--cache DIR] [--registry FILE] [--progress]
// [--save FILE]:
// records through the real recorder in the event loop, as the workstation
// does: the driver posts to a main window that polls the recorder, one
// monitoring view is registered, and one record runs for S seconds. Prints
// the chunk file, the elapsed time of the record and the frames its chunk
// file holds; with --progress also "written N" (frames in the chunk file,
// pre-trigger frames counted) after every poll that wrote some. With
// --save the record runs through a document, which the view updates on
// every new-data message, and is written as a new container FILE.

#include "tools/vmtool/Commands.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/DriverHost.h"
#include "acquisition/drivers/CDrvDemo.h"
#include "acquisition/drivers/CDrvNull.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/settings/RegistryStore.h"
#include "model/AppServices.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"
#include "storage/RecorderView.h"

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
                 "[--cache DIR] [--registry FILE] [--progress] [--save FILE]\n",
                 message);
    return 2;
}

} // namespace

int RecordCommand(const QStringList& args)
{
    QString driverName, registry, cache, save;
    double seconds = 3.0;
    bool progress = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--progress")) {
            progress = true;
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
        else
            return Fail("unknown option");
        if (!ok || !(seconds > 0.0) || seconds > 86400.0)
            return Fail("bad number");
    }
    if (driverName != QLatin1String("demo") && driverName != QLatin1String("null"))
        return Fail("--driver demo or --driver null");

    QTemporaryDir folder;
    if (!folder.isValid())
        return Fail("no temporary folder");
    if (registry.isEmpty())
        registry = folder.filePath(QStringLiteral("registry.reg"));
    if (cache.isEmpty())
        cache = QDir::currentPath();
    if (!QDir().mkpath(cache))
        return Fail("the cache folder cannot be made");
    qputenv("VELMORA_REGISTRY", registry.toLocal8Bit());
    cache = QDir(cache).absolutePath();
    if (!save.isEmpty())
        save = QDir().absoluteFilePath(save);

    ToolServices services(cache);
    Recorder recorder;
    services.m_recorder = &recorder;
    const std::unique_ptr<CVmDoc> doc = save.isEmpty() ? nullptr : std::make_unique<CVmDoc>();
    MainWindow mainWindow(recorder, progress);
    QtDriverHost host(&mainWindow);
    services.m_driver = driverName == QLatin1String("demo")
                            ? static_cast<CVmDrv*>(CDrvDemo::Create(&host))
                            : CDrvNull::Create(&host);

    ToolView view(doc.get());
    int result = 0;
    if (!recorder.StartRecorder(&view)) {
        std::fprintf(stderr, "vmtool record: the recorder did not start\n");
        result = 1;
    } else if (CRefPtr<CChunk> chunk{StartTheRecord(recorder, doc.get())}; !chunk) {
        std::fprintf(stderr, "vmtool record: no record\n");
        recorder.StopRecorder(&view);
        result = 1;
    } else {
        std::printf("chunk: %s\n", qPrintable(chunk->m_strFileName));
        std::fflush(stdout);
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer::singleShot(int(seconds * 1000.0), Qt::PreciseTimer, QCoreApplication::instance(),
                           &QCoreApplication::quit);
        QCoreApplication::exec();
        // What arrived up to the stop belongs to the record.
        recorder.Poll();
        const double recorded = double(elapsed.elapsed()) / 1000.0;
        const qsizetype chunks = recorder.GetRecordChunkCount();
        if (doc)
            doc->StopRecord();
        else
            recorder.StopRecord();
        recorder.StopRecorder(&view);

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
