/*
 * Names the known USB devices by id pair and lists them in one table with a readable name each.
 * The table is written by hand, so a new device needs both a constant and a row.
 */
#pragma once
// The USB devices the workstation knows, by vendor and product id.

#include "platform/WinTypes.h"

// Both fields are needed to tell devices apart, since several constants share a vendor id.
struct UsbDeviceId {
    WORD vendor;
    WORD product;
};

namespace UsbDevices {

constexpr UsbDeviceId kPatientButton{0x049A, 0x8765};
constexpr UsbDeviceId kPhoticStimulator{0x049A, 0x0600};
constexpr UsbDeviceId kDevice0400{0x049A, 0x0400};
constexpr UsbDeviceId kRadioReceiver{0x4321, 0x000A};
constexpr UsbDeviceId kAmplifierModelA{0x049A, 0x0416};
constexpr UsbDeviceId kNrf24Receiver{0x4321, 0x2403};
constexpr UsbDeviceId kAmplifier0004{0x049A, 0x0004};
constexpr UsbDeviceId kAmplifier0005{0x049A, 0x0005};

// The name is no key: two amplifiers share one.
struct KnownDevice {
    UsbDeviceId id;
    const char* name;
};

/// Every device above, named for people.
constexpr KnownDevice kKnownDevices[] = {
    {kPatientButton, "patient button"},       {kPhoticStimulator, "photic stimulator"},
    {kDevice0400, "device 0400"},             {kRadioReceiver, "radio receiver"},
    {kAmplifierModelA, "model A amplifier"},  {kNrf24Receiver, "nRF24 receiver"},
    {kAmplifier0004, "HID amplifier"},        {kAmplifier0005, "HID amplifier"},
};

} // namespace UsbDevices
