// The model A amplifier's driver, stepped pass by pass against the
// simulated amplifier through the real device I/O code: the start through
// the memory read straight to the chain, sample decoding and the ECG
// input, the output rate by speed, the impedance block with the common
// electrode, the memory's failures and a configuration written back.

#include "acquisition/DriverHost.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/drivers/CDrvHidA2.h"
#include "core/settings/CRegistryKey.h"
#include "core/signal/CStreamStage.h"
#include "core/strings/StringTable.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimModelAAmplifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Runs the driver against a simulated amplifier in a single thread, where nothing moves unless the
// test makes a pass, emits frames or advances the clock. Stored settings go in first, then the
// amplifier is plugged in and the driver created on its path, and passes follow until the driver
// reports ready. From there frames enter at the amplifier and are looked at as the last input
// frame, as the count in the output ring or as impedance values. Host, context and clock belong to
// the fixture and are lent to the driver by address.
class ModelADriverTest : public ::testing::Test
{
protected:
    void SetUp() override { DeleteSchemas(); }
    void TearDown() override
    {
        // The driver holds addresses of fixture members, so it is released here, before those
        // members are destroyed.
        if (m_driver)
            m_driver->Release();
        DeleteSchemas();
    }
    // Runs before and after each test, so that a speed or a switched-off channel stored by one
    // test does not reach the next.
    static void DeleteSchemas()
    {
        CRegistryKey app{QString()};
        for (int n = 8; n <= 22; ++n)
            app.DeleteTree(QStringLiteral("DrvHid4A_%1").arg(n));
    }
    // Stores speed \a speed and the active flags for \a channels device
    // channels under their key before the driver starts.
    static void Schema(int channels, int speed, int inactive = -1)
    {
        // The key carries the device's channel count, which is two more than the amplifier's own:
        // an amplifier made with 20 channels reads DrvHid4A_22.
        CRegistryKey key(QStringLiteral("DrvHid4A_%1").arg(channels));
        key.SetInt(QStringLiteral("speed"), speed);
        // One character for each channel, '1' for active. With the default of -1 all of them stay
        // on.
        QString flags(channels, u'1');
        if (inactive >= 0)
            flags[inactive] = u'0';
        key.SetString(QStringLiteral("channels"), flags);
    }

    void Make(int series = 2, int channels = 20, bool oldLayout = false)
    {
        m_amp = std::make_shared<SimModelAAmplifier>(series, channels, oldLayout);
        Plug();
    }
    void Plug()
    {
        m_path = m_set.Plug(m_amp);
        // The context gets its opener and device instance before Create, which is handed the
        // context and must leave the amplifier open.
        m_context.SetOpener(m_set.Opener());
        m_context.SetDeviceInstance(m_set.Instance(m_path));
        m_driver = CDrvHidA2::Create(m_path, &m_host, &m_context, &m_clock, false);
        ASSERT_TRUE(m_driver->IsAmplifierOpen());
    }
    // The state is the low four bits of the status; the rest is masked off so that it compares
    // directly with the DRV_ constants.
    int State() const { return m_driver->GetStatus() & 0x0F; }
    void Pass()
    {
        m_driver->Pass();
        m_amp->EmitFrames(0);
    }
    void Frames(int count, int portion = 40)
    {
        // Frames go out in portions with one pass after each, so 200 frames take five passes of 40
        // and a single frame takes one.
        while (count > 0) {
            const int n = std::min(count, portion);
            m_amp->EmitFrames(n);
            Pass();
            count -= n;
        }
    }
    bool Start()
    {
        // The limit of 100 passes turns a driver that never gets ready into a failed test instead
        // of an endless loop. The clock is not advanced here, so a step that waits for time needs
        // an Advance first.
        for (int i = 0; i < 100 && State() != DRV_READY; ++i)
            Pass();
        return State() == DRV_READY;
    }
    CStreamStage* Output() const { return m_driver->GetCurrentBuffer(); }
    std::int64_t OutputFrames() const
    {
        CStreamStage* ring = Output();
        // The write position counts single samples over all channels, hence the division; without
        // a ring there are no frames yet.
        return ring ? ring->GetWritePos() / ring->GetChannels() : 0;
    }
    std::vector<float> LastInput() const { return m_driver->GetLastFrame(); }

