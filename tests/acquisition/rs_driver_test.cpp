// The serial amplifier's driver, stepped pass by pass on a scripted line:
// opening and resetting, the announcement and its tables, both sample
// formats, photic commands, the send queue, line failures, the watchdog
// and the impedance measurement.

#include "acquisition/CPhoticProgram.h"
#include "acquisition/DriverHost.h"
#include "acquisition/DrvStrings.h"
#include "acquisition/drivers/CDrvRs.h"
#include "core/messages/AppMessages.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "core/signal/CStreamStage.h"
#include "core/strings/StringTable.h"
#include "model/AppServices.h"
#include "simulators/SimRs232Amplifier.h"
#include "tests/acquisition/ScriptedSerialPort.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

const QString kProduct = QStringLiteral("Velmora");
const QString kComPort = QStringLiteral("ComPort");

// Adds the framing to a payload. The framing takes 4 bytes: the 7 bytes of a photic command make a
// frame of 11.
QByteArray Frame(BYTE command, const QByteArray& payload)
{
    return RsProtocol::MakeFrame(command, reinterpret_cast<const BYTE*>(payload.constData()),
                                 int(payload.size()));
}

// Takes ints, so that values above 0x7F such as 0x91 can be listed without a cast; each one is cut
// to its low byte.
QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

QByteArray Info(int bios, int count)
{
    return Frame(RsProtocol::kInfo, Bytes({bios, count}));
}

// Format A: status bytes, then big-endian words as the amplifier sends them.
QByteArray FormatA(BYTE s1, BYTE s2, const std::vector<int>& words)
{
    QByteArray payload = Bytes({s1, s2});
    // The high byte goes first: 0x2001 is sent as 20 01.
    for (int w : words)
        payload.append(char(w >> 8)).append(char(w));
    return Frame(RsProtocol::kSamples, payload);
}

// Format B: a counter, then little-endian signed words.
QByteArray FormatB(BYTE counter, const std::vector<int>& values)
{
    QByteArray payload = Bytes({counter});
    // The low byte goes first: 0x1202 is sent as 02 12, and -2 as FE FF.
    for (int v : values)
        payload.append(char(v)).append(char(v >> 8));
    return Frame(RsProtocol::kSamples, payload);
}

// Runs the driver without its reader thread: nothing happens on the line until a test calls Poll,
// directly or through Deliver, and time passes only when m_clock is advanced. Make gives a fresh
// driver and line, and Announced brings it to the point where the channels are known. The port
// name and the schemas live in the settings, outside the fixture, so they are cleared before and
// after each test.
class RsDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteProfileString(kProduct, kComPort, QStringLiteral("/dev/rs-test"));
        DeleteSchemas();
    }
    void TearDown() override
    {
        // The driver is given up here, while the host and the clock it was given pointers to still
        // exist.
        if (m_driver)
            m_driver->Release();
        CRegistryKey(kProduct).DeleteValue(kComPort);
        DeleteSchemas();
    }
    static void DeleteSchemas()
    {
        CRegistryKey app{QString()};
        // These are the table sizes an announcement can select in these tests. A driver table of
        // another size would need its number here, or its schema would carry over from test to
        // test.
        for (int n : {10, 12, 14, 18})
            app.DeleteTree(QStringLiteral("DrvRs%1").arg(n));
    }
    // Has to run before the announcement, which is when the driver takes up the schema. In
    // channels, each character stands for one table entry, and 0 turns it off.
    static void WriteSpeed(int entries, int speed, const QString& channels = {})
    {
        CRegistryKey key(QStringLiteral("DrvRs%1").arg(entries));
        key.SetInt(QStringLiteral("speed"), speed);
        if (!channels.isEmpty())
            key.SetString(QStringLiteral("channels"), channels);
    }

    // A new driver over a new line, its reader not running.
    CDrvRs& Make()
    {
        // Tests with several cases call this in a loop. The host is kept from driver to driver, so
        // its counts go on, and tests compare them with the count taken before.
        if (m_driver)
            m_driver->Release();
        // The line is shared between the port, which moves into the driver, and the fixture, which
        // goes on scripting it and reading what was written.
        m_line = std::make_shared<ScriptedLine>();
        m_driver = CDrvRs::Create(&m_host, &m_clock, std::make_unique<ScriptedSerialPort>(m_line), false);
        return *m_driver;
    }
    // A new driver, connected, with \a bios and \a count announced; what it
    // sent so far is taken.
    CDrvRs& Announced(int bios, int count)
    {
        Make();
        // EXPECT and not ASSERT: the ASSERT macros return without a value and so compile only in
        // functions returning void.
        EXPECT_TRUE(m_driver->Connect());
        Deliver(Info(bios, count));
        m_line->written.clear();
        return *m_driver;
    }
    // Passes until the line has handed out \a bytes (or was closed), and
    // one more, which sends what they made the driver queue.
    void Deliver(const QByteArray& bytes)
    {
        m_line->toRead += bytes;
        // At least one pass is made, even for no bytes. A driver that closes the line leaves bytes
        // unread, so without the check of the connection the loop would not end.
        do
            m_driver->Poll();
        while (!m_line->toRead.isEmpty() && m_driver->IsConnected());
        m_driver->Poll();
    }
    // The index runs over the values of all active channels, frame after frame. There is no buffer
    // before the first announcement, so this may be called only after it.
    float Output(std::int64_t index) const { return m_driver->GetCurrentBuffer()->GetAt(index); }

    ManualDrvClock m_clock{1000};
    RecordingDriverHost m_host;
    std::shared_ptr<ScriptedLine> m_line;
    CDrvRs* m_driver = nullptr;
};

} // namespace

