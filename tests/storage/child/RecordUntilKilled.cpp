// storage_crash_child CACHE [--stuck-disk]: records into the record cache
// folder CACHE through the real recorder and a document with its undo
// journal, from a fake driver at 500 Hz (8 channels) whose clock keeps pace
// with its frames: a sync mark every 40 frames, an event through the
// recorder every 7 ticks, an undoable event inserted into the document
// every 11 ticks. Each line it prints is true of its files when printed
// ("written N", "mark M", "event LABEL"). With --stuck-disk no call that
// makes data durable ever returns. It runs until killed.

#include "storage/CVmDoc.h"
#include "storage/Recorder.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <mutex>

using namespace storagetest;

namespace {

constexpr int kChannels = 8;
constexpr double kRate = 500;
constexpr int kFramesPerTick = 25;

void Report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool stuck = argc == 3 && QByteArray(argv[2]) == "--stuck-disk";
    if (argc != 2 && !stuck) {
        std::fprintf(stderr, "usage: storage_crash_child CACHE [--stuck-disk]\n");
        return 2;
    }
    std::mutex stuckMutex;
    std::condition_variable never;
    if (stuck) {
        CFile::SetFaultHook([&](CFile::Fault fault, const QString&) {
            if (fault == CFile::Fault::Flush || fault == CFile::Fault::FolderFlush
                || fault == CFile::Fault::DurableWrite) {
                std::unique_lock lock(stuckMutex);
                never.wait(lock, [] { return false; });
            }
            return 0;
        });
    }
    FakeApp app(QString::fromLocal8Bit(argv[1]));
    Recorder recorder;
    app.recorder = &recorder;
    auto* driver = new FakeDriver(app.clock, kChannels, kRate);
    app.driver = driver;
    FakeView view;
    driver->PushFrames(150);
    app.clock.Advance(300);
    CVmDoc doc;
    if (recorder.StartRecorder(&view) != 1 || doc.StartRecord() != 1) {
        std::fprintf(stderr, "storage_crash_child: no record\n");
        return 1;
    }
    const std::int64_t start = recorder.GetRecordChunkStartFrame(0);
    Report(QStringLiteral("chunk %1").arg(doc.m_Chunks[0]->m_strFileName));

    int tick = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++tick;
        app.clock.Advance(std::uint32_t(kFramesPerTick * 1000 / kRate));
        const std::int64_t first = driver->Pushed();
        driver->PushFrames(kFramesPerTick);
        std::vector<double> marks;
        for (std::int64_t f = first; f < driver->Pushed(); ++f) {
            if (f % 40 == 0) {
                driver->Mark(double(f));
                marks.push_back(double(f - start));
            }
        }
        recorder.Poll();
        for (const double mark : marks)
            Report(QStringLiteral("mark %1").arg(mark));
        if (tick % 7 == 0) {
            const CRefPtr<CVmEvent> event(documenttest::NewEvent(COleDateTime(), ""));
            event->m_strLabel = QStringLiteral("button %1").arg(tick);
            recorder.AddEvent(event.get());
            Report(QStringLiteral("event %1").arg(event->m_strLabel));
        }
        doc.WriteSync();
        if (tick % 11 == 0) {
            doc.AutoSave(1, QStringLiteral("Undo insert event"));
            CVmEvent* event = documenttest::NewEvent(app.clock.Now(), "");
            event->m_strLabel = QStringLiteral("inserted %1").arg(tick);
            doc.m_Events.InsertSorted(event);
            doc.AutoSave(2, QStringLiteral("Redo insert event"));
            Report(QStringLiteral("event %1").arg(event->m_strLabel));
        }
        const CChunk* chunk = doc.m_Chunks[0];
        Report(QStringLiteral("written %1").arg((recorder.GetChunkFileSize() - chunk->m_nFileOffset)
                                                / chunk->m_nBytesPerSample));
    });
    timer.start(1);
    // Killed long before.
    QTimer::singleShot(120000, &application, &QCoreApplication::quit);
    QCoreApplication::exec();
    doc.StopRecord();
    recorder.StopRecorder(&view);
    driver->Release();
    return 0;
}
