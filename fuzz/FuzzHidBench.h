#pragma once
// A HID amplifier's driver brought up once, through its real start, against
// the simulated amplifier; afterwards the amplifier answers on its own
// thread, so that the driver's commands never block.

#include "acquisition/UsbDeviceContext.h"
#include "simulators/SimDeviceSet.h"

#include <chrono>
#include <memory>

template <class Driver, class Amplifier>
struct FuzzHidBench {
    SimDeviceSet set;
    std::shared_ptr<Amplifier> amplifier;
    UsbDeviceContext context{set.Opener()};
    Driver* driver = nullptr;

    explicit FuzzHidBench(std::shared_ptr<Amplifier> device)
        : amplifier(std::move(device))
    {
        const QString path = set.Plug(amplifier);
        driver = Driver::Create(path, nullptr, &context, nullptr, false);
        for (int i = 0; i < 2000 && (driver->GetStatus() & 0x0F) != 5; ++i) {
            driver->Pass();
            amplifier->EmitFrames(i > 20 ? 10 : 0);
        }
        amplifier->Run(std::chrono::milliseconds(0));
    }
};
