// A record written on a disk that takes long to make anything durable: the
// thread that records never makes a durable call itself nor waits for one,
// from the start to the stop; the main log says when the durable part lags
// behind and when it caught up; and once the disk lets go, everything the
// record wrote is durable, its journal whole.

#include "core/log/CLogFile.h"
#include "core/messages/CScriptedPrompts.h"
#include "storage/CVmDoc.h"
#include "storage/JournalFormat.h"
#include "storage/Recorder.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TempLogFile.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <thread>

using namespace storagetest;

namespace {

constexpr int kRate = 100;
constexpr int kChannels = 3;

} // namespace

TEST(SlowDisk, ARecordNeverWaitsForTheDiskAndSaysWhenItsDurablePartLagsBehind)
{
    FakeApp app;
    CScriptedPrompts prompts(vmtest::FailTest);
    const vmtest::TempLogFile log(MainLog(), QStringLiteral("vm.log"));
    RunningRecorder running(app, kChannels, kRate);
    ASSERT_TRUE(running.started);
    FakeDriver* const driver = running.driver;
    Recorder& recorder = running.recorder;

    QString chunkPath;
    QString journalPath;
    LONGLONG frames = 0;
    {
        CVmDoc doc;
        HeldDisk disk(std::this_thread::get_id());
        // Ten seconds of signal, an event and the stop, nothing of it
        // durable meanwhile.
        ASSERT_EQ(doc.StartRecord(), 1);
        for (int poll = 0; poll < 10 * kRate / 10; ++poll) {
            driver->PushFrames(10);
            app.clock.Advance(100);
            recorder.Poll();
            doc.WriteSync();
            if (poll == 30) {
                CVmEvent event;
                event.m_strLabel = QStringLiteral("Eyes closed");
                recorder.AddEvent(&event);
            }
        }
        doc.StopRecord();
        const QStringList onRecordingThread = disk.OnRecordingThread();
        EXPECT_EQ(onRecordingThread.size(), 0)
            << "durable calls made by the recording thread, the first of "
            << onRecordingThread.value(0).toStdString();
        disk.WaitUntilHolding();
        chunkPath = doc.m_Chunks[0]->m_strFileName;
        frames = doc.m_Chunks[0]->GetSampleCount();
        journalPath = doc.GetJournalPath();
        EXPECT_TRUE(log.Text().contains(QStringLiteral("The record is made durable"))) << log.Text().toStdString();
        // The technician hears of it once, in the status bar, while it lasts.
        QCoreApplication::processEvents();
        ASSERT_EQ(app.notices.size(), 1);
        EXPECT_TRUE(app.notices[0].first.contains(QLatin1String("Slow disk: a power cut now would lose the last")))
            << app.notices[0].first.toStdString();
        EXPECT_TRUE(app.notices[0].second) << "it stays while the record lags";

        disk.LetGo();
        app.WaitUntilDurable();
        // A periodic sync starts once the one before ended: none was asked
        // for while the start's waited, nor queued behind it.
        EXPECT_EQ(disk.Flushed().filter(QRegularExpression(QStringLiteral("\\.chunk$"))).size(), 3)
            << "the start's, and the stop's two: " << disk.Flushed().join(u' ').toStdString();
        EXPECT_TRUE(log.Text().contains(QStringLiteral("The record's durable part caught up")))
            << log.Text().toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(app.notices.size(), 2);
        EXPECT_TRUE(app.notices[1].first.contains(QLatin1String("The disk caught up")))
            << app.notices[1].first.toStdString();
        EXPECT_FALSE(app.notices[1].second);
        // As a crash now would leave them: the chunk closed with every
        // frame, the journal whole up to the stop.
        const CRefPtr<CChunk> read(Recorder::ReadChunkHeader(chunkPath));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetSampleCount(), frames);
        doc.DetachJournal();
        app.WaitUntilDurable();
        CFile journal(journalPath, CFile::modeRead | CFile::shareDenyNone);
        journal::Entry last;
        ASSERT_TRUE(journal::FindLastEntry(journal, &last));
        EXPECT_EQ(last.kind, journal::kAfterAction);
        EXPECT_EQ(last.end(), journal.GetLength());
    }
    EXPECT_EQ(frames, 10 * kRate);
}
