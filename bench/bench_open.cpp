// Opening a record with video (the document's open, its consistency check
// included), on the clock.
//
// Whole: a one-minute record with 51 stored video segments of 10 s that
// needs no repair, its segments with frame tables (1) or without (0).
//
// Repair: a record whose stored segment a killed writer left (640x480 with
// sound, 10 or 60 s), stored whole as a save without a cutter stores it (a
// save with one stores it repaired): the open that repairs it into a copy
// beside the record (Copy/1), and an open of it again before the repair was
// saved (Copy/0).

#include "bench/BenchChunk.h"
#include "model/AppServices.h"
#include "platform/CFile.h"
#include "platform/media/synth/TestMediaMaker.h"
#include "playback/MediaClipCutter.h"
#include "storage/CVmDoc.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

const COleDateTime kStart(2024, 3, 5, 10, 0, 0);
constexpr int kSegments = 51;
constexpr double kRate = 200;
constexpr int kRecordSeconds = 60;
constexpr LONGLONG kUnitsPerSecond = 10000000;

class OpenApp final : public AppServices
{
public:
    explicit OpenApp(QString cache) : m_cache(std::move(cache)) { SetAppServices(this); }
    ~OpenApp() override { SetAppServices(nullptr); }
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    QString GetRecCachePath() const override { return m_cache; }
    ClipCutter* GetClipCutter() const override { return m_cutting ? &m_cutter : nullptr; }
    void SetCutting(bool cutting) { m_cutting = cutting; }

private:
    QString m_cache;
    mutable MediaClipCutter m_cutter;
    bool m_cutting = true;
};

// A minute of 19 channels at 200 Hz, in a chunk file of its own.
void AddMinute(CVmDoc& doc, const QString& folder)
{
    CChunk* chunk = NewBenchChunk(19, kRate, int(kRecordSeconds * kRate), kStart);
    chunk->m_nFileOffset = 0;
    chunk->m_strFileName = folder + QStringLiteral("/a.chunk");
    QFile frames(chunk->m_strFileName);
    frames.open(QIODevice::WriteOnly);
    frames.write(QByteArray(qsizetype(chunk->m_nLength) * chunk->m_nBytesPerSample, '\0'));
    doc.m_Chunks.Add(chunk);
}

void AddSegment(CVmDoc& doc, const QString& path, double beginSeconds, LONGLONG length,
                const std::vector<LONGLONG>& times)
{
    auto* segment = new CVideoSegment;
    segment->m_avi = path;
    segment->m_begin = kStart + COleDateTimeSpan(beginSeconds / 86400.0);
    segment->m_end = segment->m_begin + COleDateTimeSpan(double(length) / CVideoSegment::kUnitsPerDay);
    segment->m_ref_length = segment->m_recorded_length = length;
    segment->m_frame_times = times;
    segment->SmoothFrameTimes();
    segment->m_index = int(doc.m_Videos.Add(segment));
}

// Saves at \a path a minute of EEG with \a count segments of \a length,
// a second apart from the start, on \a media, once it was \a made.
bool SaveRecord(const QString& path, MediaStatus made, const QString& media, int count, LONGLONG length,
                const std::vector<LONGLONG>& times)
{
    if (made != MediaStatus::ok)
        return false;
    CVmDoc doc;
    AddMinute(doc, QFileInfo(path).absolutePath());
    for (int i = 0; i < count; ++i)
        AddSegment(doc, media, i, length, times);
    return doc.OnSaveDocument4(path) != 0;
}

double OpenSeconds(const QString& path, bool* changed = nullptr)
{
    CVmDoc doc;
    const auto start = std::chrono::steady_clock::now();
    const bool opened = doc.OnOpenDocument(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (changed)
        *changed = opened && doc.IsModified();
    return opened ? seconds : -1;
}

void BM_OpenWholeRecord(benchmark::State& state)
{
    const bool tables = state.range(0) != 0;
    QTemporaryDir folder;
    OpenApp app(folder.path());
    TestMediaPlan plan;
    plan.seconds = 10;
    plan.soundRate = 8000;
    const QString media = folder.filePath(QStringLiteral("cam.wmv"));
    const QString path = folder.filePath(QStringLiteral("whole.tarvik_eeg"));
    const std::vector<LONGLONG> times = tables ? TestMediaMaker::PlanFrameTimes(plan) : std::vector<LONGLONG>{};
    if (!SaveRecord(path, TestMediaMaker().Make(media, plan), media, kSegments, 10 * kUnitsPerSecond, times)) {
        state.SkipWithError("no record");
        return;
    }
    int changed = 0;
    for (auto _ : state) {
        bool opened = false;
        const double seconds = OpenSeconds(path, &opened);
        if (seconds < 0)
            state.SkipWithError("the record did not open");
        changed += opened ? 1 : 0;
        state.SetIterationTime(seconds);
    }
    // Opens that marked the record changed.
    state.counters["changed"] = benchmark::Counter(changed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenWholeRecord)->ArgName("Tables")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenRecordToRepair(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const bool copy = state.range(1) != 0;
    QTemporaryDir folder;
    OpenApp app(folder.path());
    TestMediaPlan plan;
    plan.seconds = seconds;
    plan.width = 640;
    plan.height = 480;
    plan.soundRate = 8000;
    const QString killed = folder.filePath(QStringLiteral("killed.wmv"));
    const QString path = folder.filePath(QStringLiteral("killed.tarvik_eeg"));
    app.SetCutting(false);
    const bool saved = SaveRecord(path, TestMediaMaker().MakeUnfinished(killed, plan), killed, 1,
                                  seconds * kUnitsPerSecond, {});
    app.SetCutting(true);
    if (!saved) {
        state.SkipWithError("no record");
        return;
    }
    const QString repaired = path + QStringLiteral("_recovery_0");
    int changed = 0;
    for (auto _ : state) {
        if (copy)
            QFile::remove(repaired);
        else if (!QFile::exists(repaired))
            OpenSeconds(path);
        bool marked = false;
        const double opened = OpenSeconds(path, &marked);
        if (opened < 0 || !QFile::exists(repaired))
            state.SkipWithError("the record was not repaired");
        changed += marked ? 1 : 0;
        state.SetIterationTime(opened);
    }
    // Opens that marked the record changed.
    state.counters["changed"] = benchmark::Counter(changed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenRecordToRepair)
    ->ArgNames({"Seconds", "Copy"})
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({60, 1})
    ->Args({60, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
