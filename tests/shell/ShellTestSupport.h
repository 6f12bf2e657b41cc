#pragma once
// Simulated devices for the shell's tests: a HID device list that lists
// what the test plugs in, a driver whose state and answers the test sets,
// a factory that makes such drivers, and an application that counts the
// hints sent to its views.

#include "acquisition/CVmDrv.h"
#include "acquisition/DrvClock.h"
#include "model/AppServices.h"
#include "platform/HidDeviceList.h"
#include "shell/DriverFactory.h"
#include "shell/UsbDevices.h"

#include <QList>
#include <QString>

#include <atomic>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace shelltest {

// The USB devices plugged in, by ids.
class FakeHidDevices final : public HidDeviceList
{
public:
    void Plug(UsbDeviceId id, const QString& path, const QString& instance = {})
    {
        m_devices[{id.vendor, id.product}] = {path, instance.isEmpty() ? path + QStringLiteral("#usb") : instance};
    }
    void Unplug(UsbDeviceId id) { m_devices.erase({id.vendor, id.product}); }
    void UnplugAll() { m_devices.clear(); }

    QString FindHidDevicePath(WORD vendor, WORD product, QString* instance) const override
    {
        const auto it = m_devices.find({vendor, product});
        if (it == m_devices.end())
            return {};
        if (instance)
            *instance = it->second.second;
        return it->second.first;
    }

private:
    std::map<std::pair<WORD, WORD>, std::pair<QString, QString>> m_devices;
};

struct StimulateCall {
    int mode, energy, frequency, flag;
    bool operator==(const StimulateCall&) const = default;
};

// A driver without a worker: its state, name, link level and answers are
// the test's.
class FakeDriver final : public CVmDrv
{
public:
    explicit FakeDriver(QString name = QStringLiteral("Fake"), int noDevice = 0, DrvClock* clock = nullptr)
        : CVmDrv(nullptr, clock), m_name(std::move(name)), m_noDevice(noDevice)
    {
        m_State = DRV_READY;
        ++alive;
        AddRef();
    }
    ~FakeDriver() override { --alive; }

    int GetOverscaleMask(int*) override { return 0; }
    double GetLowCut() const override { return 0.5; }
    double GetHighCut() const override { return 70.0; }
    void Reconfigure() override {}
    int Stimulate(int mode, int energy, int frequency, int flag) override
    {
        calls.push_back({mode, energy, frequency, flag});
        return mode == 0 ? 1 : stimulateResult;
    }
    int SetCalibrator(int, const ImpedanceValue**) override { return 0; }
    int Query(DWORD code) override
    {
        switch (code & 0xFFFF0000u) {
        case DRV_QUERY_NO_DEVICE: return m_noDevice;
        case DRV_QUERY_PHOTIC: return photic;
        case DRV_QUERY_HAS_CALIBRATOR: return calibrator;
        case DRV_QUERY_CONFIG_DIALOG: ++configDialogs; return 0;
        default: return 0;
        }
    }
    QString GetDeviceName() const override { return m_name; }
    int GetLinkLevel() const override { return linkLevel; }
    int DumpDebug() override
    {
        ++dumps;
        return 0;
    }
    void SetState(int state) { m_State = state; }
    const QString& Name() const { return m_name; }

    std::vector<StimulateCall> calls;
    int stimulateResult = 1;
    int photic = 0;
    int calibrator = 0;
    int linkLevel = -1;
    int configDialogs = 0;
    int dumps = 0;
    static inline std::atomic<int> alive{0};

private:
    QString m_name;
    int m_noDevice;
};

// Makes fake drivers and remembers what it was asked for; a kind can be
// made to fail or throw.
class FakeFactory final : public DriverFactory
{
public:
    CVmDrv* CreateRs(DriverHost*) override { return Make(QStringLiteral("RS-232")); }
    CVmDrv* CreateDemo(DriverHost*) override { return Make(QStringLiteral("Demo")); }
    CVmDrv* CreateNull(DriverHost*) override { return Make(QStringLiteral("Null"), 1); }
    CVmDrv* CreateUsb(UsbDriver kind, const QString& path, DriverHost*) override
    {
        static const char* const names[] = {"Radio", "nRF24", "ModelA", "Hid4"};
        const QString name = QString::fromLatin1(names[int(kind)]) + u':' + path;
        if (failing.contains(kind)) {
            made << QStringLiteral("failed ") + name;
            return nullptr;
        }
        if (throwing.contains(kind)) {
            made << QStringLiteral("threw ") + name;
            throw std::runtime_error("no device");
        }
        return Make(name);
    }

    QStringList made;
    QList<UsbDriver> failing;
    QList<UsbDriver> throwing;
    FakeDriver* last = nullptr;

private:
    CVmDrv* Make(const QString& name, int noDevice = 0)
    {
        made << name;
        last = new FakeDriver(name, noDevice);
        return last;
    }
};

} // namespace shelltest
