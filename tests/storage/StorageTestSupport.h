#pragma once
// A driver whose frames the test pushes, an application around it, and a
// view that counts the recorder's messages.

#include "acquisition/CVmDrv.h"
#include "acquisition/DrvClock.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/signal/CStreamStage.h"
#include "model/AppServices.h"
#include "model/CFileSummary.h"
#include "platform/CFile.h"
#include "platform/DurableQueue.h"
#include "storage/Recorder.h"
#include "storage/RecorderView.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <sys/time.h>
#include <thread>
#include <vector>

namespace storagetest {

// The value of channel \a c in frame \a k, exact in int16 for small k.
inline float Sample(std::int64_t k, int c)
{
    return float((k % 3000) * 10 + c);
}

// A driver without a worker: its output ring is the whole chain, at the
// device rate, and the test pushes the frames.
class FakeDriver final : public CVmDrv
{
public:
    FakeDriver(DrvClock& clock, int channels, double rate, int ringSamples = 65536,
               bool int32 = false)
        : CVmDrv(nullptr, &clock), m_ringSamples(ringSamples), m_int32(int32)
    {
        std::lock_guard lock(m_Lock);
        for (int c = 0; c < channels; ++c) {
            auto* e = new CElectrode;
            e->m_strName = QStringLiteral("E%1").arg(c + 1);
            e->m_strConnector = QString::number(c + 1);
            e->m_dGain = 0.5;
            e->m_dOffset = 1.0;
            m_Hookup.Add(e);
        }
        m_Hookup.ActiveSize = channels;
        m_ActiveCount = channels;
        m_DeviceRate = rate;
        m_OutputRate = rate;
        if (channels > 0)
            InstallChain({});
        AddRef();
    }

    int GetOverscaleMask(int*) override { return 0; }
    CHookup* GetHookup() override
    {
        if (checkHookupLock && !LockHeldHere())
            ++unlockedHookupReads;
        return &m_Hookup;
    }
    double GetSampleRate() const override { return m_OutputRate; }
    double GetLowCut() const override { return 0.16; }
    double GetHighCut() const override { return 70.0; }
    void Reconfigure() override {}
    int Stimulate(int, int, int, int) override { return 0; }
    int SetCalibrator(int, const ImpedanceValue**) override { return 0; }
    int Query(DWORD code) override
    {
        return (code & 0xFFFF0000u) == DRV_QUERY_FLOAT_SAMPLES && m_int32 ? 1 : 0;
    }
    QString GetDescription() const override { return QStringLiteral("FakeDrv"); }
    void EditProperties() override { ++m_propertiesEdited; }

    // Frames k = next .. next + count - 1 of Sample().
    void PushFrames(int count)
    {
        std::lock_guard lock(m_Lock);
        const int n = GetActiveCount();
        std::vector<float> frame(static_cast<size_t>(n));
        for (int i = 0; i < count; ++i, ++m_next) {
            for (int c = 0; c < n; ++c)
                frame[size_t(c)] = Sample(m_next, c);
            PushFrame(frame.data());
        }
    }
    // Frames of the given values, channel after channel.
    void PushValues(const std::vector<float>& values)
    {
        std::lock_guard lock(m_Lock);
        const size_t n = size_t(GetActiveCount());
        for (size_t i = 0; i + n <= values.size(); i += n, ++m_next)
            PushFrame(values.data() + i);
    }
    // The first \a count samples of the next frame, the frame left open.
    void PushPartial(int count)
    {
        std::lock_guard lock(m_Lock);
        for (int c = 0; c < count; ++c)
            m_Chain.back()->Push(Sample(m_next, c));
    }
    // The rest of the frame PushPartial began.
    void FinishPartial(int pushed)
    {
        std::lock_guard lock(m_Lock);
        for (int c = pushed; c < GetActiveCount(); ++c)
            m_Chain.back()->Push(Sample(m_next, c));
        ++m_next;
        CountEmptyFrame(); // counts the frame for the clock
    }
    void Mark(double position) { AddSyncMark(position); }
    // What a worker's rebuild does: new electrodes of the same count.
    void RenameElectrodes(const QString& prefix)
    {
        std::lock_guard lock(m_Lock);
        const qsizetype count = m_Hookup.GetSize();
        m_Hookup.RemoveAllElectrodes();
        for (qsizetype c = 0; c < count; ++c) {
            auto* e = new CElectrode;
            e->m_strName = prefix + QString::number(c + 1);
            m_Hookup.Add(e);
        }
    }
    // What a device that announces itself anew makes its driver do: the
    // ring is freed and another takes its place.
    void RebuildChain()
    {
        std::lock_guard lock(m_Lock);
        InstallChain({}, kKeepState);
    }
    void SetReady(bool ready) { m_State = ready ? DRV_READY : DRV_NO_LINK; }
    COleDateTime StartTime() const { return m_StartTime; }
    std::int64_t Pushed() const { return m_next; }

