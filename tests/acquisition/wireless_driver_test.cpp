// The drivers of the two wireless headsets: their packets as tables (the
// link states, overscale, rejected types, the radio's counter), and the
// reader's passes over simulated receivers through the real device I/O
// (empty passes, the reports sent to the receiver, a failing receiver).

#include "acquisition/DriverHost.h"
#include "acquisition/drivers/CDrvRadio.h"
#include "acquisition/drivers/CDrv_nRF24.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/signal/CStreamStage.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimWirelessReceiver.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <array>
#include <functional>

namespace {

using Packet = std::array<BYTE, 64>;

// An nRF24 report as the driver gets it: the type in byte 3, then twelve signed 16-bit samples
// from byte 4, low byte first, so -1234 (0xFB2E) is stored as 2E FB. Channel -1 gives the value to
// all twelve; any other channel number leaves the rest at 0.
Packet Nrf24(int type, int value = 0, int channel = -1)
{
    Packet p{};
    p[3] = BYTE(type);
    for (int k = 0; k < 12; ++k) {
        const int v = channel < 0 || channel == k ? value : 0;
        p[size_t(4 + 2 * k)] = BYTE(v & 0xFF);
        p[size_t(5 + 2 * k)] = BYTE((v >> 8) & 0xFF);
    }
    return p;
}

// The radio's layout differs: type in byte 0, link value in 1, status in 2, a 32-bit counter in 4
// to 7, low byte first, and the samples from byte 10. The defaults make a data packet with a link
// of 160, which is the top level 5; the fixed status 7 turns up again in the log lines compared
// below.
Packet Radio(std::uint32_t counter, int link = 160, int type = 1, int value = 0, int channel = -1)
{
    Packet p{};
    p[0] = BYTE(type);
    p[1] = BYTE(link);
    p[2] = 7;
    for (int b = 0; b < 4; ++b)
        p[size_t(4 + b)] = BYTE(counter >> (8 * b));
    for (int k = 0; k < 12; ++k) {
        const int v = channel < 0 || channel == k ? value : 0;
        p[size_t(10 + 2 * k)] = BYTE(v & 0xFF);
        p[size_t(11 + 2 * k)] = BYTE((v >> 8) & 0xFF);
    }
    return p;
}

// The link state is in the low four bits of the status; masking lets the tests compare it with the
// DRV_ values whatever the upper bits hold.
int State(CVmDrv& driver)
{
    return driver.GetStatus() & 0x0F;
}

// Polls every 2 ms, for conditions that another thread brings about. The condition is tried before
// the deadline is looked at, so one that comes true during the last sleep still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

// A driver's log in a file of the test, switched on for its life.
class LogCapture
{
public:
    // The log belongs to the driver's class and not to one driver, so it has to be opened on this
    // test's file before the packets whose lines matter are handled.
    explicit LogCapture(CLogFile& log) : m_log(log)
    {
        m_path = vmtest::MakeTempFolder(QStringLiteral("log")) + QStringLiteral("/driver.log");
        m_log.Open(m_path);
        m_log.SetEnabled(true);
    }
    ~LogCapture()
    {
        // Being shared by the class, the log must be switched off and closed again, or drivers of
        // later tests would go on writing into this test's file.
        m_log.SetEnabled(false);
        m_log.Close();
    }
    QString Text() const
    {
        // Read afresh from the file at each call, with the log still open, so the tests can look
        // between packets.
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    CLogFile& m_log;
    QString m_path;
};

// One driver of either kind, its reader not running.
template <class Driver>
struct Held {
    Driver* driver;
    explicit Held(Driver* d) : driver(d) {}
    // Drivers are given back through Release and not deleted. The Make functions return a
    // temporary that C++17 builds directly in the caller's variable, so Release runs once.
    ~Held() { driver->Release(); }
    Driver* operator->() const { return driver; }
    Driver& operator*() const { return *driver; }
};

// The false at the end keeps the reader from starting: packets come in through HandlePacket on the
// test's own thread, which makes counts and states exact. The path need not exist for that, as
// nothing connects to it.
Held<CDrv_nRF24> MakeNrf24(HidOpener& opener = DeviceNodeOpener::Instance(), DriverHost* host = nullptr)
{
    return Held<CDrv_nRF24>(CDrv_nRF24::Create(QStringLiteral("/nonexistent/hidraw"), host, opener, nullptr, false));
}

Held<CDrvRadio> MakeRadio()
{
    return Held<CDrvRadio>(CDrvRadio::Create(QStringLiteral("/nonexistent/hidraw"), nullptr,
                                             DeviceNodeOpener::Instance(), nullptr, false));
}

// Brings a radio driver to state 5 with counters ending at \a last.
void RadioReady(CDrvRadio& driver, std::uint32_t last)
{
    // 257 packets, as the 257th is the one that brings state 5. Counters run from last - 256 up to
    // last without a gap, in unsigned arithmetic: for last = 4 they start at 0xFFFFFF04 and pass
    // through the wrap.
    for (int i = 256; i >= 0; --i)
        driver.HandlePacket(Radio(last - std::uint32_t(i)).data());
    ASSERT_EQ(State(driver), DRV_READY);
}

} // namespace

TEST(Nrf24Driver, LinkStatesByPacket)
{
    struct Case {
        const char* what;
        std::vector<int> types; // packets after the driver was made
        int state;
        int count;
    };
    // The ready state needs a count above 256. A packet of type 0 drops the link and counts as the
    // first of the new run, so 300 data packets, the restart and 255 more (resize to 556 in all)
    // give 256, and one more gives 257. Types 2 and 7 neither add to the count nor reset it.
    const std::vector<Case> cases = {
        {"made", {}, DRV_NO_LINK, 0},
        {"256 data packets", std::vector<int>(256, 1), DRV_NO_LINK, 256},
        {"the 257th", std::vector<int>(257, 1), DRV_READY, 257},
        {"a link restart", [] { auto t = std::vector<int>(300, 1); t.push_back(0); return t; }(), DRV_NO_LINK, 1},
        {"256 from the restart", [] { auto t = std::vector<int>(300, 1); t.push_back(0); t.resize(556, 1); return t; }(),
         DRV_NO_LINK, 256},
        {"257 from the restart",
         [] { auto t = std::vector<int>(300, 1); t.push_back(0); t.resize(557, 1); return t; }(), DRV_READY, 257},
        {"other types do not count", [] { auto t = std::vector<int>(256, 1); t.push_back(2); t.push_back(7); return t; }(),
         DRV_NO_LINK, 256},
    };
    for (const Case& c : cases) {
        // A new driver for each case, so the counts start from 0.
        auto driver = MakeNrf24();
        for (int type : c.types)
            driver->HandlePacket(Nrf24(type).data());
        EXPECT_EQ(State(*driver), c.state) << c.what;
        EXPECT_EQ(driver->GetPacketCount(), c.count) << c.what;
    }
}

TEST(WirelessDrivers, OverscaleBeyondThirtyThousandEitherWay)
{
    struct Case {
        int value;
        bool flagged;
    };
    // The limit itself still counts as in range on both sides; the cases sit one step either way
    // of it and at the ends of the 16-bit range.
    for (const Case c : {Case{30000, false}, Case{-30000, false}, Case{30001, true}, Case{-30001, true},
                         Case{32767, true}, Case{-32768, true}}) {
        auto nrf = MakeNrf24();
        auto radio = MakeRadio();
        // The value goes into channel 5 alone, so the check of channel 4 shows that a flag does
        // not spill over to its neighbour.
        nrf->HandlePacket(Nrf24(1, c.value, 5).data());
        radio->HandlePacket(Radio(1, 160, 1, c.value, 5).data());
        for (CDrvWireless* driver : {static_cast<CDrvWireless*>(nrf.driver), static_cast<CDrvWireless*>(radio.driver)}) {
            int mask[12];
            // Filled with -1, which is neither answer: the call has to write the zeros as well as
            // the ones.
            std::fill(std::begin(mask), std::end(mask), -1);
            EXPECT_EQ(driver->GetOverscaleMask(mask), c.flagged ? 1 : 0) << c.value;
            EXPECT_EQ(mask[5], c.flagged ? 1 : 0) << c.value;
            EXPECT_EQ(mask[4], 0);
            // Reading the mask takes the flags away, so a second call without a new packet finds
            // none. A caller that needs the flags twice has to keep its copy.
            EXPECT_EQ(driver->GetOverscaleMask(mask), 0) << "taken and cleared";
            EXPECT_EQ(mask[5], 0);
        }
    }
}

TEST(WirelessDrivers, OtherPacketTypesAreLoggedAndNotPushed)
{
    // Declared before the drivers, so the logs outlive them: locals are destroyed in reverse
    // order.
    LogCapture nrfLog(CDrv_nRF24::DriverLog());
    LogCapture radioLog(CDrvRadio::DriverLog());
    auto nrf = MakeNrf24();
    auto radio = MakeRadio();
    nrf->HandlePacket(Nrf24(2, 100).data());
    // The radio rejects type 0 as well as type 2, whereas type 0 is a link restart for the nRF24
    // driver. Hence two lines in the radio's log and one in the other.
    radio->HandlePacket(Radio(5, 160, 0, 100).data());
    radio->HandlePacket(Radio(6, 160, 2, 100).data());
    EXPECT_EQ(nrf->GetFrameCount(), 0);
    EXPECT_EQ(radio->GetFrameCount(), 0);
    EXPECT_EQ(nrfLog.Text().count(QStringLiteral("Хрень какая-то прилетела... \r\n")), 1);
    EXPECT_EQ(radioLog.Text().count(QStringLiteral("Хрень какая-то прилетела... \r\n")), 2);
    // A rejected radio packet is not the previous one either.
    EXPECT_NE(CDrvRadio::PreviousCounter(), 6u);

    // Data and link restarts are pushed, samples as they came.
    nrf->HandlePacket(Nrf24(0, -1234).data());
    nrf->HandlePacket(Nrf24(1, 1234).data());
    EXPECT_EQ(nrf->GetFrameCount(), 2);
    CStreamStage* ring = nrf->GetCurrentBuffer();
    // Two frames of twelve channels make 24 values. Index 0 is the first channel of the restart
    // packet and 23 the last of the data packet, both unscaled.
    ASSERT_EQ(ring->GetWritePos(), 24);
    EXPECT_EQ(ring->GetAt(0), -1234.0f);
    EXPECT_EQ(ring->GetAt(23), 1234.0f);
}

TEST(RadioDriver, CounterGapsInStateFiveAreLoggedOnce)
{
    struct Case {
        const char* what;
        std::uint32_t last; // of the packets that made the device ready
        std::vector<std::uint32_t> counters;
        QStringList lines;
    };
    // The number logged is counter - previous - 1 as a signed 32-bit value: 9 - 6 - 1 = 2, 0 -
    // 1000 - 1 = -1001, and 10 - 10 - 1 = -1 for a repeat. Across the wrap, 0 - 0xFFFFFFFF - 1
    // comes to 0, which is no gap. The packet after a gap is compared with the one that showed it,
    // so each gap gives one line.
    const std::vector<Case> cases = {
        {"5, 6, 9", 4, {5, 6, 9}, {QStringLiteral("skipping 2 packect")}},
        {"the wrap is no gap", 0xFFFFFFFE, {0xFFFFFFFF, 0, 1}, {}},
        {"a restart from 0", 1000, {0, 1}, {QStringLiteral("skipping -1001 packect")}},
        {"a repeated counter", 10, {10, 11}, {QStringLiteral("skipping -1 packect")}},
    };
    for (const Case& c : cases) {
        LogCapture log(CDrvRadio::DriverLog());
        auto driver = MakeRadio();
        RadioReady(*driver, c.last);
        // Taken after the packets that made the driver ready, so the difference below counts the
        // packets of the case alone.
        const std::int64_t frames = driver->GetFrameCount();
        for (std::uint32_t counter : c.counters)
            driver->HandlePacket(Radio(counter).data());
        QStringList skips;
        // The log has a line for each packet too; keeping just the "skipping" lines compares both
        // their text and their number.
        for (const QString& line : log.Text().split(QStringLiteral("\r\n")))
            if (line.startsWith(QLatin1String("skipping")))
                skips << line;
        EXPECT_EQ(skips, c.lines) << c.what;
        EXPECT_EQ(driver->GetFrameCount(), frames + qsizetype(c.counters.size())) << c.what << ": the stream goes on";
        EXPECT_EQ(State(*driver), DRV_READY) << c.what;
        // In state 5 the count stands still: three more packets without a gap leave it at 257. A
        // gap sets it to 0, and it stays 0 through the packets after it while the state remains
        // ready.
        EXPECT_EQ(driver->GetPacketCount(), c.lines.isEmpty() ? 257 : 0) << c.what;
        // The per-packet line: counter in hex, link, status.
        EXPECT_TRUE(log.Text().contains(QStringLiteral("%1\t160\t7\r\n").arg(c.counters.back(), 0, 16))) << c.what;
    }
}

TEST(RadioDriver, GapsAreNotReportedWithoutLinkAndTheCounterIsTheProcesss)
{
    LogCapture log(CDrvRadio::DriverLog());
    // The previous counter is static and may hold a value from an earlier test, so it is set to a
    // known one first.
    CDrvRadio::SetPreviousCounter(100);
    {
        auto driver = MakeRadio();
        // 500 after 100 and 900 after 500 are both gaps, but with two packets the driver is far
        // from state 5 and compares nothing. The counter is remembered all the same.
        driver->HandlePacket(Radio(500).data());
        driver->HandlePacket(Radio(900).data());
        EXPECT_EQ(State(*driver), DRV_NO_LINK);
    }
    // The driver has been released at the end of the block; the value outlives it.
    EXPECT_EQ(CDrvRadio::PreviousCounter(), 900u);
    EXPECT_FALSE(log.Text().contains(QStringLiteral("skipping")));
    // A driver made later compares its first packet in state 5 with it.
    auto next = MakeRadio();
    // Repeated counters would be gaps in state 5; before the link they go unreported.
    for (int i = 0; i < 257; ++i)
        next->HandlePacket(Radio(5000).data());
    ASSERT_EQ(State(*next), DRV_READY);
    // The packets above moved the counter on to 5000, so 900 is put back by hand; 905 - 900 - 1 =
    // 4 is then the number logged.
    CDrvRadio::SetPreviousCounter(900);
    next->HandlePacket(Radio(905).data());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("skipping 4 packect\r\n")));
}

