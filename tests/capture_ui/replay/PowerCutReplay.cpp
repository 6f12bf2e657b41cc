// power_cut_replay [--wait MS] [--seconds S] [--step MS]: the replay of
// scripts/bench-power-cut. Records S seconds (12) of EEG beside the
// generated camera with its sound, on a disk whose every call that makes
// data durable first waits MS milliseconds (0), every change through the
// file layer logged, and goes on logging until the durable steps the
// record left ran. Then, every STEP milliseconds (250) of that time, it
// rebuilds the record cache as a power cut and as a kill then would have
// left it, runs start-up recovery on each, and prints what the rebuilt
// record keeps against what the kill keeps (what had been written), and
// at the end the worst losses, at the record's start and after.

#include "tests/capture_ui/PowerCutVideoSession.h"
#include "tests/support/TestEnv.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: power_cut_replay [--wait MS] [--seconds S] [--step MS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    vmtest::IsolateEnvironment();
    int result = 0;
    {
        QApplication application(argc, argv);
        int waitMs = 0;
        double seconds = 12;
        int stepMs = 250;
        const QStringList args = QCoreApplication::arguments().mid(1);
        for (int i = 0; i < args.size(); i += 2) {
            bool ok = i + 1 < args.size();
            const double value = ok ? args[i + 1].toDouble(&ok) : 0;
            if (!ok || value < 0)
                return Usage();
            if (args[i] == QLatin1String("--wait"))
                waitMs = int(value);
            else if (args[i] == QLatin1String("--seconds") && value >= 1)
                seconds = value;
            else if (args[i] == QLatin1String("--step") && value >= 10)
                stepMs = int(value);
            else
                return Usage();
        }

        const PowerCutFolder folder(QStringLiteral("power-cut-replay"));
        const QString root = folder.Path();
        const QString cache = root + QStringLiteral("/cache/records");
        SimPowerCutDisk disk(root);
        // There before the record, as the workstation makes it at its start.
        CFile::MakeFolders(cache);
        // The slow disk: every durable call waits in the thread that makes it.
        CFile::SetFaultHook([waitMs](CFile::Fault fault, const QString&) {
            if (waitMs > 0
                && (fault == CFile::Fault::Flush || fault == CFile::Fault::FolderFlush
                    || fault == CFile::Fault::DurableWrite))
                std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            return 0;
        });
        powercut::Session session;
        const bool recorded =
            powercut::RunSession(disk, cache, qint64(seconds * 1000), 5.0, true, session);
        CFile::SetFaultHook({});
        disk.Stop();
        if (!recorded) {
            std::fprintf(stderr, "power_cut_replay: %s\n", qPrintable(session.error));
            result = 1;
        } else {
            MediaClipCutter cutter;
            std::mt19937 random(95);
            const qint64 end = session.timeline.back().second;
            std::printf("%7s | %7s %7s %7s %7s | %7s %7s %7s %7s\n", "cut s", "EEG", "killed", "cut", "lost",
                        "video", "killed", "cut", "lost");
            const auto shown = [](const powercut::Kept& kept, double value) {
                return kept.rebuilt ? QString::number(value, 'f', 2) : QStringLiteral("none");
            };
            double worstStart = 0, worst = 0, worstVideo = 0, worstKilled = 0, worstKilledVideo = 0;
            int none = 0, cuts = 0;
            for (qint64 at = 0; at <= end + stepMs; at += stepMs) {
                qsizetype position = session.recordBegin;
                for (const auto& [op, ms] : session.timeline)
                    position = ms <= at ? op : position;
                double eeg = 0;
                for (const auto& [op, ms] : session.fed)
                    eeg = op <= position ? double(ms) / 1000.0 : eeg;
                disk.Rebuild(position, SimPowerCutDisk::Cut::none, random);
                const double video = powercut::WrittenVideo(session.begins);
                const powercut::Kept killed = powercut::Recover(cache, session.recordStart, cutter);
                disk.Rebuild(position, SimPowerCutDisk::Cut::dropped, random);
                const powercut::Kept kept = powercut::Recover(cache, session.recordStart, cutter);
                const double lost = std::max(0.0, eeg - kept.eeg);
                const double videoLost = std::max(0.0, video - (kept.pictures > 0 ? kept.video : 0.0));
                ++cuts;
                none += eeg > 0 && !kept.rebuilt ? 1 : 0;
                double& worstHere = at <= 3000 ? worstStart : worst;
                worstHere = std::max(worstHere, lost);
                worstVideo = std::max(worstVideo, videoLost);
                worstKilled = std::max(worstKilled, eeg - killed.eeg);
                worstKilledVideo = std::max(worstKilledVideo, video - (killed.pictures > 0 ? killed.video : 0.0));
                std::printf("%7.2f | %7.2f %7s %7s %7.2f | %7.2f %7s %7s %7.2f\n", double(at) / 1000.0, eeg,
                            qPrintable(shown(killed, killed.eeg)), qPrintable(shown(kept, kept.eeg)), lost, video,
                            qPrintable(shown(killed, killed.video)), qPrintable(shown(kept, kept.video)), videoLost);
            }
            std::printf("wait %d ms, %d cuts: a kill loses at most %.2f s of EEG and %.2f s of video; a power cut "
                        "rebuilds no record at %d, and loses at most %.2f s of EEG in the first 3 s, %.2f s after, "
                        "and %.2f s of video\n",
                        waitMs, cuts, worstKilled, worstKilledVideo, none, worstStart, worst, worstVideo);
        }
    }
    vmtest::CleanUpEnvironment();
    return result;
}
