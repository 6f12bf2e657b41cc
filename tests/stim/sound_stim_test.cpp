// The sound stimulator: one period synthesised for each kind of stimulus,
// sound files, loops, device choice, events and the stored settings.

#include "tests/stim/StimTestSupport.h"

#include "acquisition/CCalibratorSettings.h"
#include "acquisition/sound/CSoundStim.h"
#include "acquisition/sound/WavStimulus.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "tests/support/FakeSoundBackend.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QScopeGuard>

namespace {

using namespace stimtest;
using vmtest::FakeSoundBackend;
using vmtest::WaitUntil;

// Left and right of a frame.
std::pair<int, int> Frame(const CSoundStim& stim, int frame)
{
    // The buffer interleaves the ears, so frame n has its left sample at 2n and its right one at
    // 2n + 1. Sample counts in these tests are therefore twice the frame counts.
    return {stim.GetBuffer()[size_t(2 * frame)], stim.GetBuffer()[size_t(2 * frame + 1)]};
}

// The backend stands in for the sound device and the host collects what the stimulus reports.
// Tests set the fields of stim, then call Synthesize to look at one period in the buffer, or Start
// to go through device choice, playing and events as well.
class SoundStimTest : public ::testing::Test
{
protected:
    SoundStimTest()
    {
        // Each device has the name it is opened by, then the description shown for it. Tests below
        // find devices by either one.
        backend.playbackDevices = {{QStringLiteral("hw:CARD=PCH,DEV=0"), QStringLiteral("HDA Intel PCH")},
                                   {QStringLiteral("null"), QStringLiteral("Discard all samples")}};
        stim.SetHost(&host);
    }
    // Detaches the host while both objects still exist. The members then go in reverse order: stim
    // first, then host and backend.
    ~SoundStimTest() override { stim.SetHost(nullptr); }

