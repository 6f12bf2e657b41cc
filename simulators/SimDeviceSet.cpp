/*
 * Builds a small sysfs tree and device folder on disk and keeps, beside it, a map from node paths
 * to simulated devices. Plug writes a device's folders and files, AddNode registers its node, and
 * Notify then sends uevent text to the monitors; Unplug undoes this and tells of it. An open goes
 * through NodeOpener, which looks the path up in the map and connects to the device, since the
 * files in the device folder are only empty placeholders. The mutex covers the node map and the
 * monitor sockets, while hubs and counters are changed without it.
 */
#include "simulators/SimDeviceSet.h"

#include "platform/Uevent.h"
#include "simulators/SimHid4Amplifier.h"
#include "simulators/SimModelAAmplifier.h"
#include "simulators/SimPatientButton.h"
#include "simulators/SimWirelessReceiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The character device major of hidraw nodes on a usual machine.
constexpr int kHidrawMajor = 241;
// The press period of a simulated button when VELMORA_SIMULATE gives none.
constexpr int kDefaultPressSeconds = 5;

// Pads to four digits: 0x4d8 becomes "04d8", or "04D8" in upper case. The idVendor and idProduct
// files use lower case, HID folder names and HID_ID upper case.
QString Hex4(WORD value, bool upper)
{
    const QString text = QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
    return upper ? text.toUpper() : text;
}

void WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

// The target is stored as given, so a relative one is resolved from the link's own folder. That
// folder is made first because symlink does not create it.
void Link(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).path());
    [[maybe_unused]] const int rc = ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData());
}

// The path from the folder of \a link (below sysfs) up to sysfs.
QString UpToRoot(const QString& link)
{
    // One step up per slash: "class/hidraw/hidraw0" has two, so the result is "../../".
    return QStringLiteral("../").repeated(int(link.count(u'/')));
}

// The hot-plug notices of a set, as uevent text over a socket.
class SimHotplugMonitor final : public HotplugMonitor
{
public:
    // Takes ownership of the descriptor and closes it when destroyed.
    explicit SimHotplugMonitor(int fd) : m_fd(fd) {}
    ~SimHotplugMonitor() override { ::close(m_fd); }

    int Descriptor() const override { return m_fd; }
    // Empties the socket without waiting and reports whether a notice among those read concerned a
    // HID node. Each recv returns one whole notice, as the socket keeps message bounds. An
    // interrupted call is repeated; no data, an error or a closed far end stops the loop.
    bool ReadChanges() override
    {
        bool changed = false;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return changed;
            changed = Uevent::Parse(QByteArrayView(buffer, n)).IsHidNodeChange() || changed;
        }
    }
    QString Describe() const override { return QStringLiteral("the simulated udev monitor"); }

private:
    int m_fd;
};

} // namespace

// Fails as a system open would, with -1 and errno: ENOENT for a path not in the map, ENXIO for a
// node with no device behind it, such as a Bluetooth one.
int SimDeviceSet::NodeOpener::Open(const QString& path)
{
    std::shared_ptr<SimHidDevice> device;
    {
        std::lock_guard lock(m_set.m_mutex);
        const auto it = m_set.m_nodes.find(path);
        if (it == m_set.m_nodes.end()) {
            errno = ENOENT;
            return -1;
        }
        // The copied pointer keeps the device alive if Unplug drops the node meanwhile, and lets
        // Connect run without the lock.
        device = it->second.device;
    }
    if (!device) {
        errno = ENXIO;
        return -1;
    }
    return device->Connect();
}

SimDeviceSet::SimDeviceSet()
{
    // Without a temporary folder no hub is added, so a later Plug finds no bus and returns an
    // empty path.
    if (!IsValid())
        return;
    QDir().mkpath(Sys(QStringLiteral("class/hidraw")));
    QDir().mkpath(DeviceFolder());
    AddController();
}

// Closes only the set's ends. A monitor that is still alive owns its own end and reads end of file
// from then on.
SimDeviceSet::~SimDeviceSet()
{
    std::lock_guard lock(m_mutex);
    for (int fd : m_monitors)
        ::close(fd);
}