// The port name is read at each Connect and mapped to a device: COM3 becomes /dev/ttyS2, one
// number lower, and a bare name gets /dev/ in front. The watchdog needs both of its limits passed,
// so the test exceeds the passes first and then brings the clock up to the last millisecond.
TEST_F(RsDriverTest, OpensThePortComPortNamesAtEveryAttemptAndResets)
{
    WriteProfileString(kProduct, kComPort, QStringLiteral("COM3"));
    CDrvRs& driver = Make();
    ASSERT_TRUE(driver.Connect());
    driver.Poll();
    EXPECT_EQ(m_line->opened, QStringList{QStringLiteral("/dev/ttyS2")});
    EXPECT_EQ(m_line->written, RsProtocol::MakeFrame(RsProtocol::kReset));

    // Silence: the watchdog gives the line up after 30 passes, and half a
    // second.
    WriteProfileString(kProduct, kComPort, QStringLiteral("ttyUSB1"));
    // Twice the passes needed while the clock stands still: passes alone must not close the line.
    for (int pass = 1; pass < 2 * CDrvRs::kWatchdogPolls; ++pass)
        driver.Poll();
    m_clock.Advance(CDrvRs::kWatchdogMs - 1);
    driver.Poll();
    EXPECT_TRUE(driver.IsConnected());
    m_clock.Advance(1);
    // Taken just before the closing pass, so that the one message more is the one posted for the
    // loss of the device.
    const int posted = m_host.Count(WM_DRV_NEWDATA);
    driver.Poll();
    EXPECT_FALSE(driver.IsConnected());
    EXPECT_FALSE(m_line->open);
    EXPECT_EQ(driver.GetStatus(), 0);
    EXPECT_EQ(m_host.Count(WM_DRV_NEWDATA), posted + 1);
    EXPECT_TRUE(m_host.Notices().isEmpty()) << "silence is no failure to tell";

    ASSERT_TRUE(driver.Connect());
    EXPECT_EQ(m_line->opened.back(), QStringLiteral("/dev/ttyUSB1"));

    // A port that does not open leaves the driver waiting.
    Make();
    // Set after Make, which has put a new line in place of the old one.
    m_line->openError = 13;
    EXPECT_FALSE(m_driver->Connect());
    EXPECT_FALSE(m_driver->IsConnected());
}