    FakeSoundBackend backend;
    RecordingHost host;
    CSoundStim stim{&backend};
};

TEST_F(SoundStimTest, TonesFillTheirPartOfThePeriodWithRampsAtBothEnds)
{
    ASSERT_TRUE(stim.Synthesize());
    EXPECT_EQ(stim.GetSampleCount(), 9600) << "1000 Hz, 250 ms at 10 Hz: the tone fills the period";
    EXPECT_EQ(stim.GetSampleRate(), 48000);
    EXPECT_EQ(Frame(stim, 0), std::pair(0, 0)) << "the rise starts at 0";
    // The carrier has 48 frames a cycle and a peak of 32000. Frame 246 is 6 frames into a cycle,
    // so it is 32000 x sin 45 degrees = 22627 before the ramp of 480 frames scales it.
    EXPECT_EQ(Frame(stim, 246), std::pair(11596, 11596)) << "22627 x 246/480";
    EXPECT_EQ(Frame(stim, 2406), std::pair(22627, 22627)) << "no ramp in the middle";
    EXPECT_EQ(Frame(stim, 4300), std::pair(-15999, -15999)) << "the tone runs on to the end";
    // The fall mirrors the rise: the last frame is 4799, and 4799 - 4553 = 246 frames are left, so
    // the factor is again 246/480.
    EXPECT_EQ(Frame(stim, 4553), std::pair(-13010, -13010)) << "the fall: -25387 x 246/480";

    // Rates are in tenths of a hertz, so 10 is 1 Hz: 48000 frames or 96000 samples a period. The
    // tone of 250 ms takes the first 12000 frames, that is 24000 samples.
    stim.ToneRate = 10;
    ASSERT_TRUE(stim.Synthesize());
    EXPECT_EQ(stim.GetSampleCount(), 96000);
    // Still at full height, since the ramp does not grow with the tone. It stays 480 frames, so
    // the fall begins at frame 11520; a tenth of this tone's 12000 frames would have begun it at
    // 10800.
    EXPECT_EQ(Frame(stim, 11000), std::pair(27712, 27712));
    const auto& buffer = stim.GetBuffer();
    EXPECT_TRUE(std::all_of(buffer.begin() + 24000, buffer.end(), [](std::int16_t v) { return v == 0; }))
        << "silent after the 250 ms tone";

    // A ramp longer than half the tone: rise and fall overlap in the middle.
    stim.ToneDuration = 125;
    // Rise 100 makes ramps of 4800 frames, while the tone of 125 ms has only 6000, so frames 1200
    // to 4799 lie in both.
    stim.Rise = 100;
    ASSERT_TRUE(stim.Synthesize());
    // Both factors are multiplied. The carrier is cut to a whole number before that: 4176 gives
    // 1630, while the uncut 4176.8 would give 1631.
    EXPECT_EQ(Frame(stim, 2999), std::pair(1630, 1630)) << "4176 x 2999/4800 x 3000/4800";
}

TEST_F(SoundStimTest, ClicksAreOneOrTwoPulsesOfTheChosenSign)
{
    stim.Type = CSoundStim::kClicks;
    stim.Bipolar = 1;
    stim.Compression = 1;
    ASSERT_TRUE(stim.Synthesize());
    EXPECT_EQ(stim.GetSampleCount(), 9600);
    for (int frame = 0; frame < 14; ++frame) {
        // The default click lasts 1/4 ms, which is 12 frames at 48000 Hz. A bipolar click splits
        // them into two halves of 6 with opposite signs, and Compression 1 puts the positive half
        // first.
        const int expected = frame < 6 ? 27000 : frame < 12 ? -27000 : 0;
        EXPECT_EQ(Frame(stim, frame), std::pair(expected, expected)) << "frame " << frame;
    }
    stim.Bipolar = 0;
    stim.Compression = 0;
    ASSERT_TRUE(stim.Synthesize());
    // A monopolar click keeps one sign for all 12 frames, so frame 11 is its last and frame 12 is
    // silent.
    EXPECT_EQ(Frame(stim, 11), std::pair(-27000, -27000)) << "monopolar rarefaction";
    EXPECT_EQ(Frame(stim, 12), std::pair(0, 0));
}

TEST_F(SoundStimTest, AttenuationAndTheEarMaskApplyToEverySample)
{
    ASSERT_TRUE(stim.Synthesize());
    const std::vector<std::int16_t> full = stim.GetBuffer();
    stim.Intensity = 20;
    stim.Application = CSoundStim::kRight;
    ASSERT_TRUE(stim.Synthesize());
    const auto& quiet = stim.GetBuffer();
    ASSERT_EQ(quiet.size(), full.size());
    for (size_t s = 0; s < full.size(); s += 2) {
        ASSERT_EQ(quiet[s], 0) << "the left ear is off, sample " << s;
        // Intensity is an attenuation: 20 dB is a factor of 10^(-20/20) = 0.1. It is applied to
        // the finished full-scale sample and the result is cut toward zero.
        ASSERT_EQ(quiet[s + 1], std::int16_t(full[s + 1] * 0.1)) << "20 dB, sample " << s + 1;
    }
    stim.Intensity = 5;
    // 5 dB is a factor of 10^(-5/20) = 0.562, which takes the right sample of frame 2406 from
    // 22627 to 12724.
    ASSERT_TRUE(stim.Synthesize());
    EXPECT_EQ(stim.GetBuffer()[2 * 2406 + 1], std::int16_t(22627 * std::pow(10.0, -0.25)))
        << "5 dB steps, not 20";
}

TEST_F(SoundStimTest, LoopsAreTheTotalOverThePeriodHeldTo31Bits)
{
    struct Case {
        int rate;
        int amount;
        int samples;
        LONGLONG loops;
    };
    // A period has 48000 x 10 / rate frames, cut to a whole number, and twice as many samples.
    // Rate 110 gives 4363 frames and so 8726 samples; halving 960000 / 110 = 8727 would split a
    // frame. Loops times samples must fit in 31 bits, so 5000 loops of 960000 samples become 2236,
    // and amount 0 takes the largest count that fits, 223696 at 10 Hz.
    const Case cases[] = {
        {100, 0, 9600, 2147483647 / 9600}, // without end
        {100, 3, 9600, 3},
        {1, 5000, 960000, 2147483647 / 960000}, // n x amount past 2^31
        {0, 1, 960000, 1},                     // a stored 0: the slowest rate
        {15, 1, 96000, 1},                     // between 1 and 2 Hz: the lower
        {100000, 1, 3840, 1},                  // past the table: 25 Hz
        {110, 1, 8726, 1},                     // whole frames: 960000 / 110 is odd
    };
    for (const Case& c : cases) {
        stim.ToneRate = c.rate;
        stim.ToneAmount = c.amount;
        ASSERT_TRUE(stim.Synthesize());
        EXPECT_EQ(stim.GetSampleCount(), c.samples) << "rate " << c.rate;
        EXPECT_EQ(stim.GetLoopCount(), c.loops) << "rate " << c.rate << " amount " << c.amount;
    }
}

TEST_F(SoundStimTest, SoundFilesPlayAsTheyAreStored)
{
    const QString folder = vmtest::MakeTempFolder();
    stim.Type = CSoundStim::kFile;
    stim.File = folder + QStringLiteral("/mono8.wav");
    // The length is given because the first byte is 0, which would end the data if it were read as
    // a C string.
    const QByteArray bytes{"\x00\x80\xff\x40", 4};
    ASSERT_TRUE(WriteFile(stim.File, MakeWav({.bits = 8, .data = bytes})));
    stim.FileAmount = 1;
    ASSERT_TRUE(stim.Synthesize());
    EXPECT_EQ(stim.GetSampleRate(), 8000);
    // 8-bit samples are unsigned with their zero at 0x80, and become (byte - 128) x 256: 0xff
    // gives 127 x 256 = 32512. The one channel is copied to both ears. Played once, the file gets
    // no silence after it, whatever the rate.
    EXPECT_EQ(stim.GetBuffer(), (std::vector<std::int16_t>{-32768, -32768, 0, 0, 32512, 32512, -16384, -16384}));
    EXPECT_EQ(stim.GetLoopCount(), 1);

    stim.File = folder + QStringLiteral("/stereo16.wav");
    ASSERT_TRUE(WriteFile(stim.File,
                          MakeWav({.channels = 2, .rate = 22050, .data = Words({100, -100, 200, -200})})));
    ASSERT_TRUE(stim.Synthesize());
    EXPECT_EQ(stim.GetBuffer(), (std::vector<std::int16_t>{100, -100, 200, -200}));

    stim.FileAmount = 0;
    // Repeated without end, the file is padded to its period. 10 is 1 Hz, so a loop has 22050
    // frames, and the 2 frames of the file are followed by silence.
    stim.FileRate = 10;
    ASSERT_TRUE(stim.Synthesize());
    ASSERT_EQ(stim.GetSampleCount(), 22050 * 2) << "a second at the file's rate";
    EXPECT_EQ(stim.GetSampleRate(), 22050);
    EXPECT_EQ(stim.GetBuffer()[3], -200);
    EXPECT_EQ(stim.GetBuffer()[4], 0) << "silence after the file";
    EXPECT_EQ(stim.GetLoopCount(), 2147483647 / 44100);

    stim.File = QStringLiteral(":/sounds/stimulus.wav");
    EXPECT_TRUE(stim.Synthesize()) << "the sound shipped with the program";
    EXPECT_EQ(CSoundStim().File, stim.File) << "is the default";
}

TEST_F(SoundStimTest, FilesTheStimulatorCannotPlayAreRefusedWithAMessage)
{
    const QString folder = vmtest::MakeTempFolder();
    struct Case {
        const char* name;
        WavLayout layout;
    };
    // Each layout spoils one aspect of the file, and MakeWav fills in the rest. "data past the
    // end" declares 1000000 bytes but holds 8, so the declared size must be checked against the
    // file before it is used.
    const Case cases[] = {
        {"24-bit", {.bits = 24, .data = QByteArray(12, '\1')}},
        {"float", {.tag = 3, .bits = 32, .data = QByteArray(16, '\0')}},
        {"block align 0", {.align = 0, .data = QByteArray(8, '\1')}},
        {"data past the end", {.data = QByteArray(8, '\1'), .dataSize = 1000000}},
        {"six channels", {.channels = 6, .data = QByteArray(24, '\1')}},
        {"no samples", {.data = QByteArray()}},
    };
    stim.Type = CSoundStim::kFile;
    for (const Case& c : cases) {
        stim.File = folder + QStringLiteral("/bad.wav");
        ASSERT_TRUE(WriteFile(stim.File, MakeWav(c.layout)));
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("Sound file must be in PCM format"), IDOK);
        // The device named here exists, so the refusal can only come from the file.
        EXPECT_FALSE(stim.Start(QStringLiteral("null"))) << c.name;
        EXPECT_TRUE(prompts.AllAnswered()) << c.name;
        EXPECT_FALSE(stim.IsPlaying());
    }
    // A file that is not there gets a message of its own, with the path in it, unlike one that
    // opens but cannot be read as PCM.
    QFile::remove(stim.File);
    CScriptedPrompts prompts;
    prompts.ExpectMessageBox(QStringLiteral("Unable to open sound file ") + stim.File + QLatin1Char('.'), IDOK);
    EXPECT_FALSE(stim.Start(QStringLiteral("null")));
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_TRUE(host.events.empty()) << "nothing played, nothing recorded";
    // The file is checked before the device is opened, so a bad file never takes hold of the
    // device.
    EXPECT_EQ(backend.opens, 0);
}