TEST(RadioDriver, TheLogSwitchKeepsThePerPacketLinesOut)
{
    LogCapture log(CDrvRadio::DriverLog());
    // Switched off after the capture opened the file, so what is tested is the switch and not a
    // log without a file.
    CDrvRadio::DriverLog().SetEnabled(false);
    auto driver = MakeRadio();
    for (std::uint32_t c = 1; c <= 50; ++c)
        driver->HandlePacket(Radio(c).data());
    CDrvRadio::DriverLog().SetEnabled(true);
    driver->HandlePacket(Radio(51).data());
    // The whole file is this one line: the 50 packets handled while the log was off were not saved
    // up for later. 33 is the counter 51 in hex, followed by link 160 and status 7.
    EXPECT_EQ(log.Text(), QStringLiteral("33\t160\t7\r\n"));
}

TEST(WirelessDrivers, LinkLevels)
{
    struct Case {
        int value;
        int level;
    };
    // Both sides of each step are listed: 79 and 80, 94 and 95, 109 and 110, 124 and 125, 149 and
    // 150. Moving a limit by one fails a case.
    for (const Case c : {Case{0, 0}, Case{79, 0}, Case{80, 1}, Case{94, 1}, Case{95, 2}, Case{109, 2}, Case{110, 3},
                         Case{124, 3}, Case{125, 4}, Case{149, 4}, Case{150, 5}, Case{255, 5}})
        EXPECT_EQ(CDrvWireless::LinkLevel(c.value), c.level) << c.value;

    // The radio's link byte, in state 5 only.
    for (const Case c : {Case{79, 0}, Case{80, 1}, Case{149, 4}, Case{150, 5}}) {
        auto driver = MakeRadio();
        driver->HandlePacket(Radio(1, c.value).data());
        EXPECT_EQ(driver->GetLinkLevel(), -1) << "no link yet, " << c.value;
        // The counters end at 300, so packet 301 follows on without a gap and just its link value
        // matters.
        RadioReady(*driver, 300);
        driver->HandlePacket(Radio(301, c.value).data());
        EXPECT_EQ(driver->GetLinkLevel(), c.level) << c.value;
    }
    // The nRF24 receiver tells no link value: full while packets flow.
    auto nrf = MakeNrf24();
    nrf->HandlePacket(Nrf24(1).data());
    EXPECT_EQ(nrf->GetLinkLevel(), -1);
    // 256 more after the first packet make the 257 that the link needs.
    for (int i = 0; i < 256; ++i)
        nrf->HandlePacket(Nrf24(1).data());
    EXPECT_EQ(nrf->GetLinkLevel(), 5);
}