TEST_F(RsDriverTest, AnnouncementSelectsTheTableByBiosAndCount)
{
    const struct {
        int bios, count;
        // Entries are the acquired channels plus two: A1 and a last one of the unused type. The
        // count can name either number, as 8 and 10 both lead to the table of 10, and for BIOS
        // 0x92 even a count of 3 selects 14.
        int entries;
        int acquired;
        double gain;
        const char* first;
    } cases[] = {
        {0x80, 8, 10, 8, 0.06930633544921876, "F3"}, {0x81, 10, 10, 8, 0.06930633544921876, "F3"},
        {0x80, 16, 18, 16, 0.06930633544921876, "F7"}, {0x90, 12, 12, 10, 0.128633947, "Fp1"},
        {0x91, 14, 14, 12, 0.147856483, "Fp1"},        {0x92, 3, 14, 12, 0.147856483, "Fp1"},
        {0x92, 14, 14, 12, 0.147856483, "Fp1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bios << std::dec << " with " << c.count);
        // An announcement stores the default schema under its table's key, so the next case with
        // the same table would otherwise read what this one left.
        DeleteSchemas();
        const int beeps = m_host.Count(WM_DRV_BEEP);
        CDrvRs& driver = Make();
        ASSERT_TRUE(driver.Connect());
        Deliver(Info(c.bios, c.count));
        ASSERT_EQ(int(driver.GetChannels().size()), c.entries);
        EXPECT_EQ(driver.Query(DRV_QUERY_CHANNEL_COUNT), c.entries);
        EXPECT_EQ(driver.GetKey(), QStringLiteral("DrvRs%1").arg(c.entries));
        EXPECT_EQ(driver.GetActiveCount(), c.acquired);
        const CHookup& hookup = *driver.GetHookup();
        ASSERT_EQ(hookup.GetSize(), c.entries) << "every channel is active, X1 and X2 too";
        EXPECT_EQ(hookup.ActiveSize, c.acquired);
        EXPECT_EQ(hookup.GetAt(0)->m_strName, QLatin1String(c.first));
        EXPECT_EQ(hookup.GetAt(0)->m_dGain, c.gain);
        EXPECT_EQ(hookup.GetAt(c.entries - 2)->m_strName, QStringLiteral("A1"));
        EXPECT_EQ(hookup.GetAt(c.entries - 1)->m_nType, CElectrode::kUnusedType);
        EXPECT_GT(hookup.m_montage.GetTraceCount(), 0) << "the default montage to the ears";
        EXPECT_EQ(driver.GetStatus(), 0) << "ready comes with the first frame";
        EXPECT_EQ(m_host.Count(WM_DRV_BEEP), beeps + 1);
        // Reset, then Adc Init once the channels are set.
        EXPECT_EQ(m_line->written,
                  RsProtocol::MakeFrame(RsProtocol::kReset) + RsProtocol::MakeFrame(RsProtocol::kAdcInit));
        EXPECT_TRUE(CRegistryKey(driver.GetKey()).GetValueCount() > 0) << "the default schema is kept";
    }
}

// The BIOS sets the device rate and the speed asks for 100, 200 or 400 Hz of output. The output
// can't exceed the device rate: speed 2 gives 400 with BIOS 0x92 but 200 with 0x91.
TEST_F(RsDriverTest, RatesFollowBiosAndSpeed)
{
    const struct {
        int bios, count, speed;
        double device, output;
    } cases[] = {
        {0x92, 14, 0, 400, 100}, {0x92, 14, 1, 400, 200}, {0x92, 14, 2, 400, 400},
        {0x91, 14, 0, 200, 100}, {0x91, 14, 1, 200, 200}, {0x91, 14, 2, 200, 200},
    };
    for (const auto& c : cases) {
        DeleteSchemas();
        WriteSpeed(14, c.speed);
        CDrvRs& driver = Announced(c.bios, c.count);
        EXPECT_EQ(driver.GetDeviceRate(), c.device) << c.bios << " speed " << c.speed;
        EXPECT_EQ(driver.GetSampleRate(), c.output) << c.bios << " speed " << c.speed;
        EXPECT_EQ(driver.GetHighCut(), c.speed == 0 ? 70.0 : 35.0);
    }
}

TEST_F(RsDriverTest, UnknownAmplifierIsToldOnceARunAndEndsTheReader)
{
    // What has been told is remembered beyond a single driver. It is forgotten here so that
    // earlier tests don't matter, and again at the end so that later ones start afresh.
    CDrvRs::ForgetBiosWarning();
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    for (int run = 0; run < 2; ++run) {
        CDrvRs& driver = Make();
        ASSERT_TRUE(driver.Connect());
        // BIOS 0x90 has a table for a count of 12 but none for 13. The notice shows the BIOS in
        // hexadecimal.
        Deliver(Info(0x90, 13));
        EXPECT_FALSE(driver.IsReading());
        EXPECT_TRUE(driver.GetChannels().empty());
        EXPECT_EQ(driver.GetStatus(), 0);
    }
    // One notice for two drivers: both runs report to the same host, so a second one would show
    // here.
    EXPECT_EQ(m_host.Notices(), QStringList{QStringLiteral("Incorrect bios version 90!")});
    CDrvRs::ForgetBiosWarning();
}

TEST_F(RsDriverTest, FramesBeforeTheAnnouncementAndTruncatedFramesAreDropped)
{
    CDrvRs& driver = Make();
    ASSERT_TRUE(driver.Connect());
    // Sample frames of an amplifier not yet announced keep no line alive.
    m_clock.Advance(CDrvRs::kWatchdogMs);
    // The time limit has already passed, so only the count of passes holds the line open. The
    // bound of 1000 ends the loop should the driver never close.
    int passes = 0;
    for (; passes < 1000 && driver.IsConnected(); ++passes) {
        m_line->toRead += FormatB(BYTE(passes), std::vector<int>(14, 5));
        driver.Poll();
    }
    EXPECT_FALSE(driver.IsConnected());
    EXPECT_LE(passes, CDrvRs::kWatchdogPolls + 1);
    EXPECT_EQ(driver.GetCurrentBuffer(), nullptr);

    m_line->toRead.clear();
    ASSERT_TRUE(driver.Connect());
    Deliver(Frame(RsProtocol::kInfo, QByteArray(1, char(0x91))));
    EXPECT_TRUE(driver.GetChannels().empty()) << "an announcement of one byte";
    Deliver(Info(0x91, 14));
    // The check is against the 12 acquired channels, not the 14 announced: 11 words are too few,
    // while the 12 sent further down are enough.
    Deliver(FormatB(0, std::vector<int>(11, 5))); // 12 channels need 12 words
    EXPECT_EQ(driver.GetFrameCount(), 0);
    EXPECT_EQ(driver.GetStatus(), 0);
    // These are the one-byte announcement and the frame of 11 words; the sample frames of the
    // first connection are not among them.
    EXPECT_EQ(driver.GetDroppedFrames(), 2);
    Deliver(FormatB(1, std::vector<int>(12, 5)));
    EXPECT_EQ(driver.GetFrameCount(), 1);
    EXPECT_EQ(driver.GetStatus(), DRV_READY);
}

TEST_F(RsDriverTest, RebuildingTheChainNeverShowsAnotherState)
{
    // Others read the state without the lock, as a program waits for the
    // device: announced, the driver is not ready however often its chain
    // is rebuilt (by an announcement or by the properties dialog), and
    // once frames flow it stays ready.
    CDrvRs& driver = Announced(0x91, 14);
    // State 0 has to come first: the frame delivered in the second round makes the driver ready,
    // and no rebuild takes it back.
    for (const int state : {0, int(DRV_READY)}) {
        SCOPED_TRACE(state);
        if (state == DRV_READY)
            Deliver(FormatB(0, std::vector<int>(14, 1)));
        ASSERT_EQ(driver.GetStatus(), state);
        // A passing state lasts a few instructions: watchers on other cores
        // and many rebuilds catch it.
        std::atomic<bool> done{false};
        std::atomic<int> others{0};
        std::vector<std::thread> watchers;
        // The watchers hold references to locals of this loop, so they must be joined before the
        // round ends. No ASSERT may stand between here and the joins, as destroying a thread still
        // joinable ends the program.
        for (int w = 0; w < 3; ++w)
            watchers.emplace_back([&] {
                // Relaxed order is enough, because the flag hands over no other data; the joins
                // make the final count visible.
                while (!done.load(std::memory_order_relaxed))
                    others += driver.GetStatus() != state;
            });
        for (int k = 0; k < 1000; ++k)
            driver.Reconfigure();
        done = true;
        for (std::thread& watcher : watchers)
            watcher.join();
        EXPECT_EQ(others.load(), 0);
        EXPECT_EQ(driver.GetStatus(), state);
    }
}

TEST_F(RsDriverTest, AFalseFrameInNoiseHoldsTheRealOnesBackWithoutLosingTheLine)
{
    // A sync byte in noise opens a frame of 255 bytes. The real frames it
    // swallows are found once its sum fails, long after 30 passes at the
    // pace the line brings them.
    CDrvRs& driver = Announced(0x91, 14);
    // Puts the time limit far behind, so that only the count of passes could close the line.
    m_clock.Advance(10 * CDrvRs::kWatchdogMs);
    QByteArray stream = vmtest::FromHex("b1 ff 55");
    for (int frame = 0; frame < 12; ++frame)
        stream += FormatB(BYTE(frame), std::vector<int>(14, frame));
    int passes = 0;
    // Six bytes a pass: the 255 bytes of the false frame alone take over 40 passes. With 33 bytes
    // to each real frame, the stream is 3 + 12 * 33 = 399 bytes long and takes 67 passes, more
    // than twice the watchdog's 30.
    for (qsizetype at = 0; at < stream.size() && driver.IsConnected(); at += 6, ++passes) {
        m_line->toRead += stream.mid(at, 6);
        driver.Poll();
    }
    EXPECT_GT(passes, 2 * CDrvRs::kWatchdogPolls);
    EXPECT_TRUE(driver.IsConnected());
    // All twelve frames are recovered from the bytes the false one had claimed, and only the false
    // one counts as dropped.
    EXPECT_EQ(driver.GetFrameCount(), 12);
    EXPECT_EQ(driver.GetDroppedFrames(), 1);
}

TEST_F(RsDriverTest, FormatAWordsOverscaleAndFlashMarks)
{
    WriteSpeed(10, 1); // no decimator: the output ring holds the samples
    CDrvRs& driver = Announced(0x80, 8);
    ASSERT_EQ(driver.GetSampleRate(), 200.0);
    // A word is the sample plus 0x2000: 0x3FFF gives 8191, 0x0000 gives -8192 and 0x1FFF gives -1.
    // The first status byte reports overscale on channel 2, counted from 0.
    Deliver(FormatA(0x20 | 2, 0x00, {0x2000, 0x0000, 0x3FFF, 0x2001, 0x1FFF, 0, 0, 0}));
    Deliver(FormatA(0x00, 0x00, std::vector<int>(8, 0x2000)));
    // Overscale comes with another status bit here, 0x40 instead of 0x20, and on channel 7. In the
    // second status byte, 0x10 in this frame and 0x01 in the next each count as a flash.
    Deliver(FormatA(0x40 | 7, 0x10, std::vector<int>(8, 0x2000)));
    Deliver(FormatA(0x00, 0x01, std::vector<int>(8, 0x2000)));
    EXPECT_EQ(driver.GetStatus(), DRV_READY);
    EXPECT_EQ(Output(0), 0.0f);
    EXPECT_EQ(Output(1), -8192.0f);
    EXPECT_EQ(Output(2), 8191.0f);
    EXPECT_EQ(Output(3), 1.0f);
    EXPECT_EQ(Output(4), -1.0f);

    int mask[8] = {};
    EXPECT_EQ(driver.GetOverscaleMask(mask), 0) << "this amplifier raises no summary";
    EXPECT_EQ(std::vector<int>(mask, mask + 8), (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 1}));
    driver.GetOverscaleMask(mask);
    EXPECT_EQ(std::vector<int>(mask, mask + 8), std::vector<int>(8, 0)) << "read and cleared";

    // A flash marks the output position of its frame.
    double marks[4] = {};
    // The marked frames are the third and the fourth, and without decimation frame and output
    // position agree, hence 2 and 3.
    ASSERT_EQ(driver.ReadSyncMarks(marks, 4), 2);
    EXPECT_EQ(marks[0], 2.0);
    EXPECT_EQ(marks[1], 3.0);

    // Decimated, the mark moves by the chain's delay.
    DeleteSchemas();
    // With the schema gone the output falls back to 100 Hz, half the device rate, so flashes in
    // neighbouring frames lie 0.5 output positions apart. The delay is in seconds, and times 100
    // it gives positions.
    CDrvRs& decimated = Announced(0x80, 8);
    Deliver(FormatA(0x00, 0x10, std::vector<int>(8, 0x2000)));
    Deliver(FormatA(0x00, 0x10, std::vector<int>(8, 0x2000)));
    ASSERT_EQ(decimated.ReadSyncMarks(marks, 4), 2);
    EXPECT_NEAR(marks[1] - marks[0], 0.5, 1e-9);
    EXPECT_NEAR(marks[0], 100.0 * decimated.GetChainDelay(), 1e-9);
}

