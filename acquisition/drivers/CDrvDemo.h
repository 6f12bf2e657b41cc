#pragma once
// A driver without hardware: 25 channels of random values 0..100 at 200 Hz,
// output at 100 Hz (speed 0) or 200 Hz, so that recording and review run
// without an amplifier. Its schema lives under "DrvDemo25".

#include "acquisition/drivers/CDrvGenerator.h"

class CDrvDemo final : public CDrvGenerator
{
public:
    /// The driver with its first reference; \a host (may be null: nothing
    /// is posted) and \a clock (null: the steady clock) outlive it.
    static CDrvDemo* Create(DriverHost* host, DrvClock* clock = nullptr);

    QString GetDeviceName() const override;

private:
    CDrvDemo(DriverHost* host, DrvClock* clock);
};
