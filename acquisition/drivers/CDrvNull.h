#pragma once
// The stand-in when no amplifier was found: one channel "Null" carrying a
// sawtooth 0..255 at 100 Hz. It tells the user interface that no real
// device is behind it.

#include "acquisition/drivers/CDrvGenerator.h"

class CDrvNull final : public CDrvGenerator
{
public:
    /// As CDrvDemo::Create.
    static CDrvNull* Create(DriverHost* host, DrvClock* clock = nullptr);

    double GetHighCut() const override;
    int Query(DWORD code) override;

private:
    CDrvNull(DriverHost* host, DrvClock* clock);
    /// One electrode, no decimator, no schema.
    void BuildNullChain();
};