TEST_F(RsDriverTest, FormatBIsLittleEndianAndSkipsDisabledChannels)
{
    // The 0 stands at the second entry, F3, which leaves 9 of the 10 acquired channels.
    WriteSpeed(12, 1, QStringLiteral("101111111111"));
    CDrvRs& driver = Announced(0x90, 12);
    ASSERT_EQ(driver.GetActiveCount(), 9);
    const CHookup& hookup = *driver.GetHookup();
    EXPECT_EQ(hookup.ActiveSize, 9);
    EXPECT_EQ(hookup.GetAt(1)->m_strName, QStringLiteral("C3")) << "F3 is left out";
    std::vector<int> values;
    // Each word names its own position, and its two bytes differ, so that a skipped channel or
    // swapped bytes would show. Output 1 is 0x1202 because position 1 is left out, and output 8 is
    // 0x1209, the last acquired position; 10 and 11 are the reference words.
    for (int position = 0; position < 12; ++position)
        values.push_back(position == 0 ? -2 : 0x1200 + position);
    Deliver(FormatB(7, values));
    EXPECT_EQ(Output(0), -2.0f);
    EXPECT_EQ(Output(1), float(0x1202));
    EXPECT_EQ(Output(8), float(0x1209));
    EXPECT_EQ(driver.GetCurrentBuffer()->GetWritePos(), 9) << "the reference words are not read";
}