TEST(WavStimulus, TruncatedAndForeignFilesAreRefused)
{
    const QByteArray good = MakeWav({.data = Words({1, 2, 3})});
    // Tries each shorter length from 0 bytes up to one byte missing. Even with the header whole,
    // samples cut short are refused and not played in part.
    for (qsizetype cut = 0; cut < good.size(); ++cut) {
        QByteArray bytes = good.left(cut);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        WavStimulus wav;
        EXPECT_EQ(ReadWavStimulus(buffer, wav), WavStimulus::Result::Unsupported) << "cut at " << cut;
    }
    // The uncut bytes must read well, or the loop above would prove nothing. QBuffer works on the
    // array it is given, so the array has to outlive it.
    QByteArray bytes = good;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    WavStimulus wav;
    ASSERT_EQ(ReadWavStimulus(buffer, wav), WavStimulus::Result::Ok);
    EXPECT_EQ(wav.samples, (std::vector<std::int16_t>{1, 2, 3}));
}

TEST_F(SoundStimTest, StartAndStopAreRecordedWithTheStimulusText)
{
    ASSERT_TRUE(stim.Start(QStringLiteral("HDA Intel PCH"))) << "found by its description";
    EXPECT_EQ(backend.last->device, QStringLiteral("hw:CARD=PCH,DEV=0"));
    EXPECT_EQ(backend.last->format.nChannels, 2);
    EXPECT_EQ(backend.last->format.nSamplesPerSec, 48000u);
    EXPECT_TRUE(stim.IsPlaying());
    stim.Stop();
    // The second stop finds nothing playing and must not record another event.
    stim.Stop();
    ASSERT_EQ(host.events.size(), 2u) << "one stop only";
    EXPECT_EQ(host.events[0].group, CVmEvent::kSound);
    EXPECT_EQ(host.events[0].value, 1);
    EXPECT_EQ(host.events[0].comment, QStringLiteral("Tone 1000Hz 1/4s 10% 10.0Hz 0dB"));
    EXPECT_EQ(host.events[1].value, -1);
    EXPECT_EQ(host.events[1].comment, QStringLiteral("Sound OFF"));

    // A name has to match in full: "Discard" only begins a description and "hw" only begins a
    // device name, so neither picks a device.
    for (const QString& wanted : {QString(), QStringLiteral("Discard"), QStringLiteral("hw")}) {
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("Audio device was not selected"), IDOK);
        EXPECT_FALSE(stim.Start(wanted)) << wanted.toStdString();
        EXPECT_TRUE(prompts.AllAnswered());
    }
    // The backend turns down the next open. The start event is recorded only once the device is
    // open, so the count stays at 2.
    backend.refusals = 1;
    CScriptedPrompts prompts;
    prompts.ExpectMessageBox(QStringLiteral("Failed to open waveform"), IDOK);
    EXPECT_FALSE(stim.Start(QStringLiteral("null")));
    EXPECT_EQ(host.events.size(), 2u);
}

