// vmtool acq --driver demo|null|rs232 [--port PATH] [--speed N] [--seconds S]
// [--registry FILE], or vmtool acq --sim hid4|hid4-50 [--fault KIND@SECONDS]...
// [--photic same|other] [--speed N] [--seconds S] [--registry FILE], or
// vmtool acq --sim nrf24|radio [--seconds S] [--registry FILE], or
// vmtool acq --sim modela|modela-1|modela-old with the HID amplifier's options:
// creates the driver through its factory, runs it in the event loop, drains
// its output ring on every new-data message, and prints the states seen,
// the output rate, the frames received and the frames per second. The
// serial amplifier's driver opens PATH ("ComPort"), and its dropped frames
// are told too. With --sim hid4 the HID amplifier's driver runs on a
// simulated amplifier through the real discovery and hidraw code, with the
// faults asked for (unplug, silence, garbage, reorder, drop, badcrc,
// badlength); the messages the driver posts for the user are printed. With
// --sim modela (modela-1: the model A series; modela-old: the older memory
// layout) the model A amplifier's driver runs the same way. With
// --sim nrf24 or radio a simulated wireless receiver is found and read
// through the real discovery and device code, and its link level is told.
// The settings store is a temporary file unless --registry names one.

#include "tools/vmtool/Commands.h"
#include "tools/vmtool/DeliveryRate.h"
#include "tools/vmtool/SettingsStore.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/DriverHost.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/drivers/CDrvDemo.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "acquisition/drivers/CDrvHidA2.h"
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
#include "simulators/SimHid4Amplifier.h"
#include "simulators/SimModelAAmplifier.h"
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
        if (!m_driver)
            return;
        // Under the driver's lock: a rebuilt chain frees the ring.
        std::int64_t frames = 0;
        m_driver->ReadOutput([&](CStreamStage* ring, const CHookup&, std::uint64_t) {
            if (!ring || ring->GetChannels() < 1)
                return;
            frames = ring->GetUnread() / ring->GetChannels();
            ring->SetReadPos(ring->GetReadPos() + frames * ring->GetChannels());
        });
        if (frames == 0)
            return;
        if (m_frames == 0)
            m_clock.start();
        m_frames += frames;
        m_rate.Add(double(m_clock.nsecsElapsed()) / 1e9, m_frames);
    }
    // Frames per second from the first delivery on, so that the filter's
    // start-up does not count.
    double MeasuredRate() const { return m_rate.PerSecond(); }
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
    DeliveryRate m_rate;
    CVmDrv*& m_driver;
};

int Fail(const char* message)
{
    std::fprintf(stderr, "vmtool acq: %s\nusage: vmtool acq --driver demo|null|rs232 [--port PATH] "
                         "[--speed N] [--seconds S] [--registry FILE]\n"
                         "       vmtool acq --sim hid4|hid4-50 [--fault KIND@SECONDS]... [--photic same|other] "
                         "[--speed N] [--seconds S] [--registry FILE]\n"
                         "       vmtool acq --sim nrf24|radio [--seconds S] [--registry FILE]\n"
                         "       vmtool acq --sim modela|modela-1|modela-old [--fault KIND@SECONDS]... "
                         "[--photic same|other] [--speed N] [--seconds S] [--registry FILE]\n",
                 message);
    return 2;
}

// Posts to the frame counter and prints what the driver tells the user.
class PrintingHost final : public DriverHost
{
public:
    explicit PrintingHost(QObject* target) : m_target(target) {}
    void Post(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_DRV_HOSTWARNING)
            std::printf("host warning: the stimulator is on another USB host controller\n");
        postAppMessage(m_target, message, wParam, lParam);
    }
    void Notify(const QString& text) override
    {
        std::printf("message: %s\n", qPrintable(text));
        std::fflush(stdout);
    }

private:
    QObject* m_target;
};

struct SimFault {
    QString kind;
    double seconds;
};

// How long a fault that stops by itself lasts, and how long an unplugged
// amplifier stays away.
constexpr int kFaultMs = 2000;

QString StatesText(const std::vector<int>& states)
{
    QStringList parts;
    for (int state : states)
        parts << QString::number(state);
    return parts.join(QLatin1Char(' '));
}