TEST_F(RsDriverTest, StimulateChecksItsOwnTableAndSendsBigEndianTicks)
{
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    CDrvRs& driver = Announced(0x80, 8);
    const struct {
        int mode, energy, frequency, flag;
        int result;
        // Mode, two tick counts and the flag. The tick counts add up to 4000 divided by the
        // frequency in tenths of a hertz: 5 + 20 = 25 at 16.0 Hz, 20 + 30 = 50 at 8.0 Hz and 3 +
        // 3997 = 4000 at 0.1 Hz. The first count follows the energy.
        const char* payload; // sent
        UINT error;          // or refused with
    } cases[] = {
        {3, 150, 160, 0, 1, "03 0005 0014 0000", 0},
        {3, 250, 80, 1, 1, "03 0014 001e 0001", 0},
        {3, 100, 1, 0, 1, "03 0003 0f9d 0000", 0},
        {0, 0, 0, 0, 1, "00 0000 0000 0000", 0},
        {3, 150, 161, 0, 0, nullptr, IDS_WRONG_PHOTIC_FREQUENCY},
        {3, 100, 0, 0, 0, nullptr, IDS_WRONG_PHOTIC_FREQUENCY},
        {3, 175, 100, 0, 0, nullptr, IDS_WRONG_PHOTIC_ENERGY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.energy << " mJ at " << c.frequency);
        m_line->written.clear();
        EXPECT_EQ(driver.Stimulate(c.mode, c.energy, c.frequency, c.flag), c.result);
        // Stimulate only queues the command; the next pass writes it to the line.
        driver.Poll();
        if (c.payload) {
            EXPECT_EQ(m_line->written, Frame(RsProtocol::kPhotic, vmtest::FromHex(c.payload)));
            EXPECT_TRUE(driver.GetErrorText().isEmpty());
        } else {
            EXPECT_TRUE(m_line->written.isEmpty());
            EXPECT_EQ(driver.GetErrorText(), LoadStr(c.error));
        }
    }
    // Nothing reaches an amplifier that is not there.
    m_line->readError = 5;
    // This pass meets the read error and closes the line, so the command after it is refused for
    // want of a device, although its values fit the table.
    driver.Poll();
    EXPECT_EQ(driver.Stimulate(3, 150, 100, 0), 0);
    EXPECT_EQ(driver.GetErrorText(), LoadStr(IDS_DRV_NOT_CONNECTED));
}

