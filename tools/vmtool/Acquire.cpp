// vmtool acq --driver demo|null|rs232 [--port PATH] [--speed N] [--seconds S]
// [--registry FILE], or vmtool acq --sim nrf24|radio [--seconds S]:
// creates the driver through its factory, runs it in the event loop, drains
// its output ring on every new-data message, and prints the states seen,
// the output rate, the frames received and the frames per second. The
// serial amplifier's driver opens PATH ("ComPort"), and its dropped frames
// are told too. A simulated wireless receiver is found and read through the
// real discovery and device code, and its link level is told. The settings store is a temporary file unless --registry
// names one.

#include "tools/vmtool/Commands.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/DriverHost.h"
#include "acquisition/drivers/CDrvDemo.h"
#include "acquisition/drivers/CDrvNull.h"
#include "acquisition/drivers/CDrvRadio.h"
#include "acquisition/drivers/CDrvRs.h"
#include "acquisition/drivers/CDrv_nRF24.h"
#include "core/messages/AppMessages.h"
#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/signal/CStreamStage.h"
#include "platform/HidDeviceList.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimWirelessReceiver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The main window's part: drains the ring like the recorder does.
class FrameCounter : public CMessageReceiver<QObject>
{
public:
    explicit FrameCounter(CVmDrv*& driver) : m_driver(driver)
    {
        m_messages.On(WM_DRV_NEWDATA, [this](const AppMessageEvent&) {
            Drain();
            return 0;
        });
    }

    void Drain()
    {
        NoteState();
        CStreamStage* ring = m_driver ? m_driver->GetCurrentBuffer() : nullptr;
        if (!ring || ring->GetChannels() < 1)
            return;
        const std::int64_t unread = ring->GetUnread() / ring->GetChannels() * ring->GetChannels();
        if (unread == 0)
            return;
        ring->SetReadPos(ring->GetReadPos() + unread);
        if (m_frames == 0) {
            m_clock.start();
            m_firstBatch = unread / ring->GetChannels();
        }
        m_frames += unread / ring->GetChannels();
        m_lastMs = m_clock.elapsed();
    }
    // Frames per second from the first delivery to the last, so that the
    // filter's start-up does not count.
    double MeasuredRate() const
    {
        return m_lastMs > 0 ? (m_frames - m_firstBatch) * 1000.0 / double(m_lastMs) : 0.0;
    }
    void NoteState()
    {
        const int state = m_driver ? (m_driver->GetStatus() & 0x0F) : -1;
        if (m_states.isEmpty() || m_states.back() != state)
            m_states.append(state);
    }

    QList<int> m_states;
    std::int64_t m_frames = 0;

private:
    QElapsedTimer m_clock;
    std::int64_t m_firstBatch = 0;
    qint64 m_lastMs = 0;
    CVmDrv*& m_driver;
};

int Fail(const char* message)
{
    std::fprintf(stderr, "vmtool acq: %s\nusage: vmtool acq --driver demo|null|rs232 [--port PATH] "
                         "[--speed N] [--seconds S] [--registry FILE]\n"
                         "       vmtool acq --sim nrf24|radio [--seconds S] [--registry FILE]\n",
                 message);
    return 2;
}

} // namespace

