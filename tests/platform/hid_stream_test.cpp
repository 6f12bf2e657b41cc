// The report streams of HID devices, run against simulated devices over a
// socket pair: batches, the kernel's queue drained on every pass, writes and
// their limit, lost and silent devices, and reads of a wrong size.

#include "platform/CHidDevice.h"
#include "platform/CUsbDevice.h"
#include "simulators/SimDeviceSet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <fcntl.h>

using namespace std::chrono_literals;

namespace {

// Each byte holds the tag, so looking at the first and last byte shows whether a report arrived
// whole and in place. Tags wrap at 256.
QByteArray Report(int tag)
{
    return QByteArray(CHidStream::kReportSize, char(tag));
}

// A device sending a numbered report at every tick of its thread.
class StreamingDevice final : public SimHidDevice
{
public:
    StreamingDevice() : SimHidDevice(0x049A, 0x0005, QStringLiteral("Amplifier")) {}
    // The thread must end here and not in the base destructor: by then m_sent and this class's
    // OnTick would be gone while a tick could still use them.
    ~StreamingDevice() override { StopRunning(); }

protected:
    void OnTick() override { Send(Report(++m_sent)); }

private:
    int m_sent = 0;
};

struct Plugged {
    // Members are initialised in the order they are declared, not as listed here. The path comes
    // from plugging the device into the set, so set and device must stay declared before path.
    explicit Plugged(std::shared_ptr<SimHidDevice> d = std::make_shared<SimHidDevice>(0x049A, 0x0005,
                                                                                         QStringLiteral("Amplifier")))
        : device(std::move(d)), path(set.Plug(device))
    {
    }
    SimDeviceSet set;
    std::shared_ptr<SimHidDevice> device;
    QString path;
};

// Opens a folder: every read fails (EISDIR).
class FolderOpener final : public HidOpener
{
public:
    // O_DIRECTORY gives a genuine descriptor, so the failure under test comes from reading and not
    // from opening.
    int Open(const QString& path) override
    {
        return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    }
};

} // namespace

TEST(HidDevice, NextReportHandsOutABatchThenStartsTheNextRead)
{
    Plugged p;
    CHidDevice hid(p.set.Opener());
    ASSERT_TRUE(hid.Open(p.path, 256));
    // All three are sent before the first read, so they wait in the queue and come out as one
    // batch.
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(p.device->Send(Report(i)), 1);
    for (int i = 1; i <= 3; ++i) {
        const BYTE* report = hid.NextReport();
        ASSERT_NE(report, nullptr) << i;
        EXPECT_EQ(report[0], i);
        EXPECT_EQ(report[63], i);
    }
    // Here nullptr marks the end of a batch and is no error, so a caller has to look at IsOpen to
    // tell it from a lost device.
    EXPECT_EQ(hid.NextReport(), nullptr) << "the batch is used up";

    // The next call waits for the next report.
    std::thread later([&] {
        std::this_thread::sleep_for(100ms);
        p.device->Send(Report(4));
    });
    const BYTE* report = hid.NextReport();
    later.join();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report[0], 4);
    EXPECT_TRUE(hid.IsOpen());
}