// The HID or model A amplifier's driver on a simulated amplifier, with faults.
int AcquireSimulated(const QString& sim, const QList<SimFault>& faults, const QString& photicWhere, double seconds)
{
    SimDeviceSet set;
    if (!set.IsValid())
        return Fail("no temporary folder");
    const bool modelA = IsSimulatedModelAKind(sim);
    std::shared_ptr<SimHid4Amplifier> hidAmplifier;
    std::shared_ptr<SimModelAAmplifier> modelAAmplifier;
    std::shared_ptr<SimHidDevice> amplifier;
    if (modelA)
        amplifier = modelAAmplifier = MakeSimulatedModelA(sim);
    else
        amplifier = hidAmplifier = std::make_shared<SimHid4Amplifier>(sim == QLatin1String("hid4-50") ? 50 : 25);
    QString path = set.Plug(amplifier);
    UsbDeviceContext context(set.Opener());
    context.SetDeviceInstance(set.Instance(path));
    std::shared_ptr<SimPhoticStimulator> photic;
    if (!photicWhere.isEmpty()) {
        const bool other = photicWhere == QLatin1String("other");
        photic = std::make_shared<SimPhoticStimulator>(other ? 37 : 0);
        const QString photicPath = set.Plug(photic, other ? set.AddController() : 1);
        context.SetPhotic(photicPath, set.Instance(photicPath));
        photic->Start();
    }
    QList<CUsbHostController> controllers;
    EnumUsbHostControllers(controllers, set.SysfsRoot());
    context.SetHostControllers(controllers);
    if (modelA)
        modelAAmplifier->Start();
    else
        hidAmplifier->Start();
    const auto setStreamFault = [&](const QString& kind) {
        if (modelA) {
            modelAAmplifier->SetStreamFault(kind == QLatin1String("garbage")   ? SimModelAAmplifier::Fault::Garbage
                                            : kind == QLatin1String("reorder") ? SimModelAAmplifier::Fault::Reorder
                                            : kind == QLatin1String("drop")    ? SimModelAAmplifier::Fault::Drop
                                                                               : SimModelAAmplifier::Fault::None,
                                            20);
            return;
        }
        hidAmplifier->SetStreamFault(kind == QLatin1String("garbage")   ? SimHid4Amplifier::Fault::Garbage
                                     : kind == QLatin1String("reorder") ? SimHid4Amplifier::Fault::Reorder
                                     : kind == QLatin1String("drop")    ? SimHid4Amplifier::Fault::Drop
                                                                        : SimHid4Amplifier::Fault::None,
                                     20);
    };

    CVmDrv* driver = nullptr;
    FrameCounter counter(driver);
    PrintingHost host(&counter);
    const auto make = [&]() -> CDrvHid4* {
        if (modelA)
            return CDrvHidA2::Create(path, &host, &context);
        return CDrvHid4::Create(path, &host, &context);
    };
    auto* hid4 = make();
    driver = hid4;
    QStringList history;
    std::int64_t assembled = 0, discarded = 0;

    for (const SimFault& fault : faults) {
        QTimer::singleShot(int(fault.seconds * 1000.0), &counter, [&, fault] {
            std::printf("fault %s at %g s\n", qPrintable(fault.kind), fault.seconds);
            std::fflush(stdout);
            const auto restore = [&](std::function<void()> action) {
                QTimer::singleShot(kFaultMs, &counter, std::move(action));
            };
            if (fault.kind == QLatin1String("unplug")) {
                set.Unplug(path);
                restore([&] {
                    // The application's scan finds the amplifier again and
                    // makes a new driver for it.
                    path = set.Plug(amplifier);
                    context.SetDeviceInstance(set.Instance(path));
                    counter.Drain();
                    history << StatesText(hid4->GetStateHistory());
                    assembled += hid4->GetAssembledFrames();
                    discarded += hid4->GetDiscardedReports();
                    driver = nullptr;
                    hid4->Release();
                    hid4 = make();
                    driver = hid4;
                    std::printf("amplifier plugged in again\n");
                    std::fflush(stdout);
                });
            } else if (fault.kind == QLatin1String("silence")) {
                amplifier->SetSilent(true);
                restore([&] { amplifier->SetSilent(false); });
            } else if (fault.kind == QLatin1String("badcrc") || fault.kind == QLatin1String("badlength")) {
                if (modelA)
                    modelAAmplifier->BreakFirstCopy(); // the second copy stands in
                else if (fault.kind == QLatin1String("badcrc"))
                    hidAmplifier->BreakCrc();
                else
                    hidAmplifier->BreakLength();
                hid4->ReadEeprom();
            } else {
                setStreamFault(fault.kind);
                restore([setStreamFault] { setStreamFault(QString()); });
            }
        });
    }
    // The stimulator flashes at 2 Hz while it is there.
    if (photic)
        QTimer::singleShot(500, &counter, [&] { hid4->Stimulate(3, 150, 20, 0); });

    counter.NoteState();
    QTimer::singleShot(int(seconds * 1000.0), QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    counter.Drain();
    double marks[256];
    int flashes = 0;
    for (int n; (n = hid4->ReadSyncMarks(marks, 256)) > 0;)
        flashes += n;
    const double rate = hid4->GetSampleRate();
    history << StatesText(hid4->GetStateHistory());
    assembled += hid4->GetAssembledFrames();
    discarded += hid4->GetDiscardedReports();
    const int status = hid4->GetStatus() & 0x0F;
    driver = nullptr;
    hid4->Release();

    std::printf("states: %s\n", qPrintable(history.join(QStringLiteral(" | "))));
    std::printf("state now: %d\n", status);
    std::printf("output rate: %g Hz\n", rate);
    std::printf("frames received: %lld\n", static_cast<long long>(counter.m_frames));
    std::printf("frames per second: %.2f\n", counter.MeasuredRate());
    std::printf("frames assembled: %lld\n", static_cast<long long>(assembled));
    std::printf("reports discarded: %lld\n", static_cast<long long>(discarded));
    if (photic)
        std::printf("flash marks: %d\n", flashes);
    RegistryStore::Instance().Flush();
    return 0;
}

} // namespace

