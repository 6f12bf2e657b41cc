// A power cut while the generated camera records with its sound beside the
// EEG, its file split after a few seconds: every change through the file
// layer is logged, and the record cache is rebuilt as a cut at each sync
// (both sides) and between syncs could have left it, and as a kill there
// leaves it. Start-up recovery rebuilds the record, repairing the killed
// video files, and at every cut each video file keeps every picture and
// sound packet its writer's last sync before the cut made durable. How far
// the video and its sound trail the EEG kept depends on how soon the
// writer's thread got its turn: printed, not bounded.

#include "tests/capture_ui/PowerCutVideoSession.h"


#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>

using namespace powercut;

namespace {

constexpr qint64 kRecordMs = 7000;
constexpr double kSplitSeconds = 3.0;

} // namespace

TEST(PowerCutVideo, EachVideoFileKeepsWhatItsWritersSyncsMadeDurableAtEveryCut)
{
    const PowerCutFolder folder(QStringLiteral("power-cut-video"));
    const QString root = folder.Path();
    const QString cache = root + QStringLiteral("/cache/records");
    SimPowerCutDisk disk(root);
    Session session;
    ASSERT_TRUE(RunSession(disk, cache, kRecordMs, kSplitSeconds, false, session)) << session.error.toStdString();
    disk.Stop();
    ASSERT_GE(session.files, 2) << "the camera's file split";
    const qsizetype recordBegin = session.recordBegin;
    const qsizetype recordEnd = session.recordEnd;
    const COleDateTime recordStart = session.recordStart;

    // Each sync inside the record, both sides, and half way between syncs.
    std::vector<qsizetype> cuts;
    qsizetype previousSync = recordBegin;
    for (qsizetype i = recordBegin; i < recordEnd; ++i) {
        if (!disk.IsSync(i))
            continue;
        if (i - previousSync > 2)
            cuts.push_back((previousSync + i) / 2);
        cuts.push_back(i);
        cuts.push_back(i + 1);
        previousSync = i;
    }
    cuts.push_back(recordEnd);

    // The syncs of the video files: as each left its file, a kill before
    // the first change it did not cover. The log is replayed forward only:
    // those states are rebuilt in turn with the cuts.
    std::map<qsizetype, qsizetype> coveredBy; // sync op, the first op it left out
    for (qsizetype i = recordBegin; i < recordEnd; ++i) {
        const SimPowerCutDisk::Op& op = disk.Ops()[size_t(i)];
        if (op.kind != CFile::Change::Flush || !op.path.endsWith(QLatin1String(".wmv")))
            continue;
        qsizetype covered = recordBegin;
        while (disk.Ops()[size_t(covered)].sequence < op.offset)
            ++covered;
        coveredBy[i] = covered;
    }
    std::set<qsizetype> points(cuts.begin(), cuts.end());
    for (const auto& [sync, covered] : coveredBy)
        points.insert(covered);
    std::map<qsizetype, Kept> synced;
    // What \a file kept as its last sync before op \a at left it.
    const auto keptBySync = [&](const QString& file, qsizetype at) -> std::optional<std::pair<qint64, qint64>> {
        qsizetype last = -1;
        for (const auto& [sync, covered] : coveredBy) {
            if (sync < at && disk.Ops()[size_t(sync)].path == file)
                last = sync;
        }
        if (last < 0)
            return std::nullopt;
        const Kept& kept = synced.at(coveredBy.at(last));
        const auto found = kept.segments.find(file);
        if (found == kept.segments.end())
            return std::nullopt;
        return found->second;
    };

    MediaClipCutter cutter;
    std::mt19937 random(95);
    double worstVideo = 0, worstSound = 0;
    int checked = 0;
    double lastPrinted = -1;
    std::printf("%8s %8s | %8s %8s %8s %8s %8s | %8s %8s\n", "at s", "EEG s", "video s", "sound s", "pictures",
                "packets", "lost s", "kill vid", "kill snd");
    const std::set<qsizetype> isCut(cuts.begin(), cuts.end());
    for (const qsizetype at : points) {
        if (!synced.count(at) && std::any_of(coveredBy.begin(), coveredBy.end(),
                                             [at](const auto& sync) { return sync.second == at; })) {
            disk.Rebuild(at, SimPowerCutDisk::Cut::none, random);
            synced[at] = Recover(cache, recordStart, cutter);
        }
        if (!isCut.count(at))
            continue;
        qint64 ms = 0;
        for (const auto& [op, recorded] : session.fed)
            ms = op <= at ? recorded : ms;
        disk.Rebuild(at, SimPowerCutDisk::Cut::none, random);
        const Kept killed = Recover(cache, recordStart, cutter);
        disk.Rebuild(at, SimPowerCutDisk::Cut::dropped, random);
        const Kept cut = Recover(cache, recordStart, cutter);
        const std::string where = "cut before op " + std::to_string(at) + ", " + std::to_string(ms) + " ms";
        // A segment the rebuilt record holds keeps what its writer made
        // durable.
        for (const auto& [file, counts] : cut.segments) {
            const auto durable = keptBySync(file, at);
            if (!durable)
                continue;
            EXPECT_GE(counts.first, durable->first) << where << ", pictures of " << file.toStdString();
            EXPECT_GE(counts.second, durable->second) << where << ", sound of " << file.toStdString();
            ++checked;
        }
        // How far behind the EEG kept, or what the writer had got out by
        // then when it was behind; nothing kept reaches the video's start.
        if (killed.pictures > 0) {
            const double due = std::min(cut.eeg, killed.video);
            worstVideo = std::max(worstVideo, due - (cut.pictures > 0 ? cut.video : killed.videoFrom));
        }
        if (killed.sounds > 0) {
            const double due = std::min(cut.eeg, killed.sound);
            worstSound = std::max(worstSound, due - (cut.sounds > 0 ? cut.sound : killed.soundFrom));
        }
        if (double(ms) / 1000.0 >= lastPrinted + 0.5 || at == recordEnd) {
            lastPrinted = double(ms) / 1000.0;
            std::printf("%8.2f %8.2f | %8.2f %8.2f %8lld %8lld %8.2f | %8.2f %8.2f\n", double(ms) / 1000.0, cut.eeg,
                        cut.video, cut.sound, static_cast<long long>(cut.pictures),
                        static_cast<long long>(cut.sounds), std::max(0.0, cut.eeg - cut.video), killed.video,
                        killed.sound);
        }
    }
    EXPECT_GT(checked, 0);
    std::printf("cuts: %zu, %d segments checked; worst lag behind the EEG: video %.2f s, sound %.2f s\n",
                cuts.size(), checked, worstVideo, worstSound);
}
