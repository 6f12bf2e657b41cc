// The HID amplifier's driver, stepped pass by pass against the simulated
// amplifier and photic stimulator through the real device I/O code: the
// start through the memory read and the calibration, frame assembly and
// its faults, the time-outs on a stepped clock, photic commands and flash
// marks, the impedance measurement and a lost amplifier.

#include "acquisition/DriverHost.h"
#include "acquisition/DrvStrings.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "core/messages/AppMessages.h"
#include "core/settings/CRegistryKey.h"
#include "core/signal/CStreamStage.h"
#include "core/strings/StringTable.h"
#include "platform/HidDeviceList.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimHid4Amplifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

// Steps the driver by hand: Make plugs a simulated amplifier into a simulated device set and
// creates the driver without its worker, so its passes run on the test's thread. Pass and Frames
// alternate between the two sides, and Start uses them to go through memory read and calibration
// to the ready state. Time-outs depend on m_clock, which stands still until a test advances it.
// The ring, state history, notices and commands then show what happened. Two tests use a running
// worker instead, and the first ones call the driver's static functions without any device.
class Hid4DriverTest : public ::testing::Test
{
protected:
    void SetUp() override { DeleteSchemas(); }
    void TearDown() override
    {
        // The driver is released before the members it uses are destroyed. The pointer is null
        // when a test released its driver itself or kept one of its own.
        if (m_driver)
            m_driver->Release();
        DeleteSchemas();
    }
    static void DeleteSchemas()
    {
        CRegistryKey app{QString()};
        // The key depends on the channel count, so both variants have to go.
        for (int n : {25, 50})
            app.DeleteTree(QStringLiteral("DrvHid4_%1").arg(n));
    }

    // Plugs an amplifier of \a channels at \a rate and makes a driver on
    // it that nothing runs: the test steps it.
    void Make(int channels = 25, double rate = SimHid4Amplifier::kRate)
    {
        // The order matters: plugging gives the path, the path gives the instance, and the context
        // needs opener, instance and controllers before Create opens the amplifier.
        m_amp = std::make_shared<SimHid4Amplifier>(channels, 0x0005, rate);
        m_path = m_set.Plug(m_amp);
        m_context.SetOpener(m_set.Opener());
        m_context.SetDeviceInstance(m_set.Instance(m_path));
        QList<CUsbHostController> controllers;
        EnumUsbHostControllers(controllers, m_set.SysfsRoot());
        m_context.SetHostControllers(controllers);
        // The last argument keeps the worker from starting; with it running, the test's own calls
        // of Pass would compete with it.
        m_driver = CDrvHid4::Create(m_path, &m_host, &m_context, &m_clock, false);
        ASSERT_TRUE(m_driver->IsAmplifierOpen());
    }
    // Cuts off the photic, aux and calibrator indicators, leaving the state alone.
    int State() const { return m_driver->GetStatus() & 0x0F; }
    // One pass, then the amplifier answers what the pass sent.
    void Pass()
    {
        m_driver->Pass();
        m_amp->EmitFrames(0);
    }
    // Frames in portions, a pass after each.
    void Frames(int count, int portion = 20)
    {
        // The last portion takes the rest: 1995 frames in portions of 40 are 49 full portions and
        // one of 35.
        while (count > 0) {
            const int n = std::min(count, portion);
            m_amp->EmitFrames(n);
            Pass();
            count -= n;
        }
    }
    // Passes until the memory is read (state 2); false when it is not.
    bool ReadMemory()
    {
        // No frames are needed for the memory read, only the exchange of commands and answers. The
        // bound of 200 passes turns a stuck read into a failure instead of an endless loop.
        for (int i = 0; i < 200 && State() != DRV_EEPROM_READ; ++i)
            Pass();
        return State() == DRV_EEPROM_READ;
    }
    // The whole start, up to state 5.
    bool Start()
    {
        if (!ReadMemory())
            return false;
        // Calibration works on samples, so from here on each pass needs frames; at most 800 are
        // sent.
        for (int i = 0; i < 40 && State() != DRV_READY; ++i)
            Frames(20);
        return State() == DRV_READY;
    }
    CStreamStage* Output() const { return m_driver->GetCurrentBuffer(); }
    std::int64_t OutputFrames() const
    {
        CStreamStage* ring = Output();
        // There is no ring until the chain is built, and that counts as 0 frames.
        return ring ? ring->GetWritePos() / ring->GetChannels() : 0;
    }
    int CommandCount(int kind) const
    {
        // Counts since the amplifier was made, so repeated commands show.
        const std::vector<int> commands = m_amp->Commands();
        return int(std::count(commands.begin(), commands.end(), kind));
    }