// The system's text, then where the device is chosen: the settings page
// and the list as they are named there.
TEST_F(SoundStimTest, WithoutADeviceTheMessageSaysWhereToChooseOne)
{
    struct Case {
        WORD language;
        const char* text;
    };
    const Case cases[] = {
        {LANG_ENGLISH, "Audio device was not selected\n\nChoose one in Utilites > Settings..., page \"Hardware\", "
                       "list \"Audio device used for stimulation\"."},
        {LANG_RUSSIAN, "Звуковое устройство не выбрано\n\nВыберите устройство: Сервис > Настройки..., страница "
                       "«Оборудование», список «Звуковое устройство для стимуляции»."},
    };
    // The language is set for the whole program, not for one stimulus. The guard puts English back
    // even when an ASSERT leaves the test early, as other tests compare English texts.
    const auto english = qScopeGuard([] { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); });
    for (const Case& c : cases) {
        SetUILanguage(c.language, SUBLANG_DEFAULT);
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QString(), IDOK);
        EXPECT_FALSE(stim.Start(QString()));
        ASSERT_EQ(prompts.History().size(), 1u);
        const QString shown = prompts.History().front().text;
        EXPECT_EQ(shown.toStdString(), c.text);
        // Both names are loaded in the language of the case, so renaming the page or the list
        // without changing the message fails here.
        EXPECT_TRUE(shown.contains(LoadStr(41002)) && shown.contains(LoadStr(41014)))
            << "the page and the list by their own names";
    }
}