    SimDeviceSet m_set;
    std::shared_ptr<SimModelAAmplifier> m_amp;
    QString m_path;
    UsbDeviceContext m_context;
    ManualDrvClock m_clock;
    RecordingDriverHost m_host;
    // Given back through Release, not delete. A test that changes drivers sets it to null after
    // the release, or TearDown would release the same driver twice.
    CDrvHidA2* m_driver = nullptr;
};

} // namespace

TEST_F(ModelADriverTest, StartsWithoutCalibrationAtAQuarterOfTheDeviceRate)
{
    Make();
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_driver->GetStateHistory(), (std::vector<int>{1, 8, 5}));
    EXPECT_TRUE(m_host.Notices().isEmpty()) << m_host.Notices().join(u'\n').toStdString();
    EXPECT_EQ(m_driver->GetKey(), QStringLiteral("DrvHid4A_22"));
    EXPECT_EQ(m_driver->GetDescription(),
              QStringLiteral("CDrvHidA2 dev ver 2, model A, sn %1").arg(SimModelAAmplifier::kSerial));
    EXPECT_EQ(m_driver->Query(DRV_QUERY_CHANNEL_COUNT), 22);
    EXPECT_EQ(m_driver->Query(DRV_QUERY_FLAGS) & 2, 2);
    EXPECT_EQ(m_driver->Query(DRV_QUERY_FLOAT_SAMPLES), 0);
    EXPECT_EQ(m_driver->Query(DRV_QUERY_BANDWIDTH | DRV_BANDWIDTH_140HZ), 1);
    EXPECT_DOUBLE_EQ(m_driver->GetLowCut(), 0.5);
    EXPECT_DOUBLE_EQ(m_driver->GetSampleRate(), 100.0);

    // These frames only get the output going. The count is taken as a difference after them: 4000
    // device frames at a quarter of the rate make 1000, give or take 2.
    Frames(200);
    const std::int64_t before = OutputFrames();
    Frames(4000);
    EXPECT_NEAR(double(OutputFrames() - before), 1000.0, 2.0);
    EXPECT_EQ(m_driver->GetDiscardedReports(), 0);
}

TEST_F(ModelADriverTest, OutputRateBySpeed)
{
    struct Case {
        int speed;
        double rate, highCut;
        size_t stages;
    };
    // Each step in speed doubles the output rate and takes one stage off the chain: 100 with three
    // stages, 200 with two, 400 with one.
    for (const Case& c : {Case{0, 100.0, 70.0, 3}, Case{1, 200.0, 35.0, 2}, Case{2, 400.0, 35.0, 1}}) {
        SCOPED_TRACE(c.speed);
        if (m_driver) {
            m_driver->Release();
            m_driver = nullptr;
            m_set.Unplug(m_path);
        }
        // Stored before Make, because the driver takes its speed from the key when it starts.
        Schema(22, c.speed);
        Make();
        ASSERT_TRUE(Start());
        EXPECT_DOUBLE_EQ(m_driver->GetSampleRate(), c.rate);
        EXPECT_DOUBLE_EQ(m_driver->GetHighCut(), c.highCut);
        EXPECT_EQ(size_t(m_driver->GetStageCount()), c.stages);
    }
}