QString SimDeviceSet::SysfsRoot() const
{
    return m_folder.path() + QStringLiteral("/sys");
}

QString SimDeviceSet::DeviceFolder() const
{
    return m_folder.path() + QStringLiteral("/dev");
}

QString SimDeviceSet::Sys(const QString& relative) const
{
    return SysfsRoot() + u'/' + relative;
}

// Slots count up from 0x14, so the first controller is 0000:00:14.0 and the second 0000:00:15.0.
int SimDeviceSet::AddController()
{
    const int slot = 0x14 + m_nControllers++;
    return AddHub(QStringLiteral("devices/pci0000:00/0000:00:%1.0").arg(slot, 2, 16, QLatin1Char('0')));
}

// Dropping the last part of the hub's folder, such as "usb1", gives the controller's folder, so
// both hubs become siblings there. An unknown bus gives -1.
int SimDeviceSet::AddRootHub(int bus)
{
    const auto it = m_hubs.find(bus);
    return it == m_hubs.end() ? -1 : AddHub(QFileInfo(it->second.folder).path());
}

// The new bus is one above the highest so far, starting at 1. The map is ordered by bus, so its
// last key is the highest.
int SimDeviceSet::AddHub(const QString& controllerFolder)
{
    const int bus = m_hubs.empty() ? 1 : m_hubs.rbegin()->first + 1;
    const QString hub = controllerFolder + QStringLiteral("/usb%1").arg(bus);
    QDir().mkpath(Sys(hub));
    const QString link = QStringLiteral("bus/usb/devices/usb%1").arg(bus);
    Link(UpToRoot(link) + hub, Sys(link));
    m_hubs[bus] = {hub, 0};
    return bus;
}

// Returns an empty path for a null device or an unknown bus. The steps run from the USB device
// down to the node, each written before its notice, so a listener that reacts at once finds the
// files.
QString SimDeviceSet::Plug(std::shared_ptr<SimHidDevice> device, int bus)
{
    const auto hub = m_hubs.find(bus);
    if (!device || hub == m_hubs.end())
        return {};
    // Ports are counted up and not given back: the first device on bus 1 sits at "1-1", and after
    // an unplug the next one comes at "1-2".
    const int port = ++hub->second.ports;
    const QString usb = hub->second.folder + QStringLiteral("/%1-%2").arg(bus).arg(port);
    QDir().mkpath(Sys(usb));
    WriteText(Sys(usb + QStringLiteral("/idVendor")), Hex4(device->Vendor(), false) + u'\n');
    WriteText(Sys(usb + QStringLiteral("/idProduct")), Hex4(device->Product(), false) + u'\n');
    WriteText(Sys(usb + QStringLiteral("/product")), device->Name() + u'\n');
    Notify("add", u'/' + usb, "usb");
    // The folder name holds bus type, vendor, product and a running number; 0003 is the HID bus
    // type for USB. A first device thus ends in ".0001".
    const QString hid = usb + QStringLiteral("/%1-%2:1.0/0003:%3:%4.%5")
                                  .arg(bus)
                                  .arg(port)
                                  .arg(Hex4(device->Vendor(), true), Hex4(device->Product(), true),
                                       Hex4(WORD(m_nNextHid++), true));
    const QString hidId = QStringLiteral("0003:0000%1:0000%2").arg(Hex4(device->Vendor(), true),
                                                                   Hex4(device->Product(), true));
    // Comes before AddNode, which makes the device reachable through the opener.
    device->PlugIn();
    // Read into a variable first, because the call below moves the device away and the order in
    // which arguments are evaluated is not fixed.
    const QString name = device->Name();
    return AddNode(usb, hid, hidId, name, std::move(device));
}

