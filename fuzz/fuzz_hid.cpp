// What the USB layer reads from outside: the kernel's uevent text, and the
// reports a device sends, of any size and in any number between reads. The
// reports handed out are exactly the whole 64-byte ones sent, in order;
// nothing is read past its input.

#include "platform/CHidDevice.h"
#include "platform/CUsbDevice.h"
#include "platform/HidDeviceList.h"
#include "platform/Uevent.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Hands out one descriptor, once.
class OneDescriptor final : public HidOpener
{
public:
    explicit OneDescriptor(int fd) : m_fd(fd) {}
    int Open(const QString&) override { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

using Report = std::vector<uint8_t>;

// The next byte of the input, 0 past its end.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// One handed-out report against the oldest whole one sent.
void Expect(std::deque<Report>& sent, const BYTE* report)
{
    Check(!sent.empty() && std::memcmp(sent.front().data(), report, CHidStream::kReportSize) == 0);
    sent.pop_front();
}

template <class Device>
void Batching(Input& in)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    OneDescriptor opener(ends[0]);
    Device device(opener);
    device.SetLog([](const QString&) {});
    if (!device.Open(QStringLiteral("fuzz"), 1 + in.Byte() % 64)) {
        ::close(ends[1]);
        return;
    }
    device.Interrupt(); // no wait ever blocks
    int peer = ends[1];
    std::deque<Report> sent;
    while (in.More()) {
        switch (in.Byte() % 4) {
        case 0: { // one report of any size
            const size_t size = (size_t(in.Byte()) | size_t(in.Byte()) << 8) % 5000;
            std::vector<uint8_t> bytes(size);
            for (uint8_t& b : bytes)
                b = in.Byte();
            if (peer >= 0 && ::send(peer, bytes.data(), size, MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(size)
                && size == size_t(CHidStream::kReportSize))
                sent.push_back(std::move(bytes));
            break;
        }
        case 1:
            if constexpr (std::is_same_v<Device, CHidDevice>) {
                if (const BYTE* report = device.NextReport())
                    Expect(sent, report);
            } else {
                const int bytes = device.Poll();
                Check(bytes % CHidStream::kReportSize == 0 && bytes / CHidStream::kReportSize <= device.GetBufferCount());
                for (int i = 0; i < bytes / CHidStream::kReportSize; ++i)
                    Expect(sent, device.GetBuffer() + i * CHidStream::kReportSize);
                device.StartRead();
            }
            break;
        case 2:
            if (peer >= 0)
                ::close(std::exchange(peer, -1));
            break;
        default: {
            const BYTE payload[CHidStream::kReportSize] = {};
            device.Write(payload);
            // The device takes what was written, so writes never wait.
            char taken[128];
            while (peer >= 0 && ::recv(peer, taken, sizeof taken, MSG_DONTWAIT) > 0) {
            }
            break;
        }
        }
    }
    if (peer >= 0)
        ::close(peer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Input in{data + 1, size - 1};
    switch (data[0] % 3) {
    case 0: {
        const QByteArray text(reinterpret_cast<const char*>(in.data), qsizetype(in.size));
        Uevent::Parse(text).IsHidNodeChange();
        WORD bus = 0, vendor = 0, product = 0;
        SysfsHidDeviceList::ParseHidId(text, bus, vendor, product);
        break;
    }
    case 1:
        Batching<CHidDevice>(in);
        break;
    default:
        Batching<CUsbDevice>(in);
        break;
    }
    return 0;
}