TEST_F(RsDriverTest, TheSendQueueKeepsWholeFramesAndIsBounded)
{
    CDrvRs& driver = Announced(0x80, 8);
    // The line takes three bytes a pass: the rest waits for the next ones.
    m_line->writeLimit = 3;
    ASSERT_EQ(driver.Stimulate(3, 150, 160, 0), 1);
    ASSERT_EQ(driver.Stimulate(0, 0, 0, 0), 1);
    // The two commands make 22 bytes, which take 8 passes at 3 bytes each. Every Deliver makes at
    // least two passes, so ten of them are enough, and the commands must come out whole and in
    // order.
    for (int pass = 0; pass < 10; ++pass)
        Deliver(FormatA(0, 0, std::vector<int>(8, 0x2000)));
    EXPECT_EQ(m_line->written, Frame(RsProtocol::kPhotic, vmtest::FromHex("03 0005 0014 0000"))
                                   + Frame(RsProtocol::kPhotic, vmtest::FromHex("00 0000 0000 0000")));

    // A line that takes nothing: the queue fills to its bound, and then
    // refuses whole frames.
    m_line->written.clear();
    m_line->writeLimit = 0;
    int accepted = 0;
    // The bound of 10000 ends the loop if the queue should never refuse.
    while (driver.Stimulate(3, 150, 160, 0) == 1 && accepted < 10000)
        ++accepted;
    // The division rounds down: when fewer than 11 bytes are free, the frame is refused as a whole
    // and no part of it is queued.
    EXPECT_EQ(accepted, CDrvRs::kTransmitCapacity / 11);
    // With -1 the line takes any number of bytes, and a single pass empties the queue.
    m_line->writeLimit = -1;
    driver.Poll();
    EXPECT_EQ(m_line->written.size(), accepted * 11);
}