int AcquireCommand(const QStringList& args)
{
    QString driverName, registry, port, sim;
    int speed = -1;
    double seconds = 3.0;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i + 1 >= args.size())
            return Fail("every option takes a value");
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--driver"))
            driverName = value;
        else if (arg == QLatin1String("--speed"))
            speed = value.toInt(&ok);
        else if (arg == QLatin1String("--seconds"))
            seconds = value.toDouble(&ok);
        else if (arg == QLatin1String("--registry"))
            registry = value;
        else if (arg == QLatin1String("--port"))
            port = value;
        else if (arg == QLatin1String("--sim"))
            sim = value;
        else
            return Fail("unknown option");
        if (!ok || speed < -1 || !(seconds > 0.0) || seconds > 86400.0)
            return Fail("bad number");
    }
    const bool serial = driverName == QLatin1String("rs232");
    const bool wireless = !sim.isEmpty();
    if (wireless && (!driverName.isEmpty() || (sim != QLatin1String("nrf24") && sim != QLatin1String("radio"))))
        return Fail("--sim nrf24 or radio, without --driver");
    if (!wireless && driverName != QLatin1String("demo") && driverName != QLatin1String("null") && !serial)
        return Fail("--driver demo, null or rs232");
    if (serial != !port.isEmpty())
        return Fail("--port goes with --driver rs232, and it needs one");

    // The store is read first below, so it opens the file named here.
    QTemporaryDir folder;
    if (registry.isEmpty()) {
        if (!folder.isValid())
            return Fail("no temporary folder");
        registry = folder.filePath(QStringLiteral("registry.reg"));
    }
    qputenv("VELMORA_REGISTRY", registry.toLocal8Bit());
    std::printf("settings store: %s\n", qPrintable(RegistryStore::Instance().FilePath()));

    const QString key = QStringLiteral("DrvDemo%1").arg(CDrvGenerator::kChannels);
    if (speed >= 0 && driverName == QLatin1String("demo")) {
        CChannelSchema schema;
        CVmDrv::LoadSchema(key, CDrvGenerator::MakeChannels(), schema);
        schema.m_nSpeed = speed;
        CRegistryKey schemaKey(key);
        schema.Save(schemaKey);
    }

    if (serial)
        WriteProfileString(QStringLiteral("Velmora"), QStringLiteral("ComPort"), port);

    CVmDrv* driver = nullptr;
    FrameCounter counter(driver);
    QtDriverHost host(&counter);
    // The receiver on a simulated machine, found by its ids.
    std::unique_ptr<SimDeviceSet> machine;
    if (wireless) {
        machine = SimDeviceSet::FromEnvironment(&sim);
        if (!machine)
            return Fail("no simulated machine");
        const bool radio = sim == QLatin1String("radio");
        const QString path = SysfsHidDeviceList(machine->SysfsRoot(), machine->DeviceFolder())
                                 .FindHidDevicePath(0x4321, radio ? CDrvRadio::kProduct : CDrv_nRF24::kProduct);
        std::printf("receiver: %s\n", qPrintable(path));
        if (radio)
            driver = CDrvRadio::Create(path, &host, machine->Opener());
        else
            driver = CDrv_nRF24::Create(path, &host, machine->Opener());
    } else if (serial)
        driver = CDrvRs::Create(&host);
    else if (driverName == QLatin1String("demo"))
        driver = CDrvDemo::Create(&host);
    else
        driver = CDrvNull::Create(&host);
    counter.NoteState();
    QTimer::singleShot(int(seconds * 1000.0), QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    counter.Drain();
    const double rate = driver->GetSampleRate();
    const auto* rs = serial ? static_cast<const CDrvRs*>(driver) : nullptr;
    const std::int64_t dropped = rs ? rs->GetDroppedFrames() : 0;
    const int bios = rs ? rs->GetBios() : 0;
    const int link = driver->GetLinkLevel();
    const QString name = driver->GetDeviceName();
    driver->Release();
    driver = nullptr;

    QStringList states;
    for (int state : counter.m_states)
        states << QString::number(state);
    std::printf("states: %s\n", qPrintable(states.join(QLatin1Char(' '))));
    std::printf("output rate: %g Hz\n", rate);
    std::printf("frames received: %lld\n", static_cast<long long>(counter.m_frames));
    std::printf("frames per second: %.1f\n", counter.MeasuredRate());
    if (wireless) {
        std::printf("device: %s\n", qPrintable(name));
        std::printf("link level: %d\n", link);
    }
    if (serial) {
        std::printf("amplifier BIOS: %02X\n", bios);
        std::printf("frames dropped: %lld\n", static_cast<long long>(dropped));
    }
    QStringList keys;
    CRegistryKey app{QString()};
    for (int i = 0; !app.EnumKey(i).isEmpty(); ++i)
        keys << app.EnumKey(i);
    std::printf("keys: %s\n", qPrintable(keys.join(QLatin1Char(' '))));
    RegistryStore::Instance().Flush();
    return 0;
}