    SimDeviceSet m_set;
    std::shared_ptr<SimHid4Amplifier> m_amp;
    QString m_path;
    UsbDeviceContext m_context;
    ManualDrvClock m_clock;
    RecordingDriverHost m_host;
    CDrvHid4* m_driver = nullptr;
};

// A report of the amplifier with \a type and \a counter whose samples are
// \a first, first + 1, ...
Hid4Report AdcReport(int type, int counter, int first = 0)
{
    // Builds the report byte by byte: type, counter, two bytes left at zero, then 20 samples of
    // three bytes, lowest byte first. Sample 0 takes bytes 4 to 6 and sample 19 bytes 61 to 63.
    Hid4Report report{};
    report[0] = std::uint8_t(type);
    report[1] = std::uint8_t(counter);
    for (int i = 0; i < 20; ++i) {
        const std::uint32_t v = std::uint32_t(first + i);
        report[size_t(4 + 3 * i)] = std::uint8_t(v);
        report[size_t(5 + 3 * i)] = std::uint8_t(v >> 8);
        report[size_t(6 + 3 * i)] = std::uint8_t(v >> 16);
    }
    return report;
}

} // namespace

TEST(Hid4Frames, DecodesSignedTwentyFourBitSamples)
{
    struct Case {
        BYTE bytes[3];
        std::int32_t value;
    };
    // Bit 23 is the sign and has to be carried into the upper byte: 0x7FFFFF is the largest value,
    // 0x800000 the smallest, and 0xFFFFFF is -1.
    for (const Case& c : {Case{{0xFF, 0xFF, 0x7F}, 8388607}, Case{{0x00, 0x00, 0x80}, -8388608},
                          Case{{0xFF, 0xFF, 0xFF}, -1}, Case{{0x01, 0x02, 0x03}, 0x030201}})
        EXPECT_EQ(CDrvHid4::DecodeSample(c.bytes), c.value);
}

TEST(Hid4Frames, SlotsAndCrossTalkInSlotOrder)
{
    // Within a bank of 25 the channels lie in a five by five square with rows and columns
    // exchanged, so 1 and 5 swap while 0 and 24 stay. The second bank repeats this from 25 on: 26
    // goes to 25 + 5 = 30.
    EXPECT_EQ(CDrvHid4::SlotOf(0), 0);
    EXPECT_EQ(CDrvHid4::SlotOf(1), 5);
    EXPECT_EQ(CDrvHid4::SlotOf(5), 1);
    EXPECT_EQ(CDrvHid4::SlotOf(24), 24);
    EXPECT_EQ(CDrvHid4::SlotOf(26), 30);

    // Slot 0 takes slot 20 before slot 20 is corrected; slot 5 takes slot 0
    // after it was. A cross talk of 0.5 makes the order show.
    float frame[25] = {};
    frame[0] = 8.0f;
    frame[20] = 4.0f;
    frame[5] = 2.0f;
    CDrvHid4::CorrectCrossTalk(frame, 25, 0.5f);
    EXPECT_FLOAT_EQ(frame[0], 8.0f - 4.0f * 0.5f);        // 6, from the uncorrected 20
    EXPECT_FLOAT_EQ(frame[5], 2.0f - 6.0f * 0.5f);        // -1, from the corrected 0
    EXPECT_FLOAT_EQ(frame[10], 0.0f - (-1.0f) * 0.5f);    // 0.5
    // Slot 15 has become 0 - 0.5 * 0.5 = -0.25 by then, so slot 20 ends at 4.125.
    EXPECT_FLOAT_EQ(frame[20], 4.0f - frame[15] * 0.5f);  // after slot 15

    // The second bank of a 50-sample frame keeps to itself.
    float wide[50] = {};
    // Slot 45 is the second bank's counterpart of slot 20, so it reaches slot 25 as 0 - 10 * 0.5 =
    // -5 and must leave slot 0 alone.
    wide[45] = 10.0f;
    CDrvHid4::CorrectCrossTalk(wide, 50, 0.5f);
    EXPECT_FLOAT_EQ(wide[25], -5.0f);
    EXPECT_FLOAT_EQ(wide[0], 0.0f);
}

TEST(Hid4Frames, FlashOffsetsUseElevenBitFrameNumbers)
{
    struct Case {
        int flash, amplifier, adjust, ms;
    };
    // The difference is taken modulo 2048 and read as signed: 5 - 2040 + 2048 = 13, and 1990 - 10
    // = 1980 becomes -68. Whole multiples of 2048 in the amplifier's number change nothing, and an
    // adjustment of 2058 counts as 10.
    for (const Case& c : {Case{5, 2040, 0, 13}, Case{1990, 10, 0, -68}, Case{100, 90, 0, 10},
                          Case{5, 2040 + 4096, 0, 13}, Case{0, 0, 2058, 10}, Case{1500, 400, 0, -948}})
        EXPECT_EQ(CDrvHid4::FlashOffsetMs(c.flash, c.amplifier, c.adjust), c.ms)
            << c.flash << " against " << c.amplifier;
}