TEST_F(RsDriverTest, AFailedLineClosesWithOneNoticeAndOpensAgain)
{
    for (bool reading : {true, false}) {
        CDrvRs& driver = Announced(0x80, 8);
        Deliver(FormatA(0, 0, std::vector<int>(8, 0x2000)));
        ASSERT_EQ(driver.GetStatus(), DRV_READY);
        const int posted = m_host.Count(WM_DRV_NEWDATA);
        const int notices = int(m_host.Notices().size());
        // The notice lists these flags by name after the error code, CE_OVERRUN before CE_FRAME.
        m_line->lineErrors = SerialPort::CE_FRAME | SerialPort::CE_OVERRUN;
        if (reading) {
            m_line->readError = 5;
        } else {
            // A write error can show only when there is something to write, so a command is queued
            // as well. The code is told in hexadecimal: 0x1F appears as 1f.
            m_line->writeError = 0x1F;
            driver.Stimulate(3, 150, 100, 0);
        }
        // The first pass meets the error and closes the line; the second shows that no further
        // notice follows.
        driver.Poll();
        driver.Poll();
        EXPECT_FALSE(driver.IsConnected());
        EXPECT_EQ(driver.GetStatus(), 0);
        EXPECT_GT(m_host.Count(WM_DRV_NEWDATA), posted);
        ASSERT_EQ(int(m_host.Notices().size()), notices + 1);
        EXPECT_EQ(m_host.Notices().back(), reading ? QStringLiteral("!!Write Com error 5 CE_OVERRUN CE_FRAME ")
                                                   : QStringLiteral("!!Write Com error 1f CE_OVERRUN CE_FRAME "));
        // The next attempt opens it again and resets the amplifier.
        m_line->written.clear();
        ASSERT_TRUE(driver.Connect());
        driver.Poll();
        EXPECT_EQ(m_line->written, RsProtocol::MakeFrame(RsProtocol::kReset));
    }
}

TEST_F(RsDriverTest, ANewAnnouncementWhileFramesFlowOpensTheLineAnew)
{
    CDrvRs& driver = Announced(0x91, 14);
    Deliver(FormatB(0, std::vector<int>(14, 1)));
    ASSERT_EQ(driver.GetStatus(), DRV_READY);
    // Kept to check that closing doesn't replace the ring, since a reader may still be using this
    // pointer.
    const CStreamStage* ring = driver.GetCurrentBuffer();
    // The reader of the output keeps its ring until it sees the device gone.
    Deliver(Info(0x91, 14) + FormatB(1, std::vector<int>(14, 1)));
    EXPECT_FALSE(driver.IsConnected());
    EXPECT_EQ(driver.GetStatus(), 0);
    EXPECT_EQ(driver.GetCurrentBuffer(), ring);
    EXPECT_EQ(driver.GetFrameCount(), 1) << "what followed on the closing line is not taken";

    // Opened again, frames that come without an announcement start a new
    // time base on the channels known.
    m_clock.Advance(5000);
    // Drops what the closed line had not handed out, so that the new connection starts with the
    // frame delivered below.
    m_line->toRead.clear();
    ASSERT_TRUE(driver.Connect());
    Deliver(FormatB(2, std::vector<int>(14, 1)));
    EXPECT_EQ(driver.GetStatus(), DRV_READY);
    EXPECT_EQ(driver.GetFrameCount(), 1);
    // The clock hasn't moved since Connect, and one frame at 200 Hz has come, so the time is now
    // plus 1/200 s. The span is given in days, hence the division by 86400.
    EXPECT_EQ(driver.GetCurrentTime(), m_clock.Now() + COleDateTimeSpan(1.0 / 200 / 86400));
}

TEST_F(RsDriverTest, ImpedancesOfTheSimulatedAmplifier)
{
    // The driver and the simulated amplifier talk over the scripted line,
    // a millisecond a pass.
    CDrvRs& driver = Make();
    SimRs232Amplifier amplifier(0x91);
    ASSERT_TRUE(driver.Connect());
    double seconds = 0;
    // In each step the driver runs first, the amplifier then gets what it wrote, and the answer
    // waits for the next pass. What was written must be cleared, or the amplifier would receive
    // each command again. The variable seconds lives outside, so the next call goes on where this
    // one ended.
    const auto run = [&](double until) {
        for (; seconds < until && driver.IsConnected(); seconds += 0.001) {
            driver.Poll();
            amplifier.Receive(reinterpret_cast<const BYTE*>(m_line->written.constData()),
                              int(m_line->written.size()), seconds);
            m_line->written.clear();
            m_line->toRead += amplifier.Output(seconds);
        }
    };
    run(0.2);
    ASSERT_EQ(driver.GetStatus(), DRV_READY);
    const ImpedanceValue* values = nullptr;
    // Hands out the driver's own array, which is filled while the measurement runs. It holds one
    // value for each acquired channel and two more for the reference, here at 12 and 13.
    driver.SetCalibrator(1, &values);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(driver.GetStatus(), DRV_READY | DRV_STATUS_CALIBRATOR);
    run(2.0);
    ASSERT_TRUE(amplifier.IsMeasuringImpedance());
    EXPECT_TRUE(driver.TestAndClearChanged());
    const int channels = driver.GetActiveCount();
    ASSERT_EQ(channels, 12);
    for (int k = 0; k < channels; ++k)
        EXPECT_NEAR(values[k].load(), SimRs232Amplifier::ChannelImpedance(k), 0.05) << k;
    EXPECT_NEAR(values[channels].load(), SimRs232Amplifier::ReferenceImpedance(), 0.05);
    EXPECT_NEAR(values[channels + 1].load(), SimRs232Amplifier::ReferenceImpedance(), 0.05);
    driver.SetCalibrator(0, nullptr);
    // Switching off also travels as a command, so the line needs some more passes before the
    // amplifier stops measuring.
    run(2.1);
    EXPECT_FALSE(amplifier.IsMeasuringImpedance());
    EXPECT_EQ(driver.GetStatus(), DRV_READY);
}