TEST(HidDevice, EveryPassDrainsTheKernelQueue)
{
    // The second row sends 40 reports with room for 16 in a batch: 16 + 16 leaves 8 for the last
    // one.
    const struct {
        int sent;
        int bufferCount;
        std::vector<int> batches;
    } cases[] = {
        {150, 256, {150}},      // more than the 64 the kernel keeps for a node
        {40, 16, {16, 16, 8}},  // batches of the buffer count, from the queue
    };
    for (const auto& c : cases) {
        Plugged p;
        CHidDevice hid(p.set.Opener());
        ASSERT_TRUE(hid.Open(p.path, c.bufferCount));
        for (int i = 0; i < c.sent; ++i)
            ASSERT_EQ(p.device->Send(Report(i)), 1) << i;
        std::vector<int> batches;
        int next = 0;
        for (int n = hid.WaitReports(); n > 0; n = hid.WaitReports()) {
            // This holds for the small buffer too: after a first batch of 16, the other 24 must
            // already have left the device's side and wait in the stream's own queue.
            if (batches.empty()) {
                EXPECT_EQ(p.device->QueuedForHost(), 0) << "everything read in the first pass";
            }
            batches.push_back(n);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(hid.NextReport()[0], BYTE(next++));
            // This call is needed, not just a check: it ends the batch and lets the next
            // WaitReports move on.
            EXPECT_EQ(hid.NextReport(), nullptr);
            // Called after every batch, yet reports already queued still come out before the
            // interrupt takes effect. Only when the queue is empty does WaitReports give 0, which
            // ends the loop.
            hid.Interrupt(); // the wait after the last batch ends at once
        }
        EXPECT_EQ(batches, c.batches) << c.sent << " in batches of " << c.bufferCount;
    }
}

TEST(HidDevice, WritesReportZeroAndTheLimitDropsOnlyTheAmplifier)
{
    BYTE payload[CHidStream::kReportSize];
    for (int i = 0; i < CHidStream::kReportSize; ++i)
        payload[i] = BYTE(i + 1);
    // What the device receives is one byte longer than the payload: a leading 0, the report
    // number, comes first. The payload starts at 1 so that this zero cannot be mistaken for data.
    const QByteArray expected = QByteArray(1, '\0') + QByteArray(reinterpret_cast<const char*>(payload), sizeof payload);

    // Generic, so that the same steps run on both device classes. An ASSERT in here leaves only
    // the lambda, and the test goes on with the next device.
    auto check = [&](auto& device, Plugged& p, bool dropsOpenFlag) {
        ASSERT_TRUE(device.Open(p.path, 16));
        EXPECT_TRUE(device.Write(payload));
        EXPECT_EQ(p.device->TakeWritten(), QList<QByteArray>{expected});

        // A device that takes nothing more: the writes fill what the
        // connection holds, then one finds no room within the limit.
        p.device->SetReading(false);
        int sent = 0;
        // The cap of 100000 ends the loop should a write never be refused. The refused write is
        // not counted in sent.
        while (sent < 100000 && device.Write(payload))
            ++sent;
        EXPECT_LT(sent, 100000);
        // The two classes differ here: after a write that finds no room, CHidDevice counts as
        // closed, while CUsbDevice stays open.
        EXPECT_EQ(device.IsOpen(), !dropsOpenFlag);
        p.device->SetReading(true);
        EXPECT_EQ(p.device->TakeWritten().size(), sent) << "what was said to go out did";
    };
    {
        Plugged p;
        CHidDevice amplifier(p.set.Opener());
        check(amplifier, p, true);
    }
    {
        Plugged p;
        CUsbDevice stimulator(p.set.Opener());
        check(stimulator, p, false);
    }
    CHidDevice closed;
    EXPECT_FALSE(closed.Write(payload)) << "nothing open";
}

TEST(HidDevice, ALostDeviceDropsTheOpenFlag)
{
    // Unplugged while it streams: what was read still comes, then none.
    Plugged p(std::make_shared<StreamingDevice>());
    CHidDevice hid(p.set.Opener());
    std::vector<std::string> log;
    hid.SetLog([&](const QString& line) { log.push_back(line.toStdString()); });
    ASSERT_TRUE(hid.Open(p.path, 16));
    p.device->Run(1ms);
    int received = 0;
    // A nullptr between batches adds nothing to the count, and the IsOpen test ends the loop if
    // the device is lost too soon.
    while (received < 40 && hid.IsOpen())
        received += hid.NextReport() ? 1 : 0;
    ASSERT_EQ(received, 40);
    p.set.Unplug(p.path);
    // Reports read before the unplugging are handed out first, so the flag may take many calls to
    // drop; the limit keeps a flag that stays up from hanging the test.
    for (int i = 0; i < 1000 && hid.IsOpen(); ++i)
        hid.NextReport();
    EXPECT_FALSE(hid.IsOpen());
    // One line in all, however many calls were made around the loss.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("lost: closed by the device"), std::string::npos) << log[0];

    // A descriptor whose reads fail.
    FolderOpener folder;
    CHidDevice broken(folder);
    // The folder itself opens, so the read error has to surface within Open for it to return
    // false.
    EXPECT_FALSE(broken.Open(p.set.SysfsRoot(), 16));
    EXPECT_FALSE(broken.IsOpen());
    CUsbDevice gone(p.set.Opener());
    EXPECT_FALSE(gone.Open(p.path, 16)) << "no node";
}

