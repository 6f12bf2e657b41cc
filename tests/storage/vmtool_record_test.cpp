// vmtool record runs the real recorder over the demo and null drivers in
// an event loop; one run is killed mid-record.

#include "model/CChunk.h"
#include "storage/Recorder.h"
#include "tests/storage/StorageTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace storagetest;

namespace {

QString Field(const QString& out, const char* name)
{
    const QRegularExpression re(QStringLiteral("(?:^|\\n)%1: ([^\\n]*)\\n").arg(QLatin1String(name)));
    return re.match(out).captured(1);
}

QStringList Tool(const QStringList& args, int* exitCode)
{
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH), args);
    EXPECT_TRUE(tool.waitForFinished(120000));
    *exitCode = tool.exitCode();
    return {QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace

TEST(VmtoolRecord, DemoRecordHoldsAHundredFramesASecond)
{
    const QString cache = vmtest::MakeTempFolder(QStringLiteral("cache"));
    int rc = 0;
    const QStringList out = Tool({QStringLiteral("record"), QStringLiteral("--driver"),
                                  QStringLiteral("demo"), QStringLiteral("--seconds"),
                                  QStringLiteral("3"), QStringLiteral("--cache"), cache},
                                 &rc);
    ASSERT_EQ(rc, 0) << out[0].toStdString() << out[1].toStdString();
    const QString chunkPath = Field(out[0], "chunk");
    EXPECT_TRUE(chunkPath.startsWith(cache));
    EXPECT_EQ(Field(out[0], "rate"), QStringLiteral("100 Hz"));
    EXPECT_EQ(Field(out[0], "chunks"), QStringLiteral("1"));
    const double elapsed = Field(out[0], "elapsed").section(u' ', 0, 0).toDouble();
    const int frames = Field(out[0], "frames").toInt();
    EXPECT_GE(elapsed, 3.0);
    // The driver keeps to the wall clock: never more frames than the time
    // measured around the record allows (and a pass's worth it had queued),
    // and, however late a loaded machine ran its last pass, no fewer than
    // half of the seconds asked.
    EXPECT_LE(frames, elapsed * 100.0 + 15) << out[0].toStdString();
    EXPECT_GE(frames, 150) << out[0].toStdString();

    const CRefPtr<CChunk> chunk(Recorder::ReadChunkHeader(chunkPath));
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->GetSampleCount(), frames);
    EXPECT_EQ(chunk->GetChannelCount(), 21);
    EXPECT_EQ(chunk->m_nLeftMargin, 100);
    EXPECT_NEAR((chunk->m_timeEnd - chunk->m_timeStart).GetTotalSeconds(), frames / 100.0, 1e-6);
    // Closed normally: the header holds the size.
    EXPECT_EQ(ValueAt<ULONGLONG>(ReadAll(chunkPath), 12), ULONGLONG(QFileInfo(chunkPath).size()));

    const QStringList dump = Tool({QStringLiteral("dump"), chunkPath}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Field(dump[0], "frames"), QString::number(frames));
    EXPECT_EQ(Field(dump[0], "sample"), QStringLiteral("int16"));
    const QStringList syncDump = Tool({QStringLiteral("dump"), chunkPath.chopped(5) + QStringLiteral("sync")}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Field(syncDump[0], "records"), QStringLiteral("0"));
}

TEST(VmtoolRecord, AKilledRecorderLeavesEveryWrittenFrame)
{
    const QString cache = vmtest::MakeTempFolder(QStringLiteral("cache"));
    QProcess tool;
    tool.start(QStringLiteral(VMTOOL_PATH),
               {QStringLiteral("record"), QStringLiteral("--driver"), QStringLiteral("null"),
                QStringLiteral("--seconds"), QStringLiteral("120"), QStringLiteral("--cache"),
                cache, QStringLiteral("--progress")});
    ASSERT_TRUE(tool.waitForStarted());
    QString out;
    // Two seconds of recording past the pre-trigger frames.
    const long long reported = KillAfterWritten(tool, out, 300);
    ASSERT_GE(reported, 300) << out.toStdString();
    EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);

    const QString chunkPath = Field(out, "chunk");
    const QByteArray bytes = ReadAll(chunkPath);
    const CRefPtr<CChunk> chunk(Recorder::ReadChunkHeader(chunkPath));
    ASSERT_TRUE(chunk) << "the lock went with the process";
    EXPECT_EQ(ValueAt<double>(bytes, 4), chunk->m_timeStart.m_dt) << "never closed";
    EXPECT_LE(ValueAt<ULONGLONG>(bytes, 12), ULONGLONG(bytes.size())) << "what was durable";
    EXPECT_GE(chunk->m_nLength, reported) << "every frame reported as written is there";
    EXPECT_EQ(chunk->GetChannelCount(), 1);
    // The null driver's sawtooth runs on without a gap to the last frame.
    const qsizetype data = qsizetype(chunk->m_nFileOffset);
    ASSERT_EQ(bytes.size(), data + qsizetype(chunk->m_nLength) * 2);
    int gaps = 0;
    for (qsizetype i = data + 2; i < bytes.size(); i += 2) {
        const int previous = ValueAt<std::int16_t>(bytes, i - 2);
        gaps += ValueAt<std::int16_t>(bytes, i) != (previous + 1) % 256;
    }
    EXPECT_EQ(gaps, 0);
}
