// vmtool render: a page of a generated record, drawn by the view offscreen.

#include "storage/CVmDoc.h"
#include "tests/display/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>

using namespace displaytest;

namespace {

int RunVmtool(const QStringList& args, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VMTOOL_PATH), QStringList{QStringLiteral("render")} + args);
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(VmtoolRender, APageOfARecordAtAGivenPlace)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("render"));
    const QString data = folder + QStringLiteral("/r.chunk");
    // Eight channels of a slow square wave and a sine, 20 s at 500 Hz.
    generated::WriteChunkFile(data, 10000, 8, false, [](int c, std::int64_t k) {
        return c % 2 ? ((k / 300) % 2 ? 60.0 : -60.0) : 50.0 * std::sin(k * 0.05 + c);
    });
    const QString record = folder + QStringLiteral("/r.tarvik_eeg");
    {
        CVmDoc doc;
        doc.m_Chunks.Add(generated::NewChunk(data, 0, 10000, 8, 500, PaneFixture::kStart));
        auto* montage = new CMontage;
        generated::FillMonopolar(*montage, 8);
        doc.m_Montages.Add(montage);
        doc.m_nCurMontage = 0;
        ASSERT_TRUE(doc.OnSaveDocument4(record));
    }
    const QString first = folder + QStringLiteral("/at1.png");
    const QString second = folder + QStringLiteral("/at2.png");
    QString output;
    ASSERT_EQ(RunVmtool({record, QStringLiteral("--at"), QStringLiteral("1"), QStringLiteral("--speed"),
                         QStringLiteral("30"), QStringLiteral("--sens"), QStringLiteral("10"),
                         QStringLiteral("--size"), QStringLiteral("800x400"), first},
                        &output),
              0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("800x400, 30 mm/s, 10 uV/mm"))) << output.toStdString();
    ASSERT_EQ(RunVmtool({record, QStringLiteral("--at"), QStringLiteral("2"), QStringLiteral("--speed"),
                         QStringLiteral("30"), QStringLiteral("--sens"), QStringLiteral("10"),
                         QStringLiteral("--size"), QStringLiteral("800x400"), second}),
              0);
    const QImage a = QImage(first).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(second).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), QSize(800, 400));
    // Traces in the pane (right of the labels and their splitter).
    int dark = 0;
    for (int y = 0; y < 400; ++y)
        dark += qGray(a.pixel(300, y)) < 200;
    EXPECT_GE(dark, 8);
    // One second later is 100 px further left, to the pixel, above the
    // time labels.
    int differences = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 70 + 110; x < 700; ++x)
            differences += a.pixel(x, y) != b.pixel(x - 100, y);
    EXPECT_EQ(differences, 0);

    // Refusals.
    EXPECT_EQ(RunVmtool({record, QStringLiteral("--sens"), QStringLiteral("0"), first}), 2);
    EXPECT_EQ(RunVmtool({record, QStringLiteral("--size"), QStringLiteral("wide"), first}), 2);
    EXPECT_EQ(RunVmtool({record}), 2);
    EXPECT_EQ(RunVmtool({folder + QStringLiteral("/none.tarvik_eeg"), first}), 1);
    // Past the record's end there is nothing to draw: a message, no blank page.
    const QString past = folder + QStringLiteral("/past.png");
    EXPECT_EQ(RunVmtool({record, QStringLiteral("--at"), QStringLiteral("20"), past}, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("past the end of the record, which is 20.000 s long")))
        << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(past));
}