TEST_F(ModelADriverTest, DecodesByRecordTypeAndFlagsOverscale)
{
    // Model A (type 1): offset binary.
    Schema(22, 2);
    Make(1, 20);
    ASSERT_TRUE(Start());
    m_amp->SetRawSample(0, 0x8000);
    m_amp->SetRawSample(1, 0x0000);
    m_amp->SetRawSample(2, 0xFFFF);
    // Offset binary has its zero at 0x8000, so this slot decodes to 30000, the last value in
    // range, and the next slot to 30001, the first beyond it.
    m_amp->SetRawSample(3, 0x8000 + 30000);
    m_amp->SetRawSample(4, 0x8000 + 30001);
    Frames(1);
    std::vector<float> frame = LastInput();
    ASSERT_EQ(frame.size(), 20u);
    EXPECT_EQ(frame[0], 0.0f);
    EXPECT_EQ(frame[1], -32768.0f);
    EXPECT_EQ(frame[2], 32767.0f);
    std::vector<int> mask(20, 0);
    EXPECT_NE(m_driver->GetOverscaleMask(mask.data()), 0);
    EXPECT_EQ(mask[0], 0);
    EXPECT_NE(mask[1], 0);
    EXPECT_NE(mask[2], 0);
    EXPECT_EQ(mask[3], 0); // 30000 itself is in range
    EXPECT_NE(mask[4], 0);
    // Reading cleared the flags; a frame in range sets none.
    for (int slot : {1, 2, 4})
        m_amp->SetRawSample(slot, 0x8000);
    Frames(1);
    EXPECT_EQ(m_driver->GetOverscaleMask(mask.data()), 0);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), 20);

    // Static decoding of both types.
    const BYTE raw[][2] = {{0x00, 0x80}, {0x00, 0x00}, {0xFF, 0xFF}, {0x30, 0x75}};
    // The low byte comes first, so {0x30, 0x75} is 0x7530, or 30000. Type 1 subtracts 32768 and
    // gives -2768, while type 2 takes the same bits as a signed number and keeps 30000.
    const float type1[] = {0.0f, -32768.0f, 32767.0f, 30000.0f - 32768.0f};
    const float type2[] = {-32768.0f, 0.0f, -1.0f, 30000.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CDrvHidA2::DecodeSample(raw[i], 1), type1[i]) << i;
        EXPECT_EQ(CDrvHidA2::DecodeSample(raw[i], 2), type2[i]) << i;
    }
}

TEST_F(ModelADriverTest, EcgInputMovesToTheLastActiveChannel)
{
    struct Case {
        int channels;
        int inactive; // device channel switched off, -1 none
        int active;
        int ecgAt;    // -1: no ECG among the samples
    };
    const Case cases[] = {
        {17, -1, 17, 16},
        {15, -1, 15, 14},
        {20, -1, 20, 19},
        {17, 16, 16, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels");
        if (m_driver) {
            m_driver->Release();
            m_driver = nullptr;
            m_set.Unplug(m_path);
        }
        Schema(c.channels + 2, 2, c.inactive);
        Make(2, c.channels);
        ASSERT_TRUE(Start());
        EXPECT_EQ(m_driver->GetActiveCount(), c.active);
        for (int slot = 0; slot < 20; ++slot)
            m_amp->SetRawSample(slot, slot * 10);
        // Slot 19 carries the ECG and is set after the loop, which had put 190 there. With 17
        // channels the value 1234 must turn up at index 16 in place of 160; with channel 16
        // switched off it must not turn up at all.
        m_amp->SetRawSample(19, 1234);
        Frames(1);
        const std::vector<float> frame = LastInput();
        ASSERT_EQ(int(frame.size()), c.active);
        for (int k = 0; k < c.active; ++k)
            EXPECT_EQ(frame[size_t(k)], k == c.ecgAt ? 1234.0f : float(k * 10)) << k;
    }
}

TEST_F(ModelADriverTest, EcgOffGivesNineteenChannelsAndTheCommonElectrodeTwice)
{
    // Device channel 19 is the ECG input of a 20-channel amplifier. Switching it off leaves 19
    // active channels, and the hookup adds A1 and A2 behind them for 21 entries.
    Schema(22, 2, 19);
    Make(2, 20);
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_driver->GetActiveCount(), 19);
    CHookup* hookup = m_driver->GetHookup();
    ASSERT_EQ(hookup->GetSize(), 21);
    EXPECT_EQ(hookup->ActiveSize, 19);
    EXPECT_EQ(hookup->GetAt(19)->m_strName, QStringLiteral("A1"));
    EXPECT_EQ(hookup->GetAt(20)->m_strName, QStringLiteral("A2"));
    EXPECT_EQ(hookup->GetElectrode(QStringLiteral("ECG")), nullptr);

    for (int c = 0; c < 19; ++c)
        m_amp->SetImpedance(c, 5.0 + c);
    const ImpedanceValue* values = nullptr;
    // The driver hands out a pointer to its own values, which are filled while frames pass; they
    // are read only after the 600 frames below.
    ASSERT_EQ(m_driver->SetCalibrator(1, &values), 1);
    ASSERT_NE(values, nullptr);
    Frames(600);
    EXPECT_TRUE(m_driver->TestAndClearChanged());
    for (int c = 0; c < 19; ++c) // the service mode is off: 2.2 kOhm less
        EXPECT_NEAR(values[c].load(), 5.0 + c - 2.2, 0.02 * (5.0 + c)) << c;
    // No reference channel among 19: every channel counts for the common
    // electrode, which is stored after them twice.
    EXPECT_NEAR(values[19].load(), 10.0 - 2.2, 0.2);
    EXPECT_DOUBLE_EQ(values[20].load(), values[19].load());
    m_driver->SetCalibrator(0, nullptr);
}