TEST_F(Hid4DriverTest, HealthyStartCalibratesAndDeliversHalfTheDeviceRate)
{
    Make();
    // The second group of five reads 4% above the factory scale.
    const double factory = m_amp->Config().adc_to_uv;
    // Only a real measurement can find this deviation, as the memory still holds the factory scale
    // for these channels.
    for (int c = 5; c < 10; ++c)
        m_amp->SetTrueGain(c, factory * 1.04);
    ASSERT_TRUE(Start());
    // Loading, memory read, calibrating, calibrated, chain build, ready: each state appears once
    // and in this order.
    EXPECT_EQ(m_driver->GetStateHistory(), (std::vector<int>{1, 2, 3, 4, 8, 5}));
    EXPECT_EQ(CommandCount(HID4_CAL_SIGNAL_ON), 1);
    EXPECT_EQ(CommandCount(HID4_CAL_SIGNAL_OFF), 1);
    EXPECT_FALSE(m_amp->CalibrationSignalOn());
    EXPECT_TRUE(m_host.Notices().isEmpty()) << m_host.Notices().join(u'\n').toStdString();
    EXPECT_NEAR(m_driver->GetSampleRate(), 199.50125 / 2.0, 1e-4);
    EXPECT_EQ(m_driver->GetKey(), QStringLiteral("DrvHid4_25"));
    EXPECT_EQ(m_driver->Query(DRV_QUERY_FLOAT_SAMPLES), 1);

    // Calibrated gains in the hookup, channel by channel.
    const CHid4Config config = m_driver->GetConfig();
    // The hookup holds active channels in an order of its own, so each electrode is traced back to
    // its amplifier channel by the connector name.
    CHookup* hookup = m_driver->GetHookup();
    ASSERT_GT(hookup->ActiveSize, 0);
    for (int e = 0; e < hookup->ActiveSize; ++e) {
        const CElectrode* electrode = hookup->GetAt(e);
        const auto channel = std::find_if(config.channels.begin(), config.channels.end(),
                                          [&](const CDrvChannel& ch) { return ch.name == electrode->m_strConnector; });
        ASSERT_NE(channel, config.channels.end());
        const int c = int(channel - config.channels.begin());
        // The tolerance of 0.5% is far below the 4% deviation, so a gain left at the factory scale
        // would fail.
        const double expected = c >= 5 && c < 10 ? factory * 1.04 : factory;
        EXPECT_NEAR(electrode->m_dGain / expected, 1.0, 0.005) << "channel " << c;
    }

    // Ten seconds of frames give 99.75 output frames a second, each
    // channel with its own level (100 counts a channel on the amplifier).
    Frames(100); // the decimator's first output takes 32 frames
    // Taken after the decimator has filled, so its late first output does not shorten the count.
    // 1995 device frames then give 997 or 998 output frames.
    const std::int64_t before = OutputFrames();
    Frames(1995, 40);
    EXPECT_NEAR(double(OutputFrames() - before), 997.5, 1.0);
    EXPECT_EQ(m_host.Count(WM_DRV_NEWDATA) > 0, true);
    CStreamStage* ring = Output();
    const int active = ring->GetChannels();
    // Index of the newest whole frame; the value of electrode e in frame n lies at n * active + e.
    const std::int64_t last = ring->GetWritePos() / active - 1;
    for (int e = 0; e < active; ++e) {
        const QString connector = hookup->GetAt(e)->m_strConnector;
        const auto channel = std::find_if(config.channels.begin(), config.channels.end(),
                                          [&](const CDrvChannel& ch) { return ch.name == connector; });
        const int c = int(channel - config.channels.begin());
        // Averages the last 400 output frames, about four seconds.
        double mean = 0.0;
        for (int i = 0; i < 400; ++i)
            mean += ring->GetAt((last - i) * active + e);
        // The levels are 100 apart, so a tolerance of 40 cannot mistake a channel for its
        // neighbour.
        EXPECT_NEAR(mean / 400.0, 100.0 * c, 40.0) << connector.toStdString();
    }
}

