// vmtool impedance --sim hid4|hid4-50 [--z KOHM,...] [--seconds S] [--png OUT]
// [--registry FILE]: the HID amplifier's driver on a simulated amplifier,
// found through the real discovery and hidraw code, and the impedance
// window on it, offscreen. The electrodes have the impedances given, in
// turn (the first electrode the first, and so on, starting again after the
// last). Once the window has shown S seconds of measurements (or three of
// them), it prints each electrode's name, value and colour, and saves the
// window as OUT.

#include "tools/vmtool/Commands.h"
#include "tools/vmtool/SettingsStore.h"

#include "acquisition/CVmDrv.h"
#include "acquisition/DriverHost.h"
#include "acquisition/ImpedanceLook.h"
#include "acquisition/UsbDeviceContext.h"
#include "acquisition/amplifier/CHid4Impedance.h"
#include "acquisition/drivers/CDrvHid4.h"
#include "acquisition/ui/CImpedanceDlg.h"
#include "core/settings/RegistryStore.h"
#include "model/AppServices.h"
#include "model/CElectrode.h"
#include "model/CElectrodePlaces.h"
#include "model/CHookup.h"
#include "simulators/SimDeviceSet.h"
#include "simulators/SimHid4Amplifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// Serves twice: as the limit for the driver to become ready, and as the allowance added to the
// measuring time while the first measurement is awaited.
constexpr int kReadyTimeoutMs = 30000;

// Returns 2 for run-time failures that come through here as well as for bad arguments; 1 is kept
// for a run that measured nothing or could not write its picture.
int Fail(const char* message)
{
    std::fprintf(stderr,
                 "vmtool impedance: %s\nusage: vmtool impedance --sim hid4|hid4-50 [--z KOHM,...] "
                 "[--seconds S] [--png OUT] [--registry FILE]\n",
                 message);
    return 2;
}

// The application's part: the driver and the electrodes' places.
class ToolServices final : public AppServices
{
public:
    // Registered for exactly as long as the object lives. ImpedanceCommand declares it before the
    // driver and the window, so both are destroyed before it is unregistered.
    ToolServices() { SetAppServices(this); }
    ~ToolServices() override { SetAppServices(nullptr); }

    CPoint GetElectrodePlace(const QString& name) const override
    {
        return CElectrodePlaces::Default().GetPlace(name);
    }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    CVmDrv* GetDriver() const override { return m_driver; }
    bool IsDeviceReady() const override { return m_driver && m_driver->IsReady(); }

    // Borrowed: the CDrvPtr in ImpedanceCommand holds the driver, so this goes back to null before
    // that pointer lets go. Null also makes IsDeviceReady() false.
    CVmDrv* m_driver = nullptr;
};

const char* ColourName(COLORREF colour)
{
    switch (colour) {
    case kImpedanceGreen: return "green";
    case kImpedanceYellow: return "yellow";
    case kImpedanceRed: return "red";
    case kImpedanceBlack: return "black";
    case kImpedanceNoConnector: return "silver";
    // Any other fill is reported as white, so "white" in the output does not prove that exact
    // colour.
    default: return "white";
    }
}

// Runs the event loop until \a done or \a ms pass.
template <class Done>
bool RunUntil(Done done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // limit. A slow event handler can overrun the limit, since time is looked at only between
    // rounds.
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; without the pause the loop would
        // keep a processor core busy.
        QThread::msleep(5);
    }
    return true;
}

} // namespace