int AcquireCommand(const QStringList& args)
{
    QString driverName, registry, port, sim, photic;
    QList<SimFault> faults;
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
        else if (arg == QLatin1String("--photic"))
            photic = value;
        else if (arg == QLatin1String("--fault")) {
            static const QStringList kinds = {QStringLiteral("unplug"),  QStringLiteral("silence"),
                                              QStringLiteral("garbage"), QStringLiteral("reorder"),
                                              QStringLiteral("drop"),    QStringLiteral("badcrc"),
                                              QStringLiteral("badlength")};
            const double at = value.section(u'@', 1).toDouble(&ok);
            if (!kinds.contains(value.section(u'@', 0, 0)) || !value.contains(u'@') || at < 0.0)
                return Fail("--fault KIND@SECONDS with KIND unplug, silence, garbage, reorder, drop, badcrc or badlength");
            faults.append({value.section(u'@', 0, 0), at});
        } else
            return Fail("unknown option");
        if (!ok || speed < -1 || !(seconds > 0.0) || seconds > 86400.0)
            return Fail("bad number");
    }
    const bool serial = driverName == QLatin1String("rs232");
    const bool hid4 =
        sim == QLatin1String("hid4") || sim == QLatin1String("hid4-50") || IsSimulatedModelAKind(sim);
    const bool wireless = sim == QLatin1String("nrf24") || sim == QLatin1String("radio");
    if (!sim.isEmpty() || !faults.isEmpty() || !photic.isEmpty()) {
        if (!hid4 && !wireless)
            return Fail("--sim hid4, hid4-50, modela, modela-1, modela-old, nrf24 or radio");
        if (!driverName.isEmpty())
            return Fail("--sim and --driver exclude each other");
        if (wireless && (!faults.isEmpty() || !photic.isEmpty()))
            return Fail("--fault and --photic go with --sim hid4 or hid4-50");
        if (!photic.isEmpty() && photic != QLatin1String("same") && photic != QLatin1String("other"))
            return Fail("--photic same or other");
    } else if (driverName != QLatin1String("demo") && driverName != QLatin1String("null") && !serial)
        return Fail("--driver demo, null or rs232");
    if (serial != !port.isEmpty())
        return Fail("--port goes with --driver rs232, and it needs one");

    // The store is read first below, so it opens the file named here.
    QTemporaryDir folder;
    if (!UseSettingsStore(registry, folder))
        return Fail("no temporary folder");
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
    if (hid4) {
        if (speed >= 0) {
            // The model A amplifiers simulated have 20 channels and two references.
            const QString schemaKey = IsSimulatedModelAKind(sim) ? QStringLiteral("DrvHid4A_22")
                                : sim == QLatin1String("hid4-50") ? QStringLiteral("DrvHid4_50")
                                                                  : QStringLiteral("DrvHid4_25");
            CRegistryKey(schemaKey).SetInt(QStringLiteral("speed"), speed);
        }
        return AcquireSimulated(sim, faults, photic, seconds);
    }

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
        const QString path = SysfsHidDeviceList(machine->SysfsRoot(), machine->DeviceFolder(), &machine->Opener())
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
