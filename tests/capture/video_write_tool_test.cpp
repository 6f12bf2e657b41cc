// vmtool video write in real time: the frames it reads back stand at their
// stamps, and a run killed mid-file leaves a file whose stream copy keeps
// what was pushed a second or more before the kill.

#include "tests/capture/CaptureTestSupport.h"

#include "platform/media/MediaCopy.h"
#include "platform/media/synth/FrameNumberCode.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <set>

using namespace capturetest;

// Runs the vmtool program as a child process and judges it by the lines it prints and the file it
// leaves. A line starting with "file " names the output, each pushed picture gets a "push " line,
// and a run that ends by itself prints a summary last. The first test lets a run finish and checks
// its totals. The second kills a run, copies the broken file, and matches the frame numbers
// decoded from the copy's pixels with the push lines it had read.
TEST(VideoWriteTool, FramesReadBackStandAtTheirStamps)
{
    const QString cache = vmtest::MakeTempFolder();
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH),
               {QStringLiteral("video"), QStringLiteral("write"), QStringLiteral("--seconds"),
                QStringLiteral("4"), QStringLiteral("--jitter"), QStringLiteral("8"),
                QStringLiteral("--gap"), QStringLiteral("200"), QStringLiteral("--sound"),
                QStringLiteral("8000"), QStringLiteral("--cache"), cache});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QByteArray out = tool.readAllStandardOutput();
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith("file " + cache.toUtf8() + '/')) << lines.first().constData();
    // Four seconds make 100 pictures, so 25 a second. The leading newline ties the match to the
    // start of a line, which works because the file line comes before the first push.
    EXPECT_EQ(out.count("\npush "), 100);
    const QList<QByteArray> last = lines.last().split(' ');
    ASSERT_EQ(last.size(), 6) << lines.last().constData();
    EXPECT_EQ(last[0] + ' ' + last[1], "frames 100,");
    // Half a millisecond of rounding, and the date type's microsecond.
    EXPECT_LE(last[4].toDouble(), 0.502) << lines.last().constData();
}

TEST(VideoWriteTool, AKilledRunLeavesWhatItPushedASecondBefore)
{
    const QString cache = vmtest::MakeTempFolder();
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH),
               {QStringLiteral("video"), QStringLiteral("write"), QStringLiteral("--seconds"),
                QStringLiteral("60"), QStringLiteral("--sound"), QStringLiteral("8000"),
                QStringLiteral("--cache"), cache});
    ASSERT_TRUE(tool.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    QString path;
    std::vector<std::pair<qint64, qint64>> pushed; // frame, when its line came
    // A read can end in the middle of a line, so the rest stays here until its newline arrives,
    // and only whole lines are parsed.
    QByteArray pending;
    // Killed 2.5 s after its first push, however long it took to start.
    while (clock.elapsed() < 60000 && tool.state() == QProcess::Running
           && (pushed.empty() || clock.elapsed() - pushed.front().second < 2500)) {
        tool.waitForReadyRead(20);
        pending += tool.readAllStandardOutput();
        for (qsizetype end = 0; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("file "))
                path = QString::fromUtf8(line.mid(5));
            else if (line.startsWith("push "))
                pushed.emplace_back(line.mid(5).toLongLong(), clock.elapsed());
        }
    }
    // Taken before the kill, while a push is stamped only when its line is read. Both errors go
    // the same way: a frame that counts as a second old here is at least that old in truth.
    const qint64 killedAt = clock.elapsed();
    ASSERT_EQ(::kill(pid_t(tool.processId()), SIGKILL), 0);
    ASSERT_TRUE(tool.waitForFinished(5000));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_GE(pushed.size(), 50u);

    const QString repaired = path + QStringLiteral("_recovery");
    QString error;
    ASSERT_EQ(CopyMediaFile(path, repaired, &error), MediaStatus::ok) << qPrintable(error);
    MediaReader reader;
    ASSERT_EQ(reader.Open(repaired), MediaStatus::ok);
    EXPECT_GT(reader.GetDuration(), 0);
    std::set<qint64> kept;
    MediaStatus status = reader.SetRange(0, 0);
    MediaSample sample;
    while (status == MediaStatus::ok && (status = reader.GetNextSample(sample)) == MediaStatus::ok) {
        if (sample.kind == MediaKind::video)
            kept.insert(FrameNumberCode::Read(reinterpret_cast<const uint8_t*>(sample.data.constData()),
                                              sample.width, sample.height, sample.width * 3));
    }
    // Only frames old enough are held against the copy: with the kill at 2700 ms, a line read at
    // 1700 ms must be kept, and one at 1701 ms may be missing.
    for (const auto& [frame, at] : pushed) {
        if (at <= killedAt - 1000) {
            EXPECT_TRUE(kept.count(frame)) << "frame " << frame << " pushed " << killedAt - at
                                           << " ms before the kill";
        }
    }
}