TEST_F(ModelADriverTest, MemoryFailuresAndTheirMessages)
{
    // Copy 1 damaged: copy 2 counts.
    Make();
    // Damaged before the first pass, since the memory is read during the start.
    m_amp->BreakFirstCopy();
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_driver->GetRecord().GetSerial(), SimModelAAmplifier::kSerial);
    EXPECT_TRUE(m_host.Notices().isEmpty());
    m_driver->Release();
    m_driver = nullptr;
    m_set.Unplug(m_path);

    // Nothing good: "EEPROM ERROR" and the 20-channel model A2.
    Make(1, 8);
    m_amp->SetMemory(ModelAEeprom::Image{});
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_host.Notices(), QStringList{QStringLiteral("EEPROM ERROR")});
    EXPECT_EQ(m_driver->GetRecord().GetType(), 2);
    EXPECT_EQ(m_driver->GetRecord().GetChannelCount(), 20);
    EXPECT_EQ(m_driver->Query(DRV_QUERY_CHANNEL_COUNT), 22);
    m_driver->Release();
    m_driver = nullptr;
    m_set.Unplug(m_path);

    // A count the type does not have: told once, read again quietly.
    const qsizetype told = m_host.Notices().size();
    Make();
    CEepromRecord odd = m_amp->Record();
    odd.SetChannelCount(13);
    m_amp->SetMemory(ModelAEeprom::Build(odd));
    for (int i = 0; i < 20; ++i)
        Pass();
    EXPECT_EQ(State(), DRV_LOADING_CONFIG);
    for (int round = 0; round < 3; ++round) {
        // The clock moves only here, and each advance brings one more read of the memory.
        m_clock.Advance(4100);
        for (int i = 0; i < 20; ++i)
            Pass();
    }
    EXPECT_EQ(State(), DRV_LOADING_CONFIG);
    EXPECT_EQ(m_host.Notices().mid(told), QStringList{QStringLiteral("Wrong nchnl in eeprom 13!")});
    const std::vector<int> commands = m_amp->Commands();
    // The first read and the three repeated ones make four, at 11 commands each.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), int(HID4_READ_EEPROM)), 4 * 11);
    // Once repaired, the next read goes on to the chain.
    m_amp->SetMemory(ModelAEeprom::Build(m_amp->Record()));
    m_clock.Advance(4100);
    ASSERT_TRUE(Start());
}

