// A record in progress survives its process: a child records through the
// real recorder and a document with its journal, reports what reached its
// files, and is killed with SIGKILL; the next start rebuilds the document
// from the journal with every frame, mark and event reported.

#include "storage/CVmDoc.h"
#include "storage/JournalRecovery.h"
#include "storage/Recorder.h"
#include "tests/storage/DocumentTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>

using namespace storagetest;

namespace {

constexpr char kChildCacheVariable[] = "VM_CRASH_CHILD_CACHE";
constexpr int kChannels = 8;
constexpr double kRate = 500;
constexpr int kFramesPerTick = 25;

void Report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The child: a record of the fake driver's frames at 500 Hz, with a sync
// mark every 40 frames, an event through the recorder every 7 ticks and an
// undoable event inserted into the document every 11 ticks, until killed.
// Each line it prints is true of the files when printed.
void RecordUntilKilled(const QString& cache)
{
    FakeApp app(cache);
    Recorder recorder;
    app.recorder = &recorder;
    auto* driver = new FakeDriver(app.clock, kChannels, kRate);
    app.driver = driver;
    FakeView view;
    driver->PushFrames(150);
    app.clock.Advance(300);
    ASSERT_EQ(recorder.StartRecorder(&view), 1);
    CVmDoc doc;
    ASSERT_EQ(doc.StartRecord(), 1);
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
            const CRefPtr<CVmEvent> event(documenttest::NewEvent(COleDateTime(), "button"));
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
    QTimer::singleShot(120000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    doc.StopRecord();
    recorder.StopRecorder(&view);
    driver->Release();
}

} // namespace

TEST(CrashChild, RecordsUntilKilled)
{
    const QString cache = qEnvironmentVariable(kChildCacheVariable);
    if (cache.isEmpty())
        GTEST_SKIP() << "run by CrashRecovery only";
    RecordUntilKilled(cache);
}

TEST(CrashRecovery, AKilledRecordIsRebuiltWithEverythingThatReachedItsFiles)
{
    const QString cache = vmtest::MakeTempFolder(QStringLiteral("cache"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildCacheVariable), cache);
    // The child never cleans up after itself: its folders go with ours.
    environment.insert(QStringLiteral("TMPDIR"), vmtest::MakeTempFolder(QStringLiteral("child")));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CrashChild.RecordsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());

    QString out;
    const QRegularExpression written(QStringLiteral("written (\\d+)\\n"));
    long long reported = 0;
    QElapsedTimer waited;
    waited.start();
    while (reported < 6000 && waited.elapsed() < 60000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        out += QString::fromUtf8(child.readAllStandardOutput());
        for (const QRegularExpressionMatch& m : written.globalMatch(out))
            reported = std::max(reported, m.captured(1).toLongLong());
    }
    ASSERT_GE(reported, 6000) << out.toStdString();
    child.kill(); // SIGKILL, wherever it is
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    out += QString::fromUtf8(child.readAllStandardOutput());
    std::vector<float> marks;
    QStringList events;
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(QLatin1String("written ")))
            reported = std::max(reported, line.mid(8).toLongLong());
        else if (line.startsWith(QLatin1String("mark ")))
            marks.push_back(line.mid(5).toFloat());
        else if (line.startsWith(QLatin1String("event ")))
            events.append(line.mid(6));
    }
    ASSERT_GT(marks.size(), 100u);
    ASSERT_GT(events.size(), 20);

    // The next start.
    FakeApp app(cache);
    const QStringList journals = FindAutoSaveJournals(cache);
    ASSERT_EQ(journals.size(), 1);
    CVmDoc doc;
    ASSERT_EQ(RecoverAutoSave(doc, journals[0]), JournalRecovery::restored);
    ASSERT_EQ(doc.m_Chunks.GetSize(), 1);
    CChunk* chunk = doc.m_Chunks[0];
    EXPECT_GE(chunk->m_nLength, reported) << "every frame reported written";
    EXPECT_EQ(chunk->m_nLeftMargin, 100);
    // Nothing that was not written: the frames are the driver's, in order.
    const QByteArray frames = documenttest::ChunkData(chunk);
    ASSERT_EQ(frames.size(), qsizetype(chunk->m_nLength) * kChannels * 2);
    const auto* samples = reinterpret_cast<const std::int16_t*>(frames.constData());
    const std::int64_t first = 150 - 100;
    for (std::int64_t f = 0; f < chunk->m_nLength; f += 97) {
        for (int c = 0; c < kChannels; ++c)
            ASSERT_EQ(samples[f * kChannels + c], std::int16_t(Sample(first + f, c))) << f;
    }
    EXPECT_NEAR((chunk->m_timeEnd - chunk->m_timeStart).GetTotalSeconds(),
                chunk->GetSampleCount() / kRate, 1e-6);
    for (const float mark : marks) {
        EXPECT_EQ(std::count(chunk->m_syncValues.begin(), chunk->m_syncValues.end(), mark), 1)
            << "mark " << mark;
    }
    for (const QString& label : events) {
        int found = 0;
        for (qsizetype i = 0; i < doc.m_Events.GetSize(); ++i)
            found += doc.m_Events[i]->m_strLabel == label;
        EXPECT_EQ(found, 1) << label.toStdString();
    }
    EXPECT_TRUE(doc.IsModified());

    // The rebuilt record saves like any other.
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/rebuilt.tarvik_eeg");
    ASSERT_TRUE(doc.OnSaveDocument4(path));
    EXPECT_EQ(documenttest::ChunkData(doc.m_Chunks[0]), frames);
}