TEST_F(Hid4DriverTest, FourKilohertzMemoryGivesTwoThousandFramesASecond)
{
    // The driver has to take the rate from the amplifier's memory; at 4000 Hz the halved output is
    // 2000.
    Make(25, 4000.0);
    ASSERT_TRUE(Start());
    // The calibration signal follows the rate: the gains stay the factory's.
    EXPECT_TRUE(m_host.Notices().isEmpty()) << m_host.Notices().join(u'\n').toStdString();
    CHookup* hookup = m_driver->GetHookup();
    ASSERT_GT(hookup->ActiveSize, 0);
    for (int e = 0; e < hookup->ActiveSize; ++e)
        EXPECT_NEAR(hookup->GetAt(e)->m_dGain / m_amp->Config().adc_to_uv, 1.0, 0.005) << e;
    EXPECT_EQ(m_driver->GetSampleRate(), 2000.0);

    // One second of the amplifier's frames, several to a millisecond stamp.
    Frames(100);
    const std::int64_t before = OutputFrames();
    // A hundred passes of 40 frames, each pass holding 10 ms of signal.
    Frames(4000, 40);
    EXPECT_NEAR(double(OutputFrames() - before), 2000.0, 1.0);
    EXPECT_EQ(m_driver->GetDiscardedReports(), 0);
}

TEST_F(Hid4DriverTest, TwoKilohertzKindRunsInRealTime)
{
    const QString kind = QStringLiteral("hid4-2000");
    const std::unique_ptr<SimDeviceSet> set = SimDeviceSet::FromEnvironment(&kind);
    ASSERT_TRUE(set);
    const QString path = SysfsHidDeviceList(set->SysfsRoot(), set->DeviceFolder(), &set->Opener())
                             .FindHidDevicePath(SimHid4Amplifier::kVendor, 0x0005);
    ASSERT_FALSE(path.isEmpty());
    // This test makes its own driver with a running worker, so m_driver stays null and TearDown
    // has nothing to release.
    m_context.SetOpener(set->Opener());
    // Released before the set it reads goes.
    const std::unique_ptr<CDrvHid4, void (*)(CDrvHid4*)> driver(CDrvHid4::Create(path, &m_host, &m_context),
                                                                [](CDrvHid4* d) { d->Release(); });
    ASSERT_TRUE(m_host.WaitFor(WM_DRV_NEWDATA, 1, std::chrono::seconds(30)));
    EXPECT_EQ(driver->GetConfig().deviceRate, 4000.0f);
    EXPECT_EQ(driver->GetSampleRate(), 2000.0);
    // A second of output arrives, however slowly the machine runs it.
    CStreamStage* ring = driver->GetCurrentBuffer();
    ASSERT_NE(ring, nullptr);
    const auto frames = [&] { return ring->GetWritePos() / ring->GetChannels(); };
    const std::int64_t first = frames();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for a number of frames and not for a rate, so a slow machine needs longer but does not
    // fail before the deadline.
    while (frames() < first + 2000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(frames(), first + 2000);
}

TEST_F(Hid4DriverTest, FiftyChannelsUseThreeReportsAFrame)
{
    Make(50);
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_driver->GetSamplesPerFrame(), 50);
    EXPECT_EQ(m_driver->GetKey(), QStringLiteral("DrvHid4_50"));
    const std::int64_t assembled = m_driver->GetAssembledFrames();
    // A report carries 20 samples, so 50 need three reports and 25 need two; these 200 frames come
    // as 600 reports.
    Frames(200);
    EXPECT_EQ(m_driver->GetAssembledFrames() - assembled, 200);
    EXPECT_EQ(m_driver->GetDiscardedReports(), 0);
}

TEST_F(Hid4DriverTest, AssemblyResynchronisesAndDropsTornFrames)
{
    Make();
    ASSERT_TRUE(Start());
    Frames(40);
    int counter = 0;
    // Continue the amplifier's counter: the first report of the script
    // tells a gap, which drops nothing as no frame was begun.
    const auto feed = [&](int type, int first = 0) {
        // Hands the report straight to the driver, past the simulated amplifier. The counter goes
        // on across all cases and wraps at 256, so a gap appears just where the test makes one.
        m_driver->OnReport(AdcReport(type, counter++ & 0xFF, first).data());
    };
    struct Case {
        const char* what;
        std::vector<int> types;
        int frames;
    };
    const Case cases[] = {
        {"16 and 17 make a frame", {16, 17}, 1},
        {"a 17 where 16 is due starts afresh at the next 16", {17, 16, 17}, 1},
        {"two 16s keep only the second", {16, 16, 17}, 1},
        {"an 18 in a 25-sample frame is out of place", {16, 18, 16, 17}, 1},
        {"a lone 16 makes nothing", {16}, 0},
    };
    for (const Case& c : cases) {
        // A full pair before each case ends whatever the last one left open, such as the lone 16,
        // so the count starts between frames.
        feed(16);
        feed(17); // whatever came before, the stream is whole again
        const std::int64_t before = m_driver->GetAssembledFrames();
        for (int type : c.types)
            feed(type);
        EXPECT_EQ(m_driver->GetAssembledFrames() - before, c.frames) << c.what;
    }
    // A lost report between the parts of a frame drops the part before it,
    // also when the next report is of the expected kind.
    feed(16);
    feed(17);
    const std::int64_t before = m_driver->GetAssembledFrames();
    feed(16);
    // The types still arrive as 16 then 17, so the jump in the counter is the one sign that these
    // two halves belong to different frames. Only the pair after them counts.
    counter += 2; // 17 and 16 lost
    feed(17);
    feed(16);
    feed(17);
    EXPECT_EQ(m_driver->GetAssembledFrames() - before, 1);
}