int ImpedanceCommand(const QStringList& args)
{
    QString sim, png, registry;
    QList<double> impedances;
    double seconds = 4.0;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i + 1 >= args.size())
            return Fail("every option takes a value");
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--sim")) {
            sim = value;
        } else if (arg == QLatin1String("--png")) {
            png = value;
        } else if (arg == QLatin1String("--registry")) {
            registry = value;
        } else if (arg == QLatin1String("--seconds")) {
            seconds = value.toDouble(&ok);
            // The upper bound also keeps the later conversion to int milliseconds in range: 3600 s
            // plus the allowance is 3,630,000 ms.
            ok = ok && seconds > 0.0 && seconds <= 3600.0;
        } else if (arg == QLatin1String("--z")) {
            for (const QString& part : value.split(u',')) {
                // An empty part, as in "5,,10", does not convert and is refused like a negative
                // number. A repeated --z adds to the list instead of replacing it.
                const double z = part.trimmed().toDouble(&ok);
                if (!ok || z < 0.0)
                    return Fail("--z takes kilo-ohms, 0 or more, separated by commas");
                impedances << z;
            }
        } else {
            return Fail("unknown option");
        }
        if (!ok)
            return Fail("bad number");
    }
    if (sim != QLatin1String("hid4") && sim != QLatin1String("hid4-50"))
        return Fail("--sim hid4 or hid4-50");

    // Declared first so that the folder is removed last, after the flush at the end of the
    // function.
    QTemporaryDir folder;
    if (!UseSettingsStore(registry, folder))
        return Fail("no temporary folder");

    SimDeviceSet set;
    if (!set.IsValid())
        return Fail("no temporary folder");
    auto amplifier = std::make_shared<SimHid4Amplifier>(sim == QLatin1String("hid4-50") ? 50 : 25);
    const QString path = set.Plug(amplifier);
    UsbDeviceContext context(set.Opener());
    context.SetDeviceInstance(set.Instance(path));
    // The simulated amplifier is plugged in and started before the driver is created, so the
    // driver has a device to open at that path.
    amplifier->Start();

    ToolServices app;
    RecordingDriverHost host;
    CDrvPtr driver = CDrvPtr::Adopt(CDrvHid4::Create(path, &host, &context));
    if (!driver)
        return Fail("the driver did not start");
    app.m_driver = driver.get();
    if (!RunUntil([&] { return driver->IsReady(); }, kReadyTimeoutMs)) {
        app.m_driver = nullptr;
        return Fail("the amplifier did not get ready");
    }

    // The electrodes of the hookup in turn; what the amplifier sees is the
    // electrode plus its own lead.
    CHookup hookup;
    driver->CopyHookup(hookup);
    const std::vector<CDrvChannel>& channels = amplifier->Config().channels;
    // With --z 5,20 and three electrodes the values are 5, 20 and 5. An electrode whose connector
    // matches no channel still uses up its turn. Without --z the amplifier's impedances are left
    // alone.
    for (int i = 0; !impedances.isEmpty() && i < hookup.GetSize(); ++i)
        for (int c = 0; c < int(channels.size()); ++c)
            if (channels[size_t(c)].name == hookup.GetAt(i)->m_strConnector)
                amplifier->SetImpedance(c, impedances[i % impedances.size()] + CHid4Impedance::kLeadOffset);

    int code = 0;
    {
        // The inner scope destroys the window while the driver still exists.
        CImpedanceDlg window(nullptr);
        window.SetBeeper({});
        if (!window.Show()) {
            app.m_driver = nullptr;
            return Fail("the impedance window did not open");
        }
        QElapsedTimer open;
        open.start();
        // Both conditions must hold: with 4 seconds the wait lasts at least 4000 ms even if a
        // measurement comes sooner, and gives up after about 34000 ms if none does. The result is
        // not needed, because the measurement count is checked below.
        RunUntil([&] { return open.elapsed() >= qint64(seconds * 1000.0) && window.GetMeasurementCount() >= 1; },
                 int(seconds * 1000.0) + kReadyTimeoutMs);
        const int measurements = window.GetMeasurementCount();
        std::printf("measurements: %d\n", measurements);
        const std::optional<std::vector<double>> values = window.GetValues();
        const ImpedanceSettings limits = ImpedanceSettings::Load();
        for (int i = 0; i < hookup.GetSize() && i < CImpedanceDlg::kMaxElectrodes; ++i) {
            const CElectrode* electrode = hookup.GetAt(i);
            std::optional<double> value;
            // Without values, or with fewer values than electrodes, the value stays empty and is
            // printed as "-".
            if (values && size_t(i) < values->size())
                value = (*values)[size_t(i)];
            // The colour is worked out here from the value and the loaded limits, not read from
            // the window's pixels.
            const ImpedanceLook look = LookOfImpedance(!electrode->m_strConnector.isEmpty(), value, limits);
            // The temporary strings behind qPrintable live until the whole printf call ends, so
            // the pointers stay valid.
            std::printf("%-6s %8s  %s\n", qPrintable(electrode->m_strName),
                        value ? qPrintable(QString::number(*value, 'f', 1)) : "-", ColourName(look.fill));
        }
        if (!png.isEmpty()) {
            window.repaint();
            // The image format follows from the suffix of the file name, so a name without a known
            // suffix fails here.
            if (!window.grab().toImage().save(png)) {
                std::fprintf(stderr, "vmtool impedance: cannot write %s\n", qPrintable(png));
                code = 1;
            } else {
                std::printf("picture: %s\n", qPrintable(png));
            }
        }
        // The table and the picture are still produced when nothing was measured; only the exit
        // code tells.
        if (measurements == 0)
            code = 1;
        window.Close();
    }
    for (const QString& notice : host.Notices())
        std::printf("message: %s\n", qPrintable(notice));
    // The order matters: the services stop handing out the driver, then it is released, and the
    // settings are flushed last so that anything written up to then is included.
    app.m_driver = nullptr;
    driver = CDrvPtr();
    RegistryStore::Instance().Flush();
    return code;
}
