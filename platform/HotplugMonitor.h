#pragma once
// A source of notices that HID device nodes came or went: the udev monitor
// on a machine where udev runs, or a simulated one in tests.

#include <QString>

#include <memory>

class HotplugMonitor
{
public:
    virtual ~HotplugMonitor() = default;

    /// Turns readable when notices wait.
    virtual int Descriptor() const = 0;
    /// Reads every waiting notice; true when a HID device node came or
    /// went among them.
    virtual bool ReadChanges() = 0;
    /// What the log calls it.
    virtual QString Describe() const = 0;
};

/// The udev daemon's notices of the "hidraw" subsystem, which come once
/// the device's access rights are set.
class UdevHotplugMonitor final : public HotplugMonitor
{
public:
    /// Where udev listens while it runs.
    static constexpr const char* kControlSocket = "/run/udev/control";

    /// Null when udev does not run (no \a controlSocket) or the monitor
    /// cannot be made.
    static std::unique_ptr<HotplugMonitor> Create(const QString& controlSocket = QLatin1String(kControlSocket));
    ~UdevHotplugMonitor() override;

    int Descriptor() const override;
    bool ReadChanges() override;
    QString Describe() const override;

private:
    struct Handles;
    explicit UdevHotplugMonitor(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> m_handles;
};
