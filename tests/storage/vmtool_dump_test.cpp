// vmtool dump shows what a record container holds.

#include "storage/CVmDoc.h"
#include "tests/storage/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

using namespace documenttest;

namespace {

// Runs the tool to its end and returns standard output followed by standard error. A text can be
// looked for without knowing its stream, but the order between the two streams is lost.
QString RunTool(const QStringList& args, int* exitCode)
{
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH), args);
    EXPECT_TRUE(tool.waitForFinished(60000));
    *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

TEST(VmtoolDump, ShowsBlocksHistoryAndRecords)
{
    modeltest::FakeApp app;
    const QString folder = vmtest::MakeTempFolder();
    const QString path = folder + "/dump.tarvik_eeg";
    {
        // The scope ends the document's life before the tool opens the same file from another
        // process.
        CVmDoc doc;
        const COleDateTime t0(2024, 3, 5, 10, 0, 0);
        // 250 frames of 3 channels at 2 bytes are 1500 bytes of samples. They lie at offset 0 of
        // the container, which is why the first content block is expected at offset 1500. Changing
        // these numbers changes the expected text.
        doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/a.chunk", 16, 250, 3), 16, 250, 3, t0));
        doc.m_Events.InsertSorted(NewEvent(t0 + COleDateTimeSpan(0, 0, 0, 1), "mark"));
        auto* interval = new ARange(QStringLiteral("rest"));
        interval->AddRange(t0, t0 + COleDateTimeSpan(0, 0, 0, 2));
        doc.m_Intervals.Add(interval);
        auto* montage = new CMontage;
        montage->m_strName = QStringLiteral("mono");
        montage->AddTrace(NewTrace("E1", "E2"));
        doc.m_Montages.Add(montage);
        ASSERT_TRUE(doc.OnSaveDocument4(path));
        // Adds a second content block to the container. The dump then shows two blocks and two
        // history entries, the second being current, with entry 0 as its parent.
        ASSERT_TRUE(doc.AppendContentSave(CVmDocSaveHistoryItem::kSavedAtRecordStop));
    }
    int exitCode = -1;
    const QString out = RunTool({QStringLiteral("dump"), path}, &exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    // Each piece is looked for on its own, so their order isn't checked. Pieces that span a line
    // break do tie an entry to its heading, and those that stop early leave out values such as the
    // image size.
    for (const char* expected :
         {"blocks: 2\n", "  block 0: offset 1500, image ", "(current)\n",
          "save history: 2, current 1\n", " kind 0 parent -1 offset 1500\n", " kind 2 parent 0 offset ",
          "chunks: 1\n",
          "  #0 2024-03-05 10:00:00.000 - 2024-03-05 10:00:02.000, 100 Hz, 3 channels, 250 frames "
          "(+0 pre-trigger), 16-bit, offset 0",
          "events: 1\n  2024-03-05 10:00:01.000 \"mark\" group -1 value -1\n",
          "intervals: 1\n  \"rest\": 1 ranges\n", "montages: 1, current -1\n  \"mono\": 1 traces\n",
          "video segments: 0\n"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(expected))) << expected << "\n" << out.toStdString();

    // What the program would put in a message box is a plain message.
    const QString torn = folder + "/torn.tarvik_eeg";
    // Works on a copy, so the intact container isn't touched by the damage.
    ASSERT_TRUE(QFile::copy(path, torn));
    {
        QFile file(torn);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // A hundred stray bytes after the last block look like a save that was cut short. The
        // document falls back to the save before it, so the dump still succeeds and exits with 0.
        file.write(QByteArray(100, 'x'));
    }
    const QString repaired = RunTool({QStringLiteral("dump"), torn}, &exitCode);
    EXPECT_EQ(exitCode, 0) << repaired.toStdString();
    EXPECT_TRUE(repaired.contains(QStringLiteral("\nThe last save of ") + torn
                                  + QStringLiteral(" did not finish: the save before it was opened.")))
        << repaired.toStdString();
    EXPECT_FALSE(repaired.contains(QStringLiteral("Unanswered"))) << repaired.toStdString();

    // The exit codes differ: 1 for a container that can't be opened, 2 for a command line without
    // a path.
    RunTool({QStringLiteral("dump"), folder + "/none.tarvik_eeg"}, &exitCode);
    EXPECT_EQ(exitCode, 1);
    RunTool({QStringLiteral("dump")}, &exitCode);
    EXPECT_EQ(exitCode, 2);
}

// Both steps run in the tool's own processes, so the container written by one is read back by
// another. Cache, registry and container all lie in the test's temporary folder.
TEST(VmtoolDump, ADemoRecordSavedThroughADocument)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString path = folder + "/r.tarvik_eeg";
    int exitCode = -1;
    const QString recorded =
        RunTool({"record", "--driver", "demo", "--seconds", "3", "--cache", folder, "--registry",
                 folder + "/registry.reg", "--save", path},
                &exitCode);
    ASSERT_EQ(exitCode, 0) << recorded.toStdString();
    EXPECT_TRUE(recorded.contains("container: " + path + "\n")) << recorded.toStdString();

    const QString out = RunTool({QStringLiteral("dump"), path}, &exitCode);
    ASSERT_EQ(exitCode, 0) << out.toStdString();
    // The record was saved once, so there is one block and one history entry, number 0, where the
    // test above has two.
    EXPECT_TRUE(out.contains(QStringLiteral("blocks: 1\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("save history: 1, current 0\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("chunks: 1\n"))) << out.toStdString();
    // Captures the frame count. The file named at the end of the line must be the container
    // itself, which shows that the chunk no longer refers to the cache. The path is escaped
    // because its dots would otherwise match any character.
    const QRegularExpressionMatch chunk =
        QRegularExpression(QStringLiteral("  #0 .*, 100 Hz, 21 channels, (\\d+) frames \\(\\+100 "
                                          "pre-trigger\\), 16-bit, offset 0, .*, file ")
                           + QRegularExpression::escape(path) + u'\n')
            .match(out);
    ASSERT_TRUE(chunk.hasMatch()) << out.toStdString();
    // The record lasts at most as long as the tool measured around it, which
    // a loaded machine stretches beyond the 3 s asked for, and at least half
    // of those 3 s however late the driver ran its last pass.
    const QRegularExpressionMatch elapsed =
        QRegularExpression(QStringLiteral("elapsed: ([0-9.]+) s\n")).match(recorded);
    ASSERT_TRUE(elapsed.hasMatch()) << recorded.toStdString();
    // At 100 frames a second a measured 3.2 s allows 320 frames, and the 15 on top gives a limit
    // of 335.
    EXPECT_LE(chunk.captured(1).toInt(), elapsed.captured(1).toDouble() * 100 + 15) << out.toStdString();
    // Half of 3 s at 100 Hz is 150 frames.
    EXPECT_GE(chunk.captured(1).toInt(), 150) << out.toStdString();
}

} // namespace