    int m_propertiesEdited = 0;
    // With checkHookupLock, GetHookup counts the calls made without the
    // driver's lock.
    bool checkHookupLock = false;
    int unlockedHookupReads = 0;

protected:
    int OutputRingSize() const override { return m_ringSamples; }

private:
    // Whether the calling thread holds the lock: nothing else takes it in
    // these tests, so another thread fails to take it exactly then.
    bool LockHeldHere() const
    {
        bool held = false;
        std::thread([&] {
            held = !m_Lock.try_lock();
            if (!held)
                m_Lock.unlock();
        }).join();
        return held;
    }

    int m_ringSamples;
    bool m_int32;
    std::int64_t m_next = 0;
};

// The application: a driver, a manual clock, a cache folder.
class FakeApp final : public AppServices
{
public:
    // \a cache: the record cache folder; a new one when empty.
    explicit FakeApp(const QString& cache = {})
        : m_cache(cache.isEmpty() ? vmtest::MakeTempFolder(QStringLiteral("cache")) : cache)
    {
        SetAppServices(this);
    }
    ~FakeApp() override { SetAppServices(nullptr); }

    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    CVmDrv* GetDriver() const override { return driver; }
    bool IsDeviceReady() const override
    {
        return driver && driver->IsReady();
    }
    COleDateTime GetTime() const override { return clock.Now(); }
    QString GetRecCachePath() const override { return m_cache; }
    bool CheckFreeDiskSpace(const QString&) const override { return diskRoom; }
    ULONGLONG GetDiskFreeSpace(const QString& path) const override
    {
        return diskFree ? diskFree : AppServices::GetDiskFreeSpace(path);
    }
    ClipCutter* GetClipCutter() const override { return clipCutter; }
    QString GetVersionString() const override { return QStringLiteral("Version 6.0 Rev.1"); }
    // Waits until what the recorder and the documents asked to be made
    // durable is, as a test that reads their files after a crash needs.
    void WaitUntilDurable() const { GetDurableQueue()->Wait(); }
    Recorder* GetRecorder() const override { return recorder; }
    MediaProbe* GetMediaProbe() const override { return mediaProbe; }
    QString GetEegDir() const override { return eegDir; }
    int GetFileNameTemplate() const override { return fileNameTemplate; }
    QStringList GetVideoFolders() const override { return videoFolders; }
    // As the list does: a file named again moves to the top.
    void AddToRecentFileList(const QString& path) override
    {
        recentFiles.removeAll(path);
        recentFiles.prepend(path);
    }
    void UpdateFileListItem(QObject* document) override { indexed.push_back(document); }
    bool IsControlKeyDown() const override { return controlDown; }
    bool EditPatientInfo(CFileSummary& summary, QString* startTime) override
    {
        ++patientDialogs;
        return editPatient && editPatient(summary, startTime);
    }
    void ShowDurabilityNotice(const QString& text, bool lasting) override { notices.append({text, lasting}); }

    ManualDrvClock clock{0, COleDateTime(2024, 3, 5, 10, 0, 0)};
    CVmDrv* driver = nullptr;
    Recorder* recorder = nullptr;
    bool diskRoom = true;
    ULONGLONG diskFree = 0; // bytes free for a save; 0: what the disk has
    ClipCutter* clipCutter = nullptr;
    MediaProbe* mediaProbe = nullptr;
    QString eegDir;
    int fileNameTemplate = 0;
    QStringList videoFolders;
    QStringList recentFiles; // the newest first
    std::vector<QObject*> indexed;
    bool controlDown = false;
    // The patient dialog: edits the summary and the start text; false is
    // Cancel.
    std::function<bool(CFileSummary&, QString*)> editPatient;
    int patientDialogs = 0;
    // What the status bar was told of making records durable.
    QList<std::pair<QString, bool>> notices;

private:
    QString m_cache;
};

// Counts the new-data messages that reach its window.
class FakeView final : public RecorderView
{
public:
    FakeView() { m_window.m_view = this; }
    QObject* GetViewWindow() override
    {
        if (onWindow)
            onWindow();
        return &m_window;
    }
    // Delivers what was posted; returns the new-data messages so far.
    int Delivered()
    {
        QCoreApplication::sendPostedEvents(&m_window);
        return newData;
    }