TEST_F(Hid4DriverTest, StreamFaultsCostOnlyTheirFrames)
{
    for (const auto fault : {SimHid4Amplifier::Fault::Reorder, SimHid4Amplifier::Fault::Drop,
                             SimHid4Amplifier::Fault::Garbage}) {
        Make();
        ASSERT_TRUE(Start());
        // One fault in every 10 frames gives 20 faults in the 200 frames below, so at most 20
        // frames may be lost.
        m_amp->SetStreamFault(fault, 10);
        const std::int64_t before = m_driver->GetAssembledFrames();
        Frames(200);
        const std::int64_t lost = 200 - (m_driver->GetAssembledFrames() - before);
        EXPECT_LE(lost, 20) << int(fault);
        // A reordered or dropped report costs exactly its own frame; for garbage just the upper
        // bound is checked.
        if (fault != SimHid4Amplifier::Fault::Garbage) {
            EXPECT_EQ(lost, 20) << int(fault);
        }
        EXPECT_EQ(State(), DRV_READY);
        m_amp->SetStreamFault(SimHid4Amplifier::Fault::None);
        // With the fault switched off, the very next frames must all be assembled again.
        const std::int64_t whole = m_driver->GetAssembledFrames();
        Frames(100);
        EXPECT_EQ(m_driver->GetAssembledFrames() - whole, 100) << "after fault " << int(fault);
        // The driver lets go of the amplifier before it is unplugged, and the pointer is cleared
        // so that TearDown does not release it again if the next Make fails.
        m_driver->Release();
        m_driver = nullptr;
        m_set.Unplug(m_path);
    }
}

TEST_F(Hid4DriverTest, AnUnansweredMemoryReadIsAskedAgain)
{
    Make();
    m_amp->SetReading(false); // the amplifier hears nothing
    m_driver->Pass();
    EXPECT_EQ(State(), DRV_LOADING_CONFIG);
    // The limit has to be exceeded, not reached: 4000 ms still wait, 4001 ms give up.
    m_clock.Advance(4000);
    m_driver->Pass();
    EXPECT_EQ(State(), DRV_LOADING_CONFIG) << "4000 ms are not over the limit";
    m_clock.Advance(1);
    m_driver->Pass();
    EXPECT_EQ(State(), DRV_NO_DEVICE);
    m_amp->SetReading(true);
    ASSERT_TRUE(ReadMemory());
    // The request that went unanswered and at least one repeat.
    EXPECT_GE(CommandCount(HID4_READ_EEPROM), 2);
}

TEST_F(Hid4DriverTest, CalibrationTimeOutKeepsTheGainsAndGoesOn)
{
    Make();
    ASSERT_TRUE(ReadMemory());
    // Too few frames for the calibration to finish, and the clock stands still, so the state stays
    // pending.
    Frames(100);
    EXPECT_EQ(State(), DRV_CALIBRATION_PENDING);
    m_clock.Advance(4331);
    Pass();
    // The pass that gives up goes on to the chain build at once.
    EXPECT_EQ(State(), DRV_RECONFIGURE);
    EXPECT_EQ(m_driver->GetStateHistory(), (std::vector<int>{1, 2, 3, 4, 8}));
    EXPECT_EQ(m_host.Notices(), QStringList{LoadStr(IDS_CALIBRATION_TIMEOUT)});
    // Giving up must still switch the amplifier's test signal off, or it would remain in the
    // recorded channels.
    EXPECT_EQ(CommandCount(HID4_CAL_SIGNAL_OFF), 1);
    Pass();
    EXPECT_EQ(State(), DRV_READY);
    // A gain of 0 marks a channel without an estimate.
    for (const CDrvChannel& channel : m_driver->GetConfig().channels)
        EXPECT_EQ(channel.gain, 0.0) << "no estimate without all frames";
}