TEST(WirelessDrivers, FixedHookupRatesAndAnswers)
{
    auto nrf = MakeNrf24();
    auto radio = MakeRadio();
    // The two Held types differ, so the raw pointers are cast to the common base to run both
    // drivers through the same checks.
    for (CDrvWireless* driver : {static_cast<CDrvWireless*>(nrf.driver), static_cast<CDrvWireless*>(radio.driver)}) {
        const CHookup* hookup = driver->GetHookup();
        ASSERT_EQ(hookup->GetSize(), 14);
        EXPECT_EQ(hookup->ActiveSize, 12);
        EXPECT_EQ(driver->GetActiveCount(), 12);
        const char* names[] = {"Fp1", "F3", "C3", "P3", "O1", "X1", "Fp2", "F4", "C4", "P4", "O2", "X2", "A1", "A2"};
        for (int i = 0; i < 14; ++i) {
            const CElectrode* e = hookup->GetAt(i);
            EXPECT_EQ(e->m_strName, QLatin1String(names[i]));
            EXPECT_EQ(e->m_dGain, 0.14785648882389069);
            EXPECT_EQ(e->m_nType, i < 12 ? 0 : CElectrode::kUnusedType);
            // The first six electrodes fill column 1 and the next six column 2, with the row
            // running from 0 to 5 in each: C4 at index 8 is column 2, row 2. A1 and A2 stand
            // outside them, in columns 0 and 3 of the last row.
            EXPECT_EQ(e->m_nGridCol, i < 6 ? 1 : i < 12 ? 2 : i == 12 ? 0 : 3);
            EXPECT_EQ(e->m_nGridRow, i < 12 ? i % 6 : 5);
        }
        EXPECT_EQ(driver->GetSampleRate(), 200.0);
        EXPECT_EQ(driver->GetLowCut(), 0.5);
        EXPECT_EQ(driver->GetHighCut(), 35.0);
        EXPECT_EQ(driver->Stimulate(3, 100, 50, 0), 0);
        EXPECT_TRUE(driver->GetDescription().isEmpty());
        struct Answer {
            DWORD code;
            int answer;
        };
        // Codes answered with 0 are listed along with the others, so giving one of them an answer
        // changes this table too.
        for (const Answer a : {Answer{0x10000, 5000}, Answer{0xCA000000, 0}, Answer{0x50000, 0}, Answer{0xEEF00000, 1},
                               Answer{0xEEF00100, 1}, Answer{0xEEF00150, 1}, Answer{0xEEF00200, 1},
                               Answer{0xEEF00500, 1}, Answer{0xEEF03000, 1}, Answer{0xEEF00400, 0},
                               Answer{0xEEF01500, 1}, Answer{0xEEF00777, 0}, Answer{0x40000, 0},
                               Answer{0xFF000000, 0}, Answer{0xCB000000, 0}})
            EXPECT_EQ(driver->Query(a.code), a.answer) << std::hex << a.code;
    }
    // The rate of the device and the rate put out are different things: both drivers put out 200
    // Hz, but the radio takes in 400 packets a second and halves them.
    EXPECT_EQ(nrf->GetDeviceRate(), 200.0);
    EXPECT_EQ(radio->GetDeviceRate(), 400.0);
    EXPECT_EQ(nrf->GetDeviceName(), QStringLiteral("nRF24"));
    EXPECT_EQ(radio->GetDeviceName(), QStringLiteral("brisel"));

    // 400 radio packets make 200 output frames.
    for (std::uint32_t c = 0; c < 400; ++c)
        radio->HandlePacket(Radio(c).data());
    const CStreamStage* ring = radio->GetCurrentBuffer();
    // The write position counts single values, so dividing by the 12 channels gives frames. The
    // margin of 20 means that an exact half is not required.
    EXPECT_NEAR(double(ring->GetWritePos()) / 12.0, 200.0, 20.0);
}