// Writes no idVendor or idProduct for the adapter and sends no "usb" notice. The type 0005 marks
// the HID device as Bluetooth, and the null device makes an open fail with ENXIO.
QString SimDeviceSet::AddBluetoothNode(WORD vendor, WORD product, int bus)
{
    const auto hub = m_hubs.find(bus);
    if (hub == m_hubs.end())
        return {};
    const int port = ++hub->second.ports;
    const QString adapter = hub->second.folder + QStringLiteral("/%1-%2").arg(bus).arg(port);
    const QString hid = adapter + QStringLiteral("/%1-%2:1.0/bluetooth/hci0/hci0:256/0005:%3:%4.%5")
                                      .arg(bus)
                                      .arg(port)
                                      .arg(Hex4(vendor, true), Hex4(product, true), Hex4(WORD(m_nNextHid++), true));
    const QString hidId = QStringLiteral("0005:0000%1:0000%2").arg(Hex4(vendor, true), Hex4(product, true));
    return AddNode(adapter, hid, hidId, QStringLiteral("Bluetooth device"), nullptr);
}

QString SimDeviceSet::AddNode(const QString& usb, const QString& hid, const QString& hidId, const QString& name,
                              std::shared_ptr<SimHidDevice> device)
{
    // Node numbers are not reused, so the path of an unplugged device does not later lead to
    // another one.
    const int number = m_nNextNode++;
    const QString node = QStringLiteral("hidraw%1").arg(number);
    const QString nodeFolder = hid + QStringLiteral("/hidraw/") + node;
    QDir().mkpath(Sys(nodeFolder));
    WriteText(Sys(hid + QStringLiteral("/uevent")),
              QStringLiteral("DRIVER=hid-generic\nHID_ID=%1\nHID_NAME=%2\nMODALIAS=hid:simulated\n").arg(hidId, name));
    WriteText(Sys(nodeFolder + QStringLiteral("/uevent")),
              QStringLiteral("MAJOR=%1\nMINOR=%2\nDEVNAME=%3\n").arg(kHidrawMajor).arg(number).arg(node));
    // Resolved from the node's folder, "../.." passes "hidraw" and ends at the HID device's
    // folder.
    Link(QStringLiteral("../.."), Sys(nodeFolder + QStringLiteral("/device")));
    const QString classLink = QStringLiteral("class/hidraw/") + node;
    Link(UpToRoot(classLink) + nodeFolder, Sys(classLink));
    const QString path = DeviceFolder() + u'/' + node;
    WriteText(path, {});
    {
        // The lock must end before Notify, which takes the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        m_nodes[path] = {std::move(device), usb, hid, u'/' + nodeFolder};
    }
    Notify("add", u'/' + nodeFolder, "hidraw", node);
    return path;
}

// The node leaves the map first, so no new open can find it while the device disconnects and the
// files go. An unknown path does nothing. The notices follow in reverse of plugging: the node,
// then the USB device.
void SimDeviceSet::Unplug(const QString& path)
{
    Node node;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_nodes.find(path);
        if (it == m_nodes.end())
            return;
        node = it->second;
        m_nodes.erase(it);
    }
    if (node.device)
        node.device->Unplug();
    const QString name = QFileInfo(path).fileName();
    QFile::remove(Sys(QStringLiteral("class/hidraw/") + name));
    QFile::remove(path);
    QDir(Sys(node.usbFolder)).removeRecursively();
    Notify("remove", node.devpath, "hidraw", name);
    Notify("remove", u'/' + node.usbFolder, "usb");
}

// Empty for an unknown path, and also when the folder no longer exists, since a canonical path
// needs an existing target.
QString SimDeviceSet::Instance(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_nodes.find(path);
    return it == m_nodes.end() ? QString() : QFileInfo(Sys(it->second.hidFolder)).canonicalFilePath();
}