TEST_F(Hid4DriverTest, SilenceGivesStateTenAndReturningDataStateFive)
{
    Make();
    ASSERT_TRUE(Start());
    // Silence is counted in passes and not in time, as the clock does not move here. The limit
    // itself is still ready, and one pass more changes the state.
    for (int i = 0; i < CDrvHid4::kIdlePasses; ++i)
        Pass();
    EXPECT_EQ(State(), DRV_READY);
    Pass();
    EXPECT_EQ(State(), DRV_NO_ADC_DATA);
    EXPECT_EQ(CVmDrv::StateTextId(State()), IDS_DRV_NO_ADC_DATA);
    const std::int64_t before = OutputFrames();
    Frames(40);
    // Returning frames alone bring the state back, without a new start or a notice.
    EXPECT_EQ(State(), DRV_READY);
    EXPECT_GT(OutputFrames(), before);
    EXPECT_TRUE(m_host.Notices().isEmpty());
}

TEST_F(Hid4DriverTest, MemoryFaultsFallBackToTwentyFiveChannels)
{
    // A broken checksum of a 50-channel memory, and a length that
    // disagrees with its copy: the start goes on with 25 channels.
    int round = 0;
    for (const bool length : {false, true}) {
        Make(length ? 25 : 50);
        if (length)
            m_amp->BreakLength();
        else
            m_amp->BreakCrc();
        ASSERT_TRUE(Start());
        // The host keeps the notices of both rounds, so the expected number grows with the round:
        // 1, then 2. The size check below rules out any other notice.
        EXPECT_EQ(m_host.Notices().count(LoadStr(IDS_EEPROM_ERROR)), ++round);
        EXPECT_EQ(m_host.Notices().size(), round);
        EXPECT_EQ(m_driver->Query(DRV_QUERY_CHANNEL_COUNT), 25);
        m_driver->Release();
        m_driver = nullptr;
        m_set.Unplug(m_path);
    }
}

TEST_F(Hid4DriverTest, MoreThanFiftyChannelsIsAFormatError)
{
    Make();
    CHid4Config config;
    // 50 channels and 10 more make 60, which is over the limit; the driver then stays at 25
    // channels.
    config.InitConfig(50);
    for (int i = 0; i < 10; ++i)
        config.channels.push_back(config.channels.front());
    m_driver->SetConfig(config);
    EXPECT_EQ(m_driver->GetConfig().channels.size(), 25u);
    EXPECT_EQ(m_host.Notices(), QStringList{LoadStr(IDS_EEPROM_WRONG_FORMAT)});
}

TEST_F(Hid4DriverTest, ImpedancesMatchTheAmplifiers)
{
    Make();
    ASSERT_TRUE(Start());
    const ImpedanceValue* values = nullptr;
    ASSERT_EQ(m_driver->SetCalibrator(1, &values), 1);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(m_driver->GetStatus() & DRV_STATUS_CALIBRATOR, DRV_STATUS_CALIBRATOR);
    // About two seconds of signal at the device rate, enough for the impedances to be measured.
    Frames(400);
    EXPECT_TRUE(m_amp->ImpedanceOn());
    // The call clears the flag it reports, so the second one has to return false.
    EXPECT_TRUE(m_driver->TestAndClearChanged());
    EXPECT_FALSE(m_driver->TestAndClearChanged());
    const CHid4Config config = m_driver->GetConfig();
    CHookup* hookup = m_driver->GetHookup();
    // The values are indexed by position in the hookup, whereas the amplifier knows its impedances
    // by channel; the connector name links the two.
    for (int e = 0; e < hookup->ActiveSize; ++e) {
        const auto channel = std::find_if(config.channels.begin(), config.channels.end(), [&](const CDrvChannel& ch) {
            return ch.name == hookup->GetAt(e)->m_strConnector;
        });
        const int c = int(channel - config.channels.begin());
        // Outside the service mode the leads' 2.2 kOhm are taken off.
        EXPECT_NEAR(values[e].load(), m_amp->Impedance(c) - 2.2, 0.3) << "channel " << c;
    }
    m_driver->SetCalibrator(0, nullptr);
    // The simulated amplifier acts on the switch-off command when it next emits, even if it emits
    // no frames.
    m_amp->EmitFrames(0);
    EXPECT_FALSE(m_amp->ImpedanceOn());
    EXPECT_EQ(m_driver->GetStatus() & DRV_STATUS_CALIBRATOR, 0);
}

