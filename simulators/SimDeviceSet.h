#pragma once
// A machine of simulated USB devices: a sysfs tree and a device-node
// folder in a temporary folder, laid out as the kernel lays out its own,
// an opener that connects each node to its simulated device, and hot-plug
// notices as udev gives them (or none, as where udev does not run). The
// real discovery, I/O and hot-plug code runs on it through UsbSystem.
//
// VELMORA_SIMULATE (a comma list of device kinds) makes the workstation
// and vmtool start on such a set: "button[:SECONDS]" is the patient
// button, pressed every SECONDS (5 when not given; 0: never); "hid4" and
// "hid4-50" the HID amplifier with 25 or 50 channels ("hid4-2000" one of 25
// that the workstation shows at 2000 Hz, "hid4-overscale:C:S" one of 25
// whose channel C goes over scale S seconds on), "photic" the photic
// stimulator beside it and "photic-other" one on another host controller;
// "nrf24" and "radio" are the wireless headsets' receivers, streaming;
// "modela", "modela-1" and "modela-old" the model A amplifiers.

#include "platform/HidOpener.h"
#include "platform/HotplugMonitor.h"
#include "platform/UsbSystem.h"
#include "platform/WinTypes.h"
#include "simulators/SimHidDevice.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class SimPatientButton;

class SimDeviceSet
{
public:
    /// One host controller with one root hub (bus 1).
    SimDeviceSet();
    ~SimDeviceSet();
    SimDeviceSet(const SimDeviceSet&) = delete;
    SimDeviceSet& operator=(const SimDeviceSet&) = delete;

    /// False when the temporary folder could not be made.
    bool IsValid() const { return m_folder.isValid(); }
    QString SysfsRoot() const;
    QString DeviceFolder() const;

    /// A further host controller with one root hub; the hub's bus number.
    int AddController();
    /// A second root hub on the controller of \a bus (a USB 3 hub beside
    /// a USB 2 one); its bus number.
    int AddRootHub(int bus);

    /// Plugs \a device into a new port of the root hub of \a bus; the path
    /// of its node. The set keeps the device while it is plugged.
    QString Plug(std::shared_ptr<SimHidDevice> device, int bus = 1);
    /// The node of a Bluetooth device behind a USB adapter on \a bus: its
    /// folder runs through the USB tree, but it is no USB device.
    QString AddBluetoothNode(WORD vendor, WORD product, int bus = 1);
    /// Unplugs the device of node \a path: its connections close, its node
    /// leaves sysfs and the device folder, and the monitors tell.
    void Unplug(const QString& path);
    /// The canonical sysfs folder of the HID device at node \a path.
    QString Instance(const QString& path) const;

    /// Whether udev runs: while it does, System() offers a hot-plug
    /// monitor; otherwise the device folder is watched.
    void SetUdevRunning(bool running) { m_bUdevRunning = running; }
    /// A monitor that tells of the set's plugs and unplugs.
    std::unique_ptr<HotplugMonitor> CreateMonitor();
    HidOpener& Opener() { return m_opener; }
    /// The set as the workstation reaches it; the set outlives its users.
    UsbSystem System();

    /// The set VELMORA_SIMULATE asks for, null when it names no device of
    /// this library. \a value stands in for the variable when given.
    static std::unique_ptr<SimDeviceSet> FromEnvironment(const QString* value = nullptr);

private:
    class NodeOpener final : public HidOpener
    {
    public:
        explicit NodeOpener(SimDeviceSet& set) : m_set(set) {}
        int Open(const QString& path) override;

    private:
        SimDeviceSet& m_set;
    };
    struct Node {
        std::shared_ptr<SimHidDevice> device; // null for a node no device answers
        QString usbFolder;                    // the USB device, below sysfs
        QString hidFolder;                    // the HID device, below sysfs
        QString devpath;                      // of the node, as uevents name it
    };
    struct Hub {
        QString folder; // below sysfs
        int ports = 0;
    };

    QString Sys(const QString& relative) const;
    int AddHub(const QString& controllerFolder);
    // Makes the HID device's folder and its node; the node's path.
    QString AddNode(const QString& usb, const QString& hid, const QString& hidId, const QString& name,
                    std::shared_ptr<SimHidDevice> device);
    void Notify(const char* action, const QString& devpath, const char* subsystem, const QString& devname = {});

    QTemporaryDir m_folder;
    NodeOpener m_opener{*this};
    bool m_bUdevRunning = true;
    std::map<int, Hub> m_hubs; // by bus
    int m_nControllers = 0;
    int m_nNextNode = 0;
    int m_nNextHid = 1;
    int m_nSeqnum = 0;
    mutable std::mutex m_mutex; // the nodes and the monitors, for the opener's callers
    std::map<QString, Node> m_nodes; // by node path
    std::vector<int> m_monitors;     // the set's ends of the monitors' sockets
    std::shared_ptr<SimPatientButton> m_pButton;
};
