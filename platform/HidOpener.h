#pragma once
// Opens a HID device node for reading and writing reports. The device
// classes get their descriptor through this seam, so that a simulated
// device (one end of a socket pair) can stand in for a hidraw node.

#include <QString>

class HidOpener
{
public:
    virtual ~HidOpener() = default;

    /// A non-blocking, close-on-exec descriptor open for reading and
    /// writing, which the caller closes; -1 with errno set on failure.
    virtual int Open(const QString& path) = 0;
};

/// The machine's device nodes.
class DeviceNodeOpener final : public HidOpener
{
public:
    int Open(const QString& path) override;

    /// The one instance; it holds no state.
    static DeviceNodeOpener& Instance();
};