TEST_F(RsDriverTest, ImpedanceOfChannelsBeyondTheRange)
{
    // Every channel flat beyond 30000, then one of them: bad channels read
    // 1000, and so does the reference when no channel is good.
    for (bool allBad : {true, false}) {
        CDrvRs& driver = Announced(0x91, 14);
        // One ordinary frame comes before the measurement is switched on.
        Deliver(FormatB(0, std::vector<int>(14, 0)));
        const ImpedanceValue* values = nullptr;
        driver.SetCalibrator(1, &values);
        std::vector<int> words(14, allBad ? 31000 : 0);
        // Beyond the range on the negative side, so both signs are tested. With allBad false this
        // is the only bad channel.
        words[3] = -31000;
        // Exactly one window of frames, after which the values are worked out and reported as
        // changed.
        for (int frame = 0; frame < CDrvRs::kImpedanceWindow; ++frame)
            Deliver(FormatB(BYTE(frame), words));
        EXPECT_TRUE(driver.TestAndClearChanged());
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(values[k].load(), allBad || k == 3 ? 1000.0 : 0.0) << k;
        // The reference comes from the good channels: flat at 0, they give 0 even though channel 3
        // is bad.
        EXPECT_EQ(values[12].load(), allBad ? 1000.0 : 0.0);
        EXPECT_EQ(values[13].load(), allBad ? 1000.0 : 0.0);
    }
}

// No Connect is made: the driver answers these queries before any amplifier is there.
TEST_F(RsDriverTest, AnswersAndTheApplicationsPhoticTable)
{
    CDrvRs& driver = Make();
    EXPECT_EQ(driver.Query(DRV_QUERY_NO_DEVICE), 85);
    EXPECT_EQ(driver.Query(DRV_QUERY_CONFIG_DIALOG), 0);
    EXPECT_EQ(driver.Query(DRV_QUERY_PHOTIC), 1);
    EXPECT_EQ(driver.Query(DRV_QUERY_BANDWIDTH | DRV_BANDWIDTH_35HZ), 1);
    EXPECT_EQ(driver.Query(DRV_QUERY_BANDWIDTH | DRV_BANDWIDTH_70HZ), 0) << "only in the service mode";
    EXPECT_EQ(driver.Query(DRV_QUERY_BANDWIDTH | DRV_BANDWIDTH_140HZ), 0);
    EXPECT_EQ(driver.Query(DRV_QUERY_FLAGS), 0);
    EXPECT_EQ(driver.Query(DRV_QUERY_FLOAT_SAMPLES), 0);
    EXPECT_EQ(driver.GetLowCut(), 0.5);
    EXPECT_EQ(driver.GetStatus(), 0);

    // The application lowers a program step's energy by this driver's
    // table, so that no step the driver would refuse is asked for.
    CPhoticProgram photic;
    // Given a driver, the settings take its table in place of their own. The limits agree with
    // what Stimulate accepts: 150 mJ at 16.0 Hz, but only 100 mJ at 16.1 Hz.
    photic.LoadSettings(&driver);
    const struct {
        int frequency, energy;
    } allowed[] = {{320, 100}, {161, 100}, {160, 150}, {100, 200}, {80, 250}};
    for (const auto& a : allowed)
        EXPECT_EQ(photic.AllowedEnergy(a.frequency), a.energy) << a.frequency;
    // Without a driver the settings go back to their own table, which allows 150 mJ at 20.0 Hz,
    // where this driver's would allow 100.
    photic.LoadSettings(nullptr);
    EXPECT_EQ(photic.AllowedEnergy(200), 150) << "the USB stimulator's table";
}