TEST(WirelessDrivers, ImpedanceValuesSayNotMeasured)
{
    auto nrf = MakeNrf24();
    auto radio = MakeRadio();
    for (CDrvWireless* driver : {static_cast<CDrvWireless*>(nrf.driver), static_cast<CDrvWireless*>(radio.driver)}) {
        const ImpedanceValue* values = nullptr;
        // The driver points the caller at its own values, so they are read while the driver is
        // still held.
        driver->SetCalibrator(1, &values);
        ASSERT_TRUE(values);
        // All 14 electrodes must say so, the two unused ones included.
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(values[i].load(), -1000.0) << i;
        driver->SetCalibrator(0, nullptr);
    }
}

TEST(WirelessDrivers, UnsupportedOperationsSaySo)
{
    // Stands in for the user: the boxes are answered from the script below, and a complaint from
    // the script fails the test instead of waiting for a click.
    CScriptedPrompts prompts([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    prompts.ExpectMessageBox(QStringLiteral("not implemented"), IDOK);
    prompts.ExpectMessageBox(QStringLiteral("на кой?"), IDOK);
    prompts.ExpectMessageBox(QStringLiteral("not implemented"), IDOK);
    auto driver = MakeRadio();
    // The three calls match the three expected boxes in order; the differing text in the middle
    // belongs to Reconfigure.
    driver->EditProperties();
    driver->Reconfigure();
    driver->LoadConfigFile(QStringLiteral("x.rom"));
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(driver->GetSampleRate(), 200.0) << "nothing changed";
}

TEST(Nrf24Driver, ReportsOnEveryOpeningAndAfterTheImpedanceSwitch)
{
    SimDeviceSet set;
    auto receiver = std::make_shared<SimNrf24Receiver>();
    const QString path = set.Plug(receiver);
    Held<CDrv_nRF24> driver(CDrv_nRF24::Create(path, nullptr, set.Opener(), nullptr, false));
    // Both reports are 65 bytes: 15 + 50 here and 8 + 57 below. The leading 0 is the report number
    // that a hidraw write puts before the 64 bytes of data.
    const QByteArray opening = vmtest::FromHex("00 2f 63 06 0f 07 08 09 06 05 0a 0b 0c 0d 0e") + QByteArray(50, '\0');
    const QByteArray request = vmtest::FromHex("00 30 05 6d 74 73 72 00") + QByteArray(57, '\0');
    // Connecting a second time has to send the report again, since a receiver that was opened anew
    // has to be set up anew.
    for (int open = 0; open < 2; ++open) {
        ASSERT_TRUE(driver->Connect());
        EXPECT_EQ(receiver->TakeWritten(), QList<QByteArray>{opening}) << "opening " << open;
    }
    ASSERT_TRUE(driver->Poll());
    EXPECT_TRUE(receiver->TakeWritten().isEmpty()) << "no request unasked";
    // Even switching the impedance off asks for the request. It is looked for after the next pass,
    // and the pass after that must find nothing left to send.
    driver->SetCalibrator(0, nullptr);
    ASSERT_TRUE(driver->Poll());
    EXPECT_EQ(receiver->TakeWritten(), QList<QByteArray>{request}) << "whatever the switch";
    ASSERT_TRUE(driver->Poll());
    EXPECT_TRUE(receiver->TakeWritten().isEmpty()) << "once";
}

TEST(WirelessDrivers, EmptyPassesLoseTheLinkAndPacketsBringItBack)
{
    SimDeviceSet set;
    auto nrfReceiver = std::make_shared<SimNrf24Receiver>();
    auto radioReceiver = std::make_shared<SimRadioReceiver>();
    RecordingDriverHost host;
    Held<CDrv_nRF24> nrf(CDrv_nRF24::Create(set.Plug(nrfReceiver), &host, set.Opener(), nullptr, false));
    Held<CDrvRadio> radio(CDrvRadio::Create(set.Plug(radioReceiver), &host, set.Opener(), nullptr, false));
    const std::pair<CDrvWireless*, SimWirelessReceiver*> pairs[] = {{nrf.driver, nrfReceiver.get()},
                                                                    {radio.driver, radioReceiver.get()}};
    for (const auto& [driver, receiver] : pairs) {
        ASSERT_TRUE(driver->Connect());
        // Packets in small batches, as a receiver delivers them.
        for (int sent = 0; sent < 260; sent += 20) {
            ASSERT_EQ(receiver->SendPackets(20), 20);
            // The packets must have reached the queue before the pass, or Poll would find nothing
            // and count as an empty one. Thirteen batches of 20 make 260, enough for the 257 that
            // the link needs.
            ASSERT_TRUE(WaitFor([&] { return receiver->QueuedForHost() > 0; }));
            ASSERT_TRUE(driver->Poll());
        }
        ASSERT_EQ(State(*driver), DRV_READY) << driver->GetDeviceName().toStdString();
        EXPECT_GE(host.Count(WM_DRV_NEWDATA), 1);
        // Ten passes in a row without a packet are tolerated and the eleventh drops the link. Poll
        // still returns true then, as a silent receiver is not a failing one.
        for (int pass = 0; pass < 10; ++pass)
            ASSERT_TRUE(driver->Poll());
        EXPECT_EQ(State(*driver), DRV_READY) << "ten empty passes";
        EXPECT_GE(driver->GetLinkLevel(), 0);
        ASSERT_TRUE(driver->Poll());
        EXPECT_EQ(State(*driver), DRV_NO_LINK) << "the eleventh";
        EXPECT_EQ(driver->GetLinkLevel(), -1);
        // The count was not reset: the first packet back makes it ready.
        ASSERT_EQ(receiver->SendPackets(1), 1);
        // Waiting matters here as well: one packet and one pass have to be enough to get back to
        // ready, unlike after a restart packet, which begins the count again.
        ASSERT_TRUE(WaitFor([&] { return receiver->QueuedForHost() > 0; }));
        ASSERT_TRUE(driver->Poll());
        EXPECT_EQ(State(*driver), DRV_READY);
    }
}

TEST(WirelessDrivers, AFailingReceiverIsOpenedAgainAndOneThatIsGoneEndsTheReader)
{
    SimDeviceSet set;
    auto receiver = std::make_shared<SimRadioReceiver>();
    const QString path = set.Plug(receiver);
    RecordingDriverHost host;
    // Created without the final false, so the reader runs on its own and the test has to wait for
    // what it does.
    CDrvRadio* driver = CDrvRadio::Create(path, &host, set.Opener());
    receiver->Stream();
    ASSERT_TRUE(WaitFor([&] { return State(*driver) == DRV_READY; })) << "257 packets at 400 a second";
    EXPECT_GE(receiver->ConnectsMade(), 1);

    // A read that fails: state 0, and the reader opens the receiver again.
    const int connects = receiver->ConnectsMade();
    // Out and straight back in: the read fails, but the node is there again when the reader tries
    // to open it. set.Unplug(path) further down takes the device away for good, so that the
    // opening fails too.
    receiver->Unplug();
    receiver->PlugIn();
    EXPECT_TRUE(WaitFor([&] { return receiver->ConnectsMade() > connects; }));
    EXPECT_TRUE(WaitFor([&] { return State(*driver) == DRV_READY; }));
    EXPECT_TRUE(driver->IsReading());

    // Unplugged for good: the reopening fails and the reader ends.
    set.Unplug(path);
    EXPECT_TRUE(WaitFor([&] { return !driver->IsReading(); }));
    // The whole status is compared here, not just the link state.
    EXPECT_EQ(driver->GetStatus(), 0);
    EXPECT_EQ(driver->GetLinkLevel(), -1);
    driver->Release();

    // A path that never opens ends the reader at once; the release joins.
    CDrv_nRF24* absent = CDrv_nRF24::Create(QStringLiteral("/nonexistent/hidraw9"), &host, set.Opener());
    // The reader gives up on the failed opening by itself, but the driver object stays valid and
    // can be asked for its state until Release.
    EXPECT_TRUE(WaitFor([&] { return !absent->IsReading(); }));
    EXPECT_EQ(State(*absent), DRV_NO_LINK);
    absent->Release();
}

TEST(WirelessDrivers, TheTimeBaseStartsAfreshWhenTheLinkComesBack)
{
    // Time stands still unless the test advances it, so the driver's time can be compared with a
    // value worked out from the number of frames.
    ManualDrvClock clock;
    const COleDateTime start = clock.Now();
    Held<CDrv_nRF24> driver(CDrv_nRF24::Create(QStringLiteral("/nonexistent/hidraw"), nullptr,
                                               DeviceNodeOpener::Instance(), &clock, false));
    for (int i = 0; i < 300; ++i)
        driver->HandlePacket(Nrf24(1).data());
    // Of the 300 frames, 256 lie before the link and 44 after it, which puts the current time 0.22
    // s past the start.
    ASSERT_EQ(State(*driver), DRV_READY);
    // The 256 frames before the link counted as come before.
    EXPECT_NEAR((driver->GetCurrentTime() - start).GetTotalSeconds(), 44 / 200.0, 1e-6);
    // The link goes for a minute; the frames of that minute never came.
    driver->HandlePacket(Nrf24(0).data());
    // The restart packet has already dropped the link, so this minute passes without one.
    clock.Advance(60000);
    for (int i = 0; i < 257; ++i)
        driver->HandlePacket(Nrf24(1).data());
    // Had the old time base been kept, the 258 frames since would have moved the time to 302 / 200
    // = 1.51 s past the start, more than 58 seconds behind the clock.
    ASSERT_EQ(State(*driver), DRV_READY);
    // The 256th data packet made it ready (the restart counts first): its
    // frame and the one after it came from now on.
    EXPECT_NEAR((driver->GetCurrentTime() - clock.Now()).GetTotalSeconds(), 2 / 200.0, 1e-5);
}