TEST_F(SoundStimTest, DescribeNamesTheStimulusAndTheEars)
{
    struct Case {
        std::function<void(CSoundStim&)> set;
        const char* text;
    };
    // Lengths of 250 read as 1/4 and others as plain numbers. Both ears add nothing, one ear adds
    // its name and none adds "?!". File names lose their folder after either kind of slash, and
    // each type shows its own rate: ClickRate and FileRate are separate from ToneRate.
    const Case cases[] = {
        {[](CSoundStim&) {}, "Tone 1000Hz 1/4s 10% 10.0Hz 0dB"},
        {[](CSoundStim& s) { s.ToneDuration = 300; s.ToneRate = 5; s.Intensity = 35; s.Application = 1; },
         "Tone 1000Hz 300ms 10% 0.5Hz 35dB left"},
        {[](CSoundStim& s) { s.Type = 1; s.Application = 2; }, "Clicks cond mon 1/4ms 10.0Hz 0dB right"},
        {[](CSoundStim& s) { s.Type = 1; s.Compression = 0; s.Bipolar = 1; s.ClickDuration = 300; s.Application = 0; },
         "Clicks rare bip 300ums 10.0Hz 0dB ?!"},
        {[](CSoundStim& s) { s.Type = 2; s.File = QStringLiteral("c:\\windows\\Media\\tada.wav"); s.FileRate = 250; },
         "<tada.wav> 25.0Hz 0dB"},
        {[](CSoundStim& s) { s.Type = 2; s.File = QStringLiteral("/home/a/click.wav"); }, "<click.wav> 0.5Hz 0dB"},
    };
    for (const Case& c : cases) {
        CSoundStim described(&backend);
        c.set(described);
        const int type = described.Type;
        const QString file = described.File;
        // Describe tells the stimulus only while it plays: play a tone,
        // then show the case's settings.
        described.Type = CSoundStim::kTone;
        ASSERT_TRUE(described.Start(QStringLiteral("null")));
        described.Type = type;
        described.File = file;
        EXPECT_EQ(described.Describe(), QString::fromUtf8(c.text));
        described.Stop();
        EXPECT_EQ(described.Describe(), QStringLiteral("Sound OFF"));
    }
}

