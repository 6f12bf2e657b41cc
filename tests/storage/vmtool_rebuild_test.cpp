// vmtool rebuild runs the start-up recovery on a record cache folder that a
// killed record left, and tells what each rebuilt record holds.

#include "tests/storage/StorageTestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace storagetest;

namespace {

// The streams are kept apart because the tests check how standard output begins, or all of it, and
// expect the usage text on standard error.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// vmtool rebuild ARGS.
ToolRun RunRebuild(const QStringList& args)
{
    QProcess tool;
    // The subcommand is put in front here, so an empty list runs a bare "vmtool rebuild".
    tool.start(QStringLiteral(VMTOOL_PATH), QStringList{QStringLiteral("rebuild")} + args);
    EXPECT_TRUE(tool.waitForFinished(120000));
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

// What the one "record ..." line says.
struct Held {
    // The -1 values mean that no line was found. Zero would not do, since a test that expects no
    // segments or pictures would then pass without a record line.
    double seconds = -1;
    int chunks = -1, events = -1, segments = -1, pictures = -1;
};

// Picks the totals out of the tool's output. For "record 5.8 s, 1 chunks, 2 events, 0 segments, 0
// pictures" it returns 5.8, 1, 2, 0 and 0.
Held RecordLine(const QString& out)
{
    // The line breaks at both ends make the pattern match a whole line, so it can't be found
    // inside another. The record line therefore can't be the first of the output.
    const QRegularExpression line(QStringLiteral(
        "\\nrecord ([\\d.]+) s, (\\d+) chunks, (\\d+) events, (\\d+) segments, (\\d+) pictures\\n"));
    const QRegularExpressionMatch m = line.match(out);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toDouble(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
            m.captured(5).toInt()};
}

// Starts \a program and kills it once it reported \a frames written; what
// it printed.
QString KilledAfter(const QString& program, const QStringList& args, long long frames, long long* reported)
{
    QProcess process;
    process.start(program, args);
    // A program that doesn't start fails here, before anything waits for its frame reports.
    EXPECT_TRUE(process.waitForStarted());
    QString out;
    *reported = KillAfterWritten(process, out, frames);
    return out;
}

} // namespace

TEST(VmtoolRebuild, AKilledRecordIsRebuiltWithEveryFrameAndEventReported)
{
    const QString cache = vmtest::MakeTempFolder(QStringLiteral("cache"));
    long long reported = 0;
    // The count reported may exceed 3000, so the checks below use the reported value and not the
    // threshold.
    const QString child = KilledAfter(QStringLiteral(CRASH_CHILD_PATH), {cache}, 3000, &reported);
    ASSERT_GE(reported, 3000) << child.toStdString();
    QStringList events;
    for (const QString& line : child.split(u'\n')) {
        // Drops the six characters of "event " and keeps the label, to be looked for in the
        // rebuilt record.
        if (line.startsWith(QLatin1String("event ")))
            events << line.mid(6);
    }
    // Without this, a child that printed no event would make the label loop below check nothing.
    ASSERT_FALSE(events.isEmpty());

    const ToolRun run = RunRebuild({cache});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("journals: 1\njournal: %1/").arg(cache))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QLatin1String("\nresult: restored\n"))) << run.out.toStdString();
    const Held held = RecordLine(run.out);
    // 500 frames a second after 100 pre-trigger frames.
    EXPECT_GE(held.seconds, double(reported - 100) / 500 - 0.005) << run.out.toStdString();
    EXPECT_EQ(held.chunks, 1);
    // The count must match exactly, so an event that was doubled in the rebuild fails as well as a
    // lost one.
    EXPECT_EQ(held.events, events.size());
    EXPECT_EQ(held.segments, 0);
    EXPECT_EQ(held.pictures, 0);
    for (const QString& label : events)
        EXPECT_TRUE(run.out.contains(QRegularExpression(QStringLiteral("\\nevent [\\d.]+ s: %1\\n").arg(QRegularExpression::escape(label)))))
            << label.toStdString();
}

TEST(VmtoolRebuild, ThePicturesOfAKilledRecordsVideoAreCounted)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("video"));
    const QString cache = folder + QStringLiteral("/cache");
    long long reported = 0;
    // The 120 s asked for are far more than 400 frames need at 100 Hz, so the kill comes in
    // mid-record and the save at the end isn't reached.
    const QString out = KilledAfter(QStringLiteral(VMTOOL_PATH),
                                    {QStringLiteral("record"), QStringLiteral("--driver"), QStringLiteral("demo"),
                                     QStringLiteral("--seconds"), QStringLiteral("120"), QStringLiteral("--cache"),
                                     cache, QStringLiteral("--save"), folder + QStringLiteral("/r.tarvik_eeg"),
                                     QStringLiteral("--video"), QStringLiteral("--progress")},
                                    400, &reported);
    ASSERT_GE(reported, 400) << out.toStdString();

    const ToolRun run = RunRebuild({cache});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QLatin1String("\nresult: restored\n"))) << run.out.toStdString();
    const Held held = RecordLine(run.out);
    // The demo driver gives 100 frames a second: 400 reported frames less 100 pre-trigger ones are
    // 3 s, so the bound is 2.995.
    EXPECT_GE(held.seconds, double(reported - 100) / 100 - 0.005) << run.out.toStdString();
    EXPECT_EQ(held.segments, 1) << run.out.toStdString();
    // How many pictures reached the file depends on the moment of the kill, so the test asks for
    // more than zero and no exact number.
    EXPECT_GT(held.pictures, 0) << run.out.toStdString();
}

TEST(VmtoolRebuild, AsksForOneCacheFolderThatExists)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("empty"));
    // No folder, a missing one, two folders, and an option in place of a folder: each is a usage
    // error, with exit code 2 and the usage text on standard error.
    const QList<QStringList> bad{{}, {folder + QStringLiteral("/missing")}, {folder, folder}, {QStringLiteral("--all")}};
    for (const QStringList& args : bad) {
        const ToolRun run = RunRebuild(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.err.contains(QLatin1String("usage: vmtool rebuild CACHE"))) << run.err.toStdString();
    }
    // A folder with no journal has nothing to rebuild.
    const ToolRun run = RunRebuild({folder});
    EXPECT_EQ(run.exitCode, 0);
    // The whole output is compared, so neither a journal nor a record line may follow the count.
    // An empty cache is a success, unlike a missing one.
    EXPECT_EQ(run.out, QStringLiteral("journals: 0\n"));
}
