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
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace storagetest;

namespace {

constexpr int kRate = 100;
constexpr int kChannels = 3;

// Holds every durable call made away from the recording thread until it is
// let go; one made on the recording thread is counted and lets every held
// call go at once, so that a recorder that waits for them does not hang.
class HeldDisk
{
public:
    explicit HeldDisk(std::thread::id recording) : m_recording(recording)
    {
        CFile::SetFaultHook([this](CFile::Fault fault, const QString& path) {
            if (fault != CFile::Fault::Flush && fault != CFile::Fault::FolderFlush
                && fault != CFile::Fault::DurableWrite)
                return 0;
            std::unique_lock lock(m_mutex);
            if (std::this_thread::get_id() == m_recording) {
                m_onRecordingThread << path;
                m_holding = false;
                m_released.notify_all();
                m_changed.notify_all();
                return 0;
            }
            ++m_held;
            m_changed.notify_all();
            m_released.wait(lock, [this] { return !m_holding; });
            return 0;
        });
    }
    ~HeldDisk()
    {
        LetGo();
        CFile::SetFaultHook({});
    }
    HeldDisk(const HeldDisk&) = delete;
    HeldDisk& operator=(const HeldDisk&) = delete;

    void LetGo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }
    QStringList OnRecordingThread()
    {
        std::lock_guard lock(m_mutex);
        return m_onRecordingThread;
    }
    // Until a durable call is held, which the recorder's start asked for.
    void WaitUntilHolding()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held > 0 || !m_holding; });
    }

private:
    const std::thread::id m_recording;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::condition_variable m_changed;
    bool m_holding = true;
    int m_held = 0;
    QStringList m_onRecordingThread;
};

} // namespace

TEST(SlowDisk, ARecordNeverWaitsForTheDiskAndSaysWhenItsDurablePartLagsBehind)
{
    FakeApp app;
    CScriptedPrompts prompts(vmtest::FailTest);
    const QString log = vmtest::MakeTempFolder() + QStringLiteral("/vm.log");
    MainLog().Open(log);
    const bool wasEnabled = MainLog().IsEnabled();
    MainLog().SetEnabled(true);
    const auto restoreLog = qScopeGuard([&] {
        MainLog().SetEnabled(wasEnabled);
        MainLog().Close();
    });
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
        EXPECT_TRUE(ReadAll(log).contains("The record is made durable")) << ReadAll(log).toStdString();

        disk.LetGo();
        app.WaitUntilDurable();
        EXPECT_TRUE(ReadAll(log).contains("The record's durable part caught up")) << ReadAll(log).toStdString();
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