TEST(HidDevice, ReadsOfAWrongSizeAreDroppedWithALogLine)
{
    Plugged p;
    CHidDevice hid(p.set.Opener());
    std::vector<std::string> log;
    hid.SetLog([&](const QString& line) { log.push_back(line.toStdString()); });
    ASSERT_TRUE(hid.Open(p.path, 16));
    // Between two good reports lie one too short, one a single byte too long, an empty one and one
    // far too long. None may be handed out or stop the good report behind it.
    const QByteArray sent[] = {Report(1), QByteArray(10, 'x'), QByteArray(65, '\0'), QByteArray(),
                               QByteArray(5000, 'y'), Report(2)};
    for (const QByteArray& bytes : sent)
        ASSERT_EQ(p.device->Send(bytes), 1);
    ASSERT_NE(hid.NextReport(), nullptr);
    const BYTE* second = hid.NextReport();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second[0], 2);
    EXPECT_EQ(hid.NextReport(), nullptr);
    EXPECT_TRUE(hid.IsOpen()) << "an empty report is no closed device";
    ASSERT_FALSE(log.empty()) << "the first drop is logged at once";
    EXPECT_NE(log[0].find("wrong size"), std::string::npos) << log[0];
    EXPECT_LE(log.size(), 2u) << "at most a line a second";
}

TEST(HidDevice, ASilentDevicesWaitEndsOnInterrupt)
{
    Plugged p;
    p.device->SetSilent(true);
    CHidDevice hid(p.set.Opener());
    ASSERT_TRUE(hid.Open(p.path, 16));
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        hid.Interrupt();
    });
    EXPECT_EQ(hid.WaitReports(), 0);
    stopper.join();
    // Interrupt was called just once, so it must stay in force: if the first wait used it up, this
    // call would block on the silent device for good.
    EXPECT_EQ(hid.NextReport(), nullptr) << "later waits end at once";
    EXPECT_TRUE(hid.IsOpen()) << "silence is no error";
}

TEST(UsbDevice, PollGivesTheBatchWithoutWaitingUntilTheNextRead)
{
    Plugged p;
    CUsbDevice device(p.set.Opener());
    ASSERT_TRUE(device.Open(p.path, 256));
    // Poll returns a count of bytes, not of reports, and 0 at once when nothing has come.
    EXPECT_EQ(device.Poll(), 0);
    p.device->Send(Report(1));
    p.device->Send(Report(2));
    ASSERT_EQ(device.Poll(), 2 * CHidStream::kReportSize);
    // Reports lie back to back in the buffer, so report n starts at n * kReportSize.
    EXPECT_EQ(device.GetBuffer()[0], 1);
    EXPECT_EQ(device.GetBuffer()[CHidStream::kReportSize], 2);
    EXPECT_EQ(device.Poll(), 2 * CHidStream::kReportSize) << "kept until the next read";
    // Gives up the batch just polled; without this call Poll would go on returning the same two
    // reports.
    device.StartRead();
    EXPECT_EQ(device.Poll(), 0);
    p.set.Unplug(p.path);
    // No separate check is needed to notice the loss: Poll itself drops the open flag.
    EXPECT_EQ(device.Poll(), 0);
    EXPECT_FALSE(device.IsOpen());
}