// The text is a header such as "add@/devices/..." followed by KEY=value fields, each ended by a
// zero byte. DEVNAME is left out when no name is given, as for the USB device.
void SimDeviceSet::Notify(const char* action, const QString& devpath, const char* subsystem, const QString& devname)
{
    QByteArray text = QByteArray(action) + '@' + devpath.toUtf8() + '\0';
    text += QByteArray("ACTION=") + action + '\0';
    text += "DEVPATH=" + devpath.toUtf8() + '\0';
    text += QByteArray("SUBSYSTEM=") + subsystem + '\0';
    if (!devname.isEmpty())
        text += "DEVNAME=" + devname.toUtf8() + '\0';
    text += "SEQNUM=" + QByteArray::number(++m_nSeqnum) + '\0';
    std::lock_guard lock(m_mutex);
    for (auto it = m_monitors.begin(); it != m_monitors.end();) {
        // A full socket loses this notice but keeps its monitor. Another error, such as a closed
        // far end, drops the monitor; MSG_NOSIGNAL turns what would be a SIGPIPE into that error.
        if (::send(*it, text.constData(), std::size_t(text.size()), MSG_NOSIGNAL | MSG_DONTWAIT) < 0
            && errno != EAGAIN && errno != EWOULDBLOCK) {
            ::close(*it);
            it = m_monitors.erase(it);
        } else {
            ++it;
        }
    }
}

// Sequenced packets keep each notice whole for one recv. The first end goes to the monitor and the
// second stays with the set; a failed socketpair gives null.
std::unique_ptr<HotplugMonitor> SimDeviceSet::CreateMonitor()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    std::lock_guard lock(m_mutex);
    m_monitors.push_back(ends[1]);
    return std::make_unique<SimHotplugMonitor>(ends[0]);
}

UsbSystem SimDeviceSet::System()
{
    UsbSystem usb;
    usb.m_strSysfsRoot = SysfsRoot();
    usb.m_strDeviceFolder = DeviceFolder();
    usb.m_pOpener = &m_opener;
    // The flag is read when a monitor is requested, so SetUdevRunning still has effect on a
    // UsbSystem handed out earlier.
    usb.m_createMonitor = [this]() -> std::unique_ptr<HotplugMonitor> {
        return m_bUdevRunning ? CreateMonitor() : nullptr;
    };
    return usb;
}

// All recognised kinds share one set, made at the first of them, so a list with none gives null.
// So does a set whose temporary folder failed.
std::unique_ptr<SimDeviceSet> SimDeviceSet::FromEnvironment(const QString* value)
{
    const QString kinds = value ? *value : qEnvironmentVariable("VELMORA_SIMULATE");
    std::unique_ptr<SimDeviceSet> set;
    for (const QString& kind : kinds.split(u',', Qt::SkipEmptyParts)) {
        if (IsSimulatedHid4Kind(kind.trimmed())) {
            if (!set)
                set = std::make_unique<SimDeviceSet>();
            PlugSimulatedHid4(*set, kind.trimmed());
            continue;
        }
        if (IsSimulatedModelAKind(kind.trimmed())) {
            if (!set)
                set = std::make_unique<SimDeviceSet>();
            auto amplifier = MakeSimulatedModelA(kind.trimmed());
            set->Plug(amplifier);
            // Runs after Plug, so the amplifier already has its node when it starts.
            amplifier->Start();
            continue;
        }
        if (std::shared_ptr<SimWirelessReceiver> receiver = SimWirelessReceiver::FromKind(kind)) {
            if (!set)
                set = std::make_unique<SimDeviceSet>();
            set->Plug(std::move(receiver));
            continue;
        }
        if (kind.section(u':', 0, 0).trimmed() != QLatin1String("button"))
            continue;
        bool ok = true;
        // "button:2" gives 2 and plain "button" 5. Text that is no number, or a negative one,
        // falls back to 5, while "button:0" plugs a button that is not pressed.
        int seconds = kind.contains(u':') ? kind.section(u':', 1).trimmed().toInt(&ok) : kDefaultPressSeconds;
        if (!ok || seconds < 0)
            seconds = kDefaultPressSeconds;
        if (!set)
            set = std::make_unique<SimDeviceSet>();
        // A second "button" is skipped, so the first one's period holds.
        if (set->m_pButton)
            continue;
        set->m_pButton = std::make_shared<SimPatientButton>();
        set->Plug(set->m_pButton);
        if (seconds > 0)
            set->m_pButton->PressEvery(std::chrono::seconds(seconds));
    }
    return set && set->IsValid() ? std::move(set) : nullptr;
}