TEST_F(ModelADriverTest, OutOfBoundsMemoryReportsAreDropped)
{
    Make();
    ASSERT_TRUE(Start());
    const std::vector<CDrvChannel> channels = m_driver->GetChannels();
    // A read is begun first, so that the reports below arrive while memory data is expected.
    m_driver->ReadEeprom();
    // Each address lies outside the memory. 0xFFF0 also tests the sum: with the length of 32 added
    // it would wrap to 16 in 16 bits and look like a valid end.
    for (int address : {320, 0xFFF0, 327}) {
        Hid4Report report{};
        report[0] = HID4_EEPROM_DATA;
        // The address goes low byte first: 320 is 0x0140, sent as 0x40 and 0x01. The length
        // follows in byte 4 and the data from byte 5.
        report[2] = std::uint8_t(address & 0xFF);
        report[3] = std::uint8_t(address >> 8);
        report[4] = 32;
        std::memset(report.data() + 5, 0xEE, 32);
        m_driver->OnReport(report.data());
    }
    EXPECT_EQ(m_driver->GetDiscardedReports(), 3);
    // None of the 0xEE bytes got into the configuration, and the read begun above still completes.
    EXPECT_EQ(m_driver->GetChannels(), channels);
    ASSERT_TRUE(Start());
}

TEST_F(ModelADriverTest, InitEepromAndWriteBackThroughTheAmplifier)
{
    Make();
    ASSERT_TRUE(Start());
    // A refused count leaves the record as it was. The same 16 channels are accepted for type 1
    // below.
    EXPECT_FALSE(m_driver->InitEeprom(2, 16));
    EXPECT_EQ(m_host.Notices(), QStringList{QStringLiteral("Can't init eeprom with 16 channels!")});
    EXPECT_EQ(m_driver->GetRecord().GetChannelCount(), 20);

    ASSERT_TRUE(m_driver->InitEeprom(1, 16));
    ASSERT_TRUE(m_driver->WriteConfig());
    EXPECT_EQ(State(), DRV_WRITING_CONFIG);
    for (int i = 0; i < 100 && m_amp->BurnCount() == 0; ++i)
        Pass();
    EXPECT_EQ(m_amp->BurnCount(), 1);
    CEepromRecord written;
    // Looks into the amplifier's memory and not the driver's record, which had the new values
    // before anything was burnt.
    ASSERT_EQ(ModelAEeprom::SelectRecord(m_amp->Memory(), written), ModelAEeprom::Source::First);
    EXPECT_EQ(written.GetType(), 1);
    EXPECT_EQ(written.GetChannelCount(), 16);
    // The burn is followed by a read, which brings the new record back.
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_driver->GetKey(), QStringLiteral("DrvHid4A_18"));
    EXPECT_EQ(m_driver->GetChannels().front().name, QStringLiteral("T6"));

    // The record as a ".rom" file and back.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        m_driver->SerializeConfig(ar);
        ar.Close();
    }
    EXPECT_EQ(file.data().size(), 2 + 4 + CEepromRecord::kSize);
    // Overwrites the record in the driver, so that the 16 channels found after loading must have
    // come from the file.
    ASSERT_TRUE(m_driver->InitEeprom(2, 10));
    CMemFile back(file.data());
    CArchive in(&back, CArchive::load);
    m_driver->SerializeConfig(in);
    EXPECT_EQ(m_driver->GetRecord().GetChannelCount(), 16);
}

TEST_F(ModelADriverTest, OlderLayoutAndStreamFaults)
{
    Make(2, 20, true);
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_driver->GetRecord().GetSerial(), SimModelAAmplifier::kSerial);
    m_amp->SetStreamFault(SimModelAAmplifier::Fault::Garbage, 10);
    Frames(400);
    EXPECT_GT(m_driver->GetDiscardedReports(), 0);
    EXPECT_EQ(State(), DRV_READY);
    // Silence: state 10, and back to 5 when frames come again.
    m_amp->SetStreamFault(SimModelAAmplifier::Fault::None);
    // These passes bring no frames and the clock stands still, so it is the empty passes that lead
    // to the state without data.
    for (int i = 0; i < 12; ++i)
        Pass();
    EXPECT_EQ(State(), DRV_NO_ADC_DATA);
    Frames(4);
    EXPECT_EQ(State(), DRV_READY);
}
