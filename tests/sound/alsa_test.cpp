// The sound layer on real ALSA without a sound card: devices of the file
// plugin, defined in a ~/.asoundrc of the test's own home, feed capture
// from a file and keep what playback wrote; ALSA's null device runs both
// ways. Neither keeps time, so timing is tested on the fake devices.

#include "tests/sound/SoundTestSupport.h"

#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveOut.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

namespace {

using namespace soundtest;
using vmtest::WaitUntil;

// 6 dB of gain: the volume scale's 4096th step above full volume.
constexpr DWORD kVolume6dB = 0xFFFF + 4096;

// Each test has a home of its own; the devices' files stay in one folder
// for the suite, so every test's ~/.asoundrc has the same content.
QString& SoundFolder()
{
    // Created on first use and returned by reference, so the suite's set-up can assign the path
    // that the other helpers read.
    static QString folder;
    return folder;
}
QString InFile()
{
    return SoundFolder() + QStringLiteral("/in.raw");
}
QString OutFile()
{
    return SoundFolder() + QStringLiteral("/out.raw");
}

// ASSERT_TRUE needs a function returning void. On failure it leaves only this helper, and the
// calling test goes on, marked as failed. The file is closed, and its data written out, when the
// function returns.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty, so a comparison with expected samples
// fails rather than the read itself.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AlsaSoundTest : public ::testing::Test
{
protected:
    // ALSA reads the user's configuration once per process: one content
    // for every test of the process.
    static void SetUpTestSuite()
    {
        // The process number keeps test programs that run at the same time out of each other's
        // files.
        SoundFolder() = QDir::tempPath() + QStringLiteral("/velmora-sound-") +
                        QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(SoundFolder());
    }
    static void TearDownTestSuite()
    {
        QDir(SoundFolder()).removeRecursively();
    }
    void SetUp() override
    {
        const QByteArray folder = SoundFolder().toLocal8Bit();
        // Both devices pass their sound to ALSA's null device, so no card is needed. The capture
        // device takes its samples from infile, and the playback device leaves what it was given
        // in out.raw. The file has to be in place before the first device is opened.
        WriteFile(QDir::homePath() + QStringLiteral("/.asoundrc"),
                  "pcm.vm_capture {\n"
                  "  type file\n  slave.pcm \"null\"\n  format \"raw\"\n"
                  "  file \"" + folder + "/capture-copy.raw\"\n"
                  "  infile \"" + folder + "/in.raw\"\n"
                  "}\n"
                  "pcm.vm_playback {\n"
                  "  type file\n  slave.pcm \"null\"\n  format \"raw\"\n"
                  "  file \"" + folder + "/out.raw\"\n"
                  "}\n");
        // Removes what an earlier test played, so OutFile holds only the current test's sound.
        QFile::remove(OutFile());
    }

    ClockApp clock;
    BlockMessages messages;
};

TEST_F(AlsaSoundTest, CaptureTakesTheSamplesOfTheFileInOrder)
{
    // The samples run from -4000 to 3999 without repeating, so a block that is lost, doubled or
    // out of place shows in the comparison. At 1600 bytes a block, the 16000 bytes come in exactly
    // ten blocks.
    const QByteArray samples = Ramp(-4000, 8000);
    WriteFile(InFile(), samples);
    WaveIn wave;
    ASSERT_TRUE(wave.Open(&kMono8k, &messages, 1600, QStringLiteral("vm_capture")));
    QByteArray taken;
    COleDateTime stamp;
    while (taken.size() < samples.size()) {
        QByteArray block;
        // Get returns a null array until a block is ready, so the condition stores its result and
        // tests it in one step. Events are handled in the same loop so that the block messages
        // posted meanwhile reach the receiver.
        ASSERT_TRUE(WaitUntil([&] {
            QCoreApplication::processEvents();
            return !(block = wave.Get(stamp)).isNull();
        }));
        EXPECT_EQ(block.size(), 1600);
        EXPECT_EQ(stamp, clock.GetTime());
        taken += block;
    }
    EXPECT_FALSE(messages.sources.empty());
    // Opening without a format closes the device.
    wave.Open(nullptr, nullptr, 0);
    EXPECT_EQ(taken, samples);
}

TEST_F(AlsaSoundTest, PlaybackWritesTheSamplesWithTheGainApplied)
{
    const QByteArray samples = Samples({0, 1000, -1000, 16000, -16000, 20000, -20000, 32767});
    {
        // The inner block destroys the player before the output file is read below.
        WaveOut wave;
        ASSERT_TRUE(wave.Open(&kMono8k, 1.0, QStringLiteral("vm_playback")));
        wave.SetVolume(kVolume6dB);
        const COleDateTime start = clock.GetTime();
        for (int n = 0; n < 3; ++n)
            wave.Feed(samples.constData(), DWORD(samples.size()), &start);
        ASSERT_TRUE(WaitUntil([&] { return !wave.IsPlaying(); }));
        // All three blocks carry the same start time, so playback ends at that time plus one
        // block, 8 / 8000 s, and not three. The date counts in days, hence the factor 86400.
        EXPECT_NEAR((wave.GetTime().m_dt - start.m_dt) * 86400.0, 8 / 8000.0, 1e-6);
    }
    // 6 dB is a factor of about 1.9953: 1000 becomes 1995 and 16000 becomes 31924. 20000 would
    // pass the 16-bit range and is held at 32767, and -20000 at -32767 rather than -32768.
    const QByteArray scaled =
        ScaleSamples(samples.constData(), DWORD(samples.size()), 16, std::pow(10.0, 6 / 20.0));
    EXPECT_EQ(Values(scaled), (std::vector<std::int16_t>{0, 1995, -1995, 31924, -31924, 32767, -32767, 32767}));
    EXPECT_EQ(ReadFile(OutFile()), scaled + scaled + scaled);
}

TEST_F(AlsaSoundTest, TheNullDeviceOpensRunsAndClosesBothWays)
{
    WaveIn in;
    ASSERT_TRUE(in.Open(&kMono8k, &messages, 800, QStringLiteral("null")));
    ASSERT_TRUE(messages.WaitFor(1));
    COleDateTime stamp;
    // The null device delivers silence, so a block is full length and all zeros. A closed device
    // is told apart by the null array checked further down.
    EXPECT_EQ(in.Get(stamp), QByteArray(800, '\0'));
    EXPECT_GT(in.GetPosition(), 0);
    in.Open(nullptr, nullptr, 0);
    EXPECT_TRUE(in.Get(stamp).isNull());

    WaveOut out;
    ASSERT_TRUE(out.Open(&kMono8k, 2.0, QStringLiteral("null")));
    const QByteArray samples = Ramp(0, 800);
    const COleDateTime now = clock.GetTime();
    for (int n = 0; n < 3; ++n)
        out.Feed(samples.constData(), DWORD(samples.size()), &now);
    ASSERT_TRUE(WaitUntil([&] { return !out.IsPlaying(); }));
    EXPECT_EQ(out.GetFedBlocks(), 3);
    out.Flush();
    // Opening without a format closes the player and reports false, as no device is open
    // afterwards.
    EXPECT_FALSE(out.Open(nullptr));
}

TEST_F(AlsaSoundTest, VmtoolTakesBlocksAndPlaysAFile)
{
    const QByteArray samples = Ramp(100, 4000);
    WriteFile(InFile(), samples);
    const QString taken = vmtest::MakeTempFolder() + QStringLiteral("/taken.raw");
    QProcess tool;
    // The tool is asked for blocks of 802 bytes but works with 800, as its output shows, so four
    // blocks make the 3200 bytes compared below.
    tool.start(QStringLiteral(VMTOOL_PATH),
               {"wave", "in", "--device", "vm_capture", "--block", "802", "--blocks", "4", taken});
    ASSERT_TRUE(tool.waitForFinished(60000));
    QString out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(tool.exitCode(), 0) << out.toStdString() << tool.readAllStandardError().toStdString();
    // With the multiline option the anchors match at each line, so the count is the number of
    // block lines. The time is checked for its form only.
    EXPECT_EQ(out.count(QRegularExpression(QStringLiteral("^block 800 \\d+:\\d\\d:\\d\\d\\.\\d{3}$"),
                                           QRegularExpression::MultilineOption)),
              4)
        << out.toStdString();
    EXPECT_EQ(ReadFile(taken), samples.left(3200));

    tool.start(QStringLiteral(VMTOOL_PATH), {"wave", "out", "--device", "vm_playback", "--volume",
                                             QString::number(kVolume6dB), InFile()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    out = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_EQ(tool.exitCode(), 0) << out.toStdString() << tool.readAllStandardError().toStdString();
    // 4000 samples at 8000 Hz: five blocks of a tenth of a second.
    EXPECT_TRUE(out.contains(QStringLiteral("blocks fed: 5\nblocks dropped: 0\nlast time: 0.500 s\n")))
        << out.toStdString();
    // The loudest sample, 4099, grows to about 8179, so nothing is clipped and the whole file must
    // match the scaled ramp.
    EXPECT_EQ(ReadFile(OutFile()),
              ScaleSamples(samples.constData(), DWORD(samples.size()), 16, std::pow(10.0, 6 / 20.0)));
}

TEST(VmtoolWave, BadArgumentsAreRefused)
{
    // The cases fail in different ways, among them a missing or unknown direction, a block count
    // of zero, a negative speed and an option without its value.
    const QList<QStringList> cases{
        {"wave"},
        {"wave", "sideways"},
        {"wave", "in", "x.raw"},
        {"wave", "in", "--device", "null"},
        {"wave", "in", "--device", "null", "--blocks", "0", "x.raw"},
        {"wave", "out", "--device", "null", "--speed", "-1", "x.raw"},
        {"wave", "out", "--device", "null", "--block", "8", "x.raw"},
        {"wave", "out", "--device"},
    };
    for (const QStringList& args : cases) {
        QProcess tool;
        tool.start(QStringLiteral(VMTOOL_PATH), args);
        ASSERT_TRUE(tool.waitForFinished(60000));
        // Exit code 2 marks refused arguments, as against 0 for the successful runs above; the
        // joined arguments name the failing case.
        EXPECT_EQ(tool.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
