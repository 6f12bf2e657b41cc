// vmtool dump prints what the legacy reader makes of a file.

#include "tests/legacy/LegacyFixture.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace legacytest;

namespace {

// Runs the built vmtool as a child process and compares what its dump command reports with files
// the tests have just written. Each test builds a legacy file in a temporary folder, passes its
// path to Dump, and checks the exit code before or together with the text in ToolRun. Output is
// matched by fragments, so text between them may change without failing a test.
struct ToolRun {
    int code = -1;
    QString out, err;
};

ToolRun Dump(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH), QStringList{QStringLiteral("dump")} + args);
    ToolRun run;
    // False on a failed start as well as after 60 seconds; the code then stays -1, which matches
    // none of the exit codes expected below.
    if (!tool.waitForFinished(60000))
        return run;
    run.code = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

TEST(VmtoolDump, PrintsALegacyRecord)
{
    const QString folder = vmtest::MakeTempFolder();
    PerChunkFile file;
    file.schema = 3;
    file.chunks = {RampChunk(400, 1000000, 1)};
    // The two 0xFF bytes come back as signed values, hence "group -1 value -1" in the expected
    // text.
    file.events = {{200, "Start", 0xFF, 0xFF}};
    file.sinchro = std::vector<DWORD>{401};
    FileInfo info;
    info.family = QStringLiteral("Doe");
    info.day = 3;
    info.month = 4;
    info.year = 1960;
    file.fileInfo = info;
    const QString path = folder + QStringLiteral("/old.eeg");
    WritePerChunkFile(path, file);

    const ToolRun run = Dump({path});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Each fragment is searched for on its own, so their order is not checked. The 400 frames at
    // 200 Hz last 2 seconds and cover ticks 0..800, two ticks a frame.
    for (const char* line : {
             "shape: per chunk, schema 3\n",
             "chunks: 1, 400 frames\n",
             ", length 400 (margin 0), 200 Hz, 4 bytes a frame, offset 0, high-pass 0.5 Hz, "
             "ticks 0..800\n",
             "  hookup \"old\", 2 of 2 in use: Fp1 (1), A1 (2)\n",
             "  montage \"mono\": Fp1-A1; 0 pseudo-electrodes\n",
             "  sync: 0 50\n",
             "  first frame: 0 1\n",
             "events: 3\n",
             "group -1 value -1 \"Start\"\n",
             "patient: \"Doe\" \"\" \"\", id \"\", born 3.4.1960, sex -1, left-handed 0",
         })
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(line)))
            << line << "\n"
            << run.out.toStdString();
}

TEST(VmtoolDump, PrintsTheVideoSegments)
{
    const QString folder = vmtest::MakeTempFolder();
    SingleStreamFile file;
    file.schema = 16;
    file.recordStart = COleDateTime(2006, 7, 8, 9, 10, 11);
    // The empty entry is counted as lost, yet still gets its own line, with zero dates
    // (1899-12-30) and no file name.
    file.segments = {QStringLiteral("D:\\video\\a.wmv"), std::nullopt};
    const QString path = folder + QStringLiteral("/segments.eeg");
    WriteSingleStreamFile(path, file);

    const ToolRun run = Dump({path});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // The used length is in 100 ns units: 50000000 is the 5 seconds from 09:10:11 to 09:10:16.
    // Backslashes in the file name are printed doubled.
    for (const char* line : {
             "video segments: 2 (1 lost)\n",
             "  0: 2006-07-08 09:10:11.000 to 2006-07-08 09:10:16.000, camera 0, body version 10, "
             "used 0+50000000, file \"D:\\\\video\\\\a.wmv\"\n",
             "  1: 1899-12-30 00:00:00.000 to 1899-12-30 00:00:00.000, camera 0, body version 4, "
             "used 0+0, file \"\"\n",
         })
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(line)))
            << line << "\n"
            << run.out.toStdString();
}

TEST(VmtoolDump, RefusesWhatItCannotRead)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString text = folder + QStringLiteral("/text.eeg");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text");
    // Closing flushes the text to disk before the child process opens the file.
    file.close();
    EXPECT_EQ(Dump({text}).code, 1);
    // A missing path gives 2, apart from the 1 for a file that cannot be read.
    EXPECT_EQ(Dump({}).code, 2);

    SingleStreamFile nine;
    nine.schema = 9;
    const QString old = folder + QStringLiteral("/nine.eeg");
    WriteSingleStreamFile(old, nine);
    const ToolRun run = Dump({old});
    EXPECT_EQ(run.code, 1);
    // The exit code is the same as for plain text, so only the message shows that the schema was
    // the reason.
    EXPECT_TRUE(run.err.contains(QStringLiteral("Version mistmatch CVmDoc")))
        << run.err.toStdString();
}

} // namespace