    int newData = 0;
    std::function<void()> onWindow; // runs inside the recorder's post

private:
    class Window final : public CMessageReceiver<QObject>
    {
    public:
        Window()
        {
            m_messages.On(WM_DRV_NEWDATA, [this](const AppMessageEvent&) {
                ++m_view->newData;
                return 0;
            });
        }
        FakeView* m_view = nullptr;
    };
    Window m_window;
};

// The application's recorder running for a view over a driver of
// \a channels at \a rate whose ring held 150 frames, so that the start
// need not wait; at its end the recorder stops and the driver goes.
class RunningRecorder
{
public:
    RunningRecorder(FakeApp& app, int channels, int rate)
        : m_app(app), driver(new FakeDriver(app.clock, channels, rate))
    {
        app.driver = driver;
        app.recorder = &recorder;
        driver->PushFrames(150);
        started = recorder.StartRecorder(&view) == 1;
    }
    ~RunningRecorder()
    {
        recorder.StopRecorder(&view);
        m_app.recorder = nullptr;
        m_app.driver = nullptr;
        driver->Release();
    }
    RunningRecorder(const RunningRecorder&) = delete;
    RunningRecorder& operator=(const RunningRecorder&) = delete;

private:
    FakeApp& m_app;

public:
    FakeDriver* const driver;
    Recorder recorder;
    FakeView view;
    bool started = false;
};

// Feeds the recorder \a seconds of \a driver's frames at \a rate, \a perPoll
// a poll, the clock following, on a disk that keeps up: what a poll asked
// to be made durable is before the next. \a afterPoll runs after each poll.
inline void RecordSeconds(FakeApp& app, FakeDriver& driver, Recorder& recorder, int seconds, int rate, int perPoll,
                   const std::function<void()>& afterPoll = {})
{
    for (int poll = 0; poll < seconds * rate / perPoll; ++poll) {
        driver.PushFrames(perPoll);
        app.clock.Advance(1000 * perPoll / rate);
        recorder.Poll();
        recorder.WaitForSync();
        if (afterPoll)
            afterPoll();
    }
}

// The machine restarted, for the life of the object: another boot id. A
// file written before then holds only what was made durable.

class ScopedRestart
{
public:
    ScopedRestart() { CFile::SetBootId(QByteArray(16, '\x5a')); }
    ~ScopedRestart() { CFile::SetBootId({}); }
    ScopedRestart(const ScopedRestart&) = delete;
    ScopedRestart& operator=(const ScopedRestart&) = delete;
};

// Gives the file \a path the time of change \a seconds from now (a clock
// that came back behind after a restart: ahead of it; an old file: far
// before it).
inline bool SetChangeTime(const QString& path, qint64 seconds)
{
    struct timeval times[2] {};
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec += seconds;
    times[1] = times[0];
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads what \a process prints into \a out until it reported "written N"
// with N at least \a atLeast (or a minute passed, or it ended), kills it
// with SIGKILL and reads the rest. Returns the largest N reported.
inline long long KillAfterWritten(QProcess& process, QString& out, long long atLeast)
{
    const QRegularExpression written(QStringLiteral("written (\\d+)\\n"));
    auto largest = [&] {
        long long reported = 0;
        for (const QRegularExpressionMatch& m : written.globalMatch(out))
            reported = std::max(reported, m.captured(1).toLongLong());
        return reported;
    };
    QElapsedTimer waited;
    waited.start();
    while (largest() < atLeast && waited.elapsed() < 60000
           && process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        out += QString::fromUtf8(process.readAllStandardOutput());
    }
    process.kill();
    process.waitForFinished(10000);
    out += QString::fromUtf8(process.readAllStandardOutput());
    return largest();
}

template <class T>
T ValueAt(const QByteArray& bytes, qsizetype offset)
{
    T value{};
    if (offset >= 0 && offset + qsizetype(sizeof value) <= bytes.size())
        std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

// Holds every durable call made away from the recording thread until it is
// let go. One made on the recording thread is counted and, when
// \a ownCallsLetGo, lets every held call go at once, so that a recorder that
// waits for them does not hang; else it runs.
class HeldDisk
{
public:
    explicit HeldDisk(std::thread::id recording, bool ownCallsLetGo = true)
        : m_recording(recording), m_ownCallsLetGo(ownCallsLetGo)
    {
        CFile::SetFaultHook([this](CFile::Fault fault, const QString& path) {
            if (fault != CFile::Fault::Flush && fault != CFile::Fault::FolderFlush
                && fault != CFile::Fault::DurableWrite)
                return 0;
            if (m_before) {
                if (const int error = m_before(fault, path))
                    return error;
            }
            std::unique_lock lock(m_mutex);
            if (fault == CFile::Fault::Flush)
                m_flushed << path;
            if (std::this_thread::get_id() == m_recording) {
                m_onRecordingThread << path;
                if (!m_ownCallsLetGo)
                    return 0;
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

    // Asked first of every durable call, on the calling thread: a call it
    // fails (with the errno returned) is neither held nor counted. Set it
    // before any call comes.
    void Before(CFile::FaultHook before) { m_before = std::move(before); }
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
    // The files synced so far, held or not, in order.
    QStringList Flushed()
    {
        std::lock_guard lock(m_mutex);
        return m_flushed;
    }
    // Until a durable call is held, which the recorder's start asked for.
    void WaitUntilHolding()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held > 0 || !m_holding; });
    }

private:
    const std::thread::id m_recording;
    const bool m_ownCallsLetGo;
    CFile::FaultHook m_before;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::condition_variable m_changed;
    bool m_holding = true;
    int m_held = 0;
    QStringList m_onRecordingThread;
    QStringList m_flushed;
};

} // namespace storagetest
