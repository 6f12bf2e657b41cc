// vmtool render: a page of a generated record, drawn by the view offscreen,
// and the EEG strip of a video clip's frame.

#include "storage/CVmDoc.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

using namespace displaytest;

namespace {

int RunVmtool(const QStringList& args, QString* output = nullptr)
{
    const vmtest::ProgramRun run =
        vmtest::RunProgram(QStringLiteral(VMTOOL_PATH), QStringList{QStringLiteral("render")} + args, 60000);
    if (output)
        *output = run.out + run.err;
    return run.exitCode;
}

// A record of 20 s at 500 Hz in \a folder: eight channels of a slow square
// wave and a sine.
QString MakeRecord(const QString& folder)
{
    const QString record = SaveGeneratedRecord(folder, 10000, 8, 500, [](int c, std::int64_t k) {
        return c % 2 ? ((k / 300) % 2 ? 60.0 : -60.0) : 50.0 * std::sin(k * 0.05 + c);
    });
    EXPECT_FALSE(record.isEmpty());
    return record;
}

} // namespace

TEST(VmtoolRender, TheStripOfAClipFrameAtAGivenPlace)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("strip"));
    const QString record = MakeRecord(folder);
    const auto strip = [&](const QString& at, const QString& scale, const QString& out, QString* output) {
        return RunVmtool({record, QStringLiteral("--at"), at, QStringLiteral("--speed"), QStringLiteral("30"),
                          QStringLiteral("--strip"), QStringLiteral("--scale"), scale, QStringLiteral("--marker"),
                          QStringLiteral("0.25"), QStringLiteral("--size"), QStringLiteral("640x200"), out},
                         output);
    };
    QString output;
    const QString five = folder + QStringLiteral("/s5.png"), six = folder + QStringLiteral("/s6.png");
    ASSERT_EQ(strip(QStringLiteral("5"), QStringLiteral("100"), five, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("strip 640x200, 100 px/s, scale 100"))) << output.toStdString();
    ASSERT_EQ(strip(QStringLiteral("6"), QStringLiteral("100"), six, nullptr), 0);
    ASSERT_EQ(strip(QStringLiteral("5"), QStringLiteral("200"), folder + QStringLiteral("/s200.png"), &output), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("200 px/s, scale 200"))) << output.toStdString();

    const QImage a = QImage(five).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(six).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), QSize(640, 200));
    // The cursor bar at a quarter of the width, the frame's time under it.
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(a.pixel(159, y) & 0xFFFFFF, 0x804040u) << y;
        EXPECT_EQ(a.pixel(160, y) & 0xFFFFFF, 0x804040u) << y;
    }
    // A second later the traces lie 100 px further left, to the pixel
    // (short of the scale bar at the right).
    int differences = 0, dark = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 170; x < 580; ++x) {
            // (A level of antialiasing may differ: the times of the two
            // frames are not whole pixels apart to the last bit.)
            const QRgb p = a.pixel(x, y), q = b.pixel(x - 100, y);
            differences += x - 100 != 159 && x - 100 != 160
                           && (std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1
                               || std::abs(qBlue(p) - qBlue(q)) > 1);
            dark += qGray(a.pixel(x, y)) < 128;
        }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(dark, 400);
    // The frame's labels: the first trace's name at the top left, the scale
    // bar's microvolts at the right bottom, black on white.
    const auto blackOnWhite = [&a](const QRect& box) {
        int black = 0, white = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                black += qRed(a.pixel(x, y)) < 60 && qBlue(a.pixel(x, y)) < 60;
                white += qGray(a.pixel(x, y)) > 245;
            }
        return black > 5 && white > 5;
    };
    EXPECT_TRUE(blackOnWhite(QRect(0, 0, 12, 8)));
    EXPECT_TRUE(blackOnWhite(QRect(600, 140, 40, 20)));
    EXPECT_EQ(strip(QStringLiteral("5"), QStringLiteral("0"), five, nullptr), 2);
}

TEST(VmtoolRender, APageOfARecordAtAGivenPlace)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("render"));
    const QString record = MakeRecord(folder);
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
    // A file that does not open, or holds no record, is refused with the
    // reason.
    const QString none = folder + QStringLiteral("/none.tarvik_eeg");
    EXPECT_EQ(RunVmtool({none, first}, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("cannot open %1: %1 was not found.").arg(none)))
        << output.toStdString();
    const QString garbage = folder + QStringLiteral("/garbage.tarvik_eeg");
    vmtest::WriteFile(garbage, QByteArray(300, 'g'));
    EXPECT_EQ(RunVmtool({garbage, first}, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("cannot open %1: Failed to open document.").arg(garbage)))
        << output.toStdString();
    // Past the record's end there is nothing to draw: a message, no blank page.
    const QString past = folder + QStringLiteral("/past.png");
    EXPECT_EQ(RunVmtool({record, QStringLiteral("--at"), QStringLiteral("20"), past}, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("past the end of the record, which is 20.000 s long")))
        << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(past));
}