TEST_F(Hid4DriverTest, CalibratorWithoutChannelsSendsNothing)
{
    // Written before Make, so that the driver finds this schema with all 25 channels off instead
    // of the defaults.
    CRegistryKey key(QStringLiteral("DrvHid4_25"));
    key.SetString(QStringLiteral("Name"), QStringLiteral("none"));
    key.SetString(QStringLiteral("channels"), QString(25, u'0'));
    Make();
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_driver->GetActiveCount(), 0);
    const ImpedanceValue* values = nullptr;
    // The refusal leaves the caller's pointer untouched, sends no command and sets no indicator.
    EXPECT_EQ(m_driver->SetCalibrator(1, &values), 0);
    m_amp->EmitFrames(0);
    EXPECT_EQ(CommandCount(HID4_IMPEDANCE_ON), 0);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(m_driver->GetStatus() & DRV_STATUS_CALIBRATOR, 0);
    EXPECT_EQ(m_host.Notices(), QStringList{LoadStr(IDS_SWITCH_ON_MONITOR_FIRST)});
    // Frames without channels keep the time base.
    const std::int64_t before = m_driver->GetFrameCount();
    Frames(20);
    EXPECT_EQ(m_driver->GetFrameCount() - before, 20);
}

TEST_F(Hid4DriverTest, StimulateChecksAndSendsThePhoticCommand)
{
    Make();
    auto photic = std::make_shared<SimPhoticStimulator>();
    const QString photicPath = m_set.Plug(photic);
    EXPECT_EQ(m_driver->Stimulate(3, 150, 100, 0), 0) << "the stimulator is not open yet";
    // This merely names the stimulator; the next pass of the driver opens it.
    m_context.SetPhotic(photicPath, m_set.Instance(photicPath));
    Pass();
    ASSERT_TRUE(m_driver->IsPhoticOpen());
    EXPECT_EQ(m_host.Count(WM_DRV_HOSTWARNING), 0) << "both on one controller";
    EXPECT_EQ(m_driver->Query(DRV_QUERY_PHOTIC), 1);

    struct Case {
        int energy, frequency, result;
        UINT error;
        int on, off;
    };
    // Energy 175 is not offered, energy 250 allows at most 100, and a frequency of 0 is refused.
    // The on time is energy / 10 and the off time the rest of the period 10000 / frequency: 100 -
    // 15 = 85, and 31 - 10 = 21 with the period cut to whole units.
    for (const Case& c : {Case{175, 100, 0, IDS_WRONG_PHOTIC_ENERGY, 0, 0},
                          Case{250, 101, 0, IDS_WRONG_PHOTIC_FREQUENCY, 0, 0},
                          Case{150, 0, 0, IDS_WRONG_PHOTIC_FREQUENCY, 0, 0},
                          Case{150, 100, 1, 0, 15, 85}, Case{100, 320, 1, 0, 10, 21}}) {
        EXPECT_EQ(m_driver->Stimulate(3, c.energy, c.frequency, 0), c.result) << c.energy << " " << c.frequency;
        EXPECT_EQ(m_driver->GetErrorText(), c.error ? LoadStr(c.error) : QString());
        if (c.result) {
            photic->ConnectionCount();
            EXPECT_EQ(photic->Mode(), 3);
            EXPECT_EQ(photic->OnTime(), c.on);
            EXPECT_EQ(photic->OffTime(), c.off);
            EXPECT_EQ(m_driver->GetStatus() & DRV_STATUS_PHOTIC, DRV_STATUS_PHOTIC);
        }
    }
    // Mode 0 switches the stimulator off, so the energy and frequency checks do not apply to its
    // zeros.
    EXPECT_EQ(m_driver->Stimulate(0, 0, 0, 0), 1);
    photic->ConnectionCount();
    EXPECT_EQ(photic->Mode(), 0);
    EXPECT_EQ(photic->OnTime(), 0);
    EXPECT_EQ(photic->OffTime(), 0);

    // A command that does not reach the stimulator is no success.
    photic->Unplug();
    EXPECT_EQ(m_driver->Stimulate(3, 150, 100, 0), 0);
    // The indicator must go out too, since no stimulator is flashing.
    EXPECT_EQ(m_driver->GetStatus() & DRV_STATUS_PHOTIC, 0);
}