TEST_F(SoundStimTest, TheLastLoopsEndIsReportedForItsOwnStimulusOnly)
{
    stim.ToneAmount = 3;
    ASSERT_TRUE(stim.Start(QStringLiteral("null")));
    // Three loops of 9600 samples at 2 bytes each. Waiting for all of them first keeps apart the
    // data being handed over and the data being played.
    ASSERT_TRUE(WaitUntil([&] { return backend.Output().size() == 3 * 9600 * 2; }));
    // The position counts frames, 4800 a loop. Only when it reaches the end of the third loop is
    // the end reported.
    backend.SetPosition(3 * 4800);
    ASSERT_TRUE(WaitUntil([&] { return !host.Ends().empty(); }));
    const ULONGLONG first = host.Ends()[0];
    EXPECT_TRUE(stim.IsCurrent(first));
    EXPECT_EQ(stim.GetLoopsPlayed(), 3);
    EXPECT_TRUE(stim.IsPlaying()) << "the toggle stops it";

    // Starting while the first still counts as playing stops it, which records its stop event
    // before the new start. The number in the first notice no longer matches, so a late handler
    // can tell that it must leave the second alone.
    ASSERT_TRUE(stim.Start(QStringLiteral("null")));
    EXPECT_FALSE(stim.IsCurrent(first)) << "a late notice of the first leaves the second playing";
    EXPECT_TRUE(stim.IsPlaying());
    stim.Stop();
    EXPECT_EQ(host.Ends().size(), 1u) << "a stop reports no end";
    ASSERT_EQ(host.events.size(), 4u) << "start, stop of the first (by the second's start), start, stop";
    EXPECT_EQ(host.events[1].value, -1);
}

TEST_F(SoundStimTest, SettingsAreStoredWithTheTwoFlagsInverted)
{
    stim.LoadSettings();
    EXPECT_EQ(stim.Compression, 1) << "\"Rarefaction\" 0 by default";
    EXPECT_EQ(stim.Bipolar, 0) << "\"Unipolar\" 1 by default";
    stim.Application = 2;
    stim.Type = 1;
    stim.Intensity = 15;
    stim.Compression = 0;
    stim.Bipolar = 1;
    stim.ClickRate = 30;
    stim.File = QStringLiteral("/tmp/x.wav");
    stim.SaveSettings();
    const QString section = QStringLiteral("Audio Stimulation");
    // The default of -1 tells a key that was never written from a stored 0.
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("Rarefaction"), -1), 1);
    EXPECT_EQ(GetProfileInt(section, QStringLiteral("Unipolar"), -1), 0);
    EXPECT_EQ(GetProfileString(section, QStringLiteral("File")), QStringLiteral("/tmp/x.wav"));

    // Written straight to the profile, since it is loading that has to hold the value: 0 becomes
    // 1, the slowest rate.
    WriteProfileInt(section, QStringLiteral("FileRate"), 0);
    CSoundStim loaded(&backend);
    loaded.LoadSettings();
    EXPECT_EQ(loaded.Application, 2);
    EXPECT_EQ(loaded.Type, 1);
    EXPECT_EQ(loaded.Intensity, 15);
    EXPECT_EQ(loaded.Compression, 0);
    EXPECT_EQ(loaded.Bipolar, 1);
    EXPECT_EQ(loaded.ClickRate, 30);
    EXPECT_EQ(loaded.FileRate, 1) << "a stored 0 is held to the table";

    CCalibratorSettings calibrator;
    calibrator.Load();
    EXPECT_EQ(calibrator.Freq, 1000);
    calibrator.Mode = 2;
    calibrator.Amp = 250;
    calibrator.Save();
    CCalibratorSettings again;
    again.Load();
    EXPECT_EQ(again.Mode, 2);
    EXPECT_EQ(again.Amp, 250);
    // Freq was never changed, yet Save writes it too; a missing key would read as -1.
    EXPECT_EQ(GetProfileInt(QStringLiteral("Calibrator"), QStringLiteral("Freq"), -1), 1000);
}

} // namespace