TEST_F(Hid4DriverTest, FlashMarksLandOnTheFlashedSamples)
{
    Make();
    auto photic = std::make_shared<SimPhoticStimulator>();
    const QString photicPath = m_set.Plug(photic);
    // Named before Start, so the stimulator is already open when the stream runs.
    m_context.SetPhotic(photicPath, m_set.Instance(photicPath));
    ASSERT_TRUE(Start());
    Frames(300);
    CStreamStage* ring = Output();
    const int active = ring->GetChannels();
    // A sharp peak on the first active channel at each flashed frame.
    const QString connector = m_driver->GetHookup()->GetAt(0)->m_strConnector;
    const CHid4Config config = m_driver->GetConfig();
    const int channel = int(std::find_if(config.channels.begin(), config.channels.end(),
                                         [&](const CDrvChannel& ch) { return ch.name == connector; })
                            - config.channels.begin());
    std::int64_t previous = 0; // the peak of the round before
    for (int round = 0; round < 3; ++round) {
        // The flashed frame lies ahead of what was sent, by 30, 37 and 44 frames, so the impulse
        // can be set in time and falls differently in each round.
        const std::int64_t flashed = m_amp->FramesSent() + 30 + round * 7;
        m_amp->SetImpulse(channel, flashed, 1e6f);
        // Goes 10, 50 and 90 frames past the flashed one before the flash is reported, so the mark
        // has to be placed back by a different distance each time.
        Frames(int(flashed - m_amp->FramesSent()) + 10 + round * 40);
        photic->FlashAt(m_amp->FrameTimeMs(flashed));
        Pass();
        double mark = 0.0;
        ASSERT_EQ(m_driver->ReadSyncMarks(&mark, 1), 1);
        // Pushes the peak through the delay of the chain, so that it is in the ring before the
        // search.
        Frames(100);
        // Where the peak came out of the chain.
        const std::int64_t frames = ring->GetWritePos() / active;
        std::int64_t peak = 0;
        float best = -1e30f;
        // Searches the last 300 output frames at most and starts 20 after the previous peak, which
        // is just as high and could be found again.
        for (std::int64_t p = std::max(frames - 300, previous + 20); p < frames; ++p) {
            if (ring->GetAt(p * active) > best) {
                best = ring->GetAt(p * active);
                peak = p;
            }
        }
        // The mark counts output frames, so a tolerance of 1 is two device frames, about 10 ms.
        EXPECT_NEAR(mark, double(peak), 1.0) << "round " << round;
        previous = peak;
    }
}

TEST_F(Hid4DriverTest, StimulatorOnAnotherControllerWarnsOnce)
{
    Make();
    const int bus = m_set.AddController();
    auto photic = std::make_shared<SimPhoticStimulator>(37);
    const QString photicPath = m_set.Plug(photic, bus);
    // Make listed the controllers before the second one was added, so the list has to be read and
    // set again.
    QList<CUsbHostController> controllers;
    EnumUsbHostControllers(controllers, m_set.SysfsRoot());
    m_context.SetHostControllers(controllers);
    m_context.SetPhotic(photicPath, m_set.Instance(photicPath));
    Pass();
    // The second pass shows that the warning is not repeated.
    Pass();
    ASSERT_TRUE(m_driver->IsPhoticOpen());
    EXPECT_EQ(m_host.Count(WM_DRV_HOSTWARNING), 1);
    EXPECT_EQ(m_driver->GetFlashAdjust(), 0);
    EXPECT_FALSE(m_driver->CheckHostControllers());
}

TEST_F(Hid4DriverTest, UnpluggedAmplifierKeepsWhatWasDelivered)
{
    Make();
    ASSERT_TRUE(Start());
    Frames(400);
    const std::int64_t delivered = OutputFrames();
    CStreamStage* ring = Output();
    const float last = ring->GetAt(ring->GetWritePos() - 1);
    m_set.Unplug(m_path);
    // The pass reports the loss by returning false.
    EXPECT_FALSE(m_driver->Pass());
    EXPECT_EQ(m_driver->GetStatus(), 0);
    EXPECT_EQ(LoadStr(CVmDrv::StateTextId(0)), QStringLiteral("Device in not connected"));
    // Whoever still reads the ring keeps a valid one: same object, same length, same last value.
    EXPECT_EQ(Output(), ring);
    EXPECT_EQ(OutputFrames(), delivered);
    EXPECT_EQ(ring->GetAt(ring->GetWritePos() - 1), last);
}

TEST_F(Hid4DriverTest, WorkerRunsAndStopsOnItsOwn)
{
    m_amp = std::make_shared<SimHid4Amplifier>(25);
    m_path = m_set.Plug(m_amp);
    m_context.SetOpener(m_set.Opener());
    // Lets the simulated amplifier stream by itself, as no test code emits frames here.
    m_amp->Start();
    // Without a clock and the last argument the driver runs its own worker in real time. The
    // pointer is local, so the test has to release it.
    CDrvHid4* driver = CDrvHid4::Create(m_path, &m_host, &m_context);
    ASSERT_TRUE(m_host.WaitFor(WM_DRV_NEWDATA, 5, std::chrono::seconds(30)));
    EXPECT_EQ(driver->GetStatus() & 0x0F, DRV_READY);
    driver->Release();
}
