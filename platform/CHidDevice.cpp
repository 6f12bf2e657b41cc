#include "platform/CHidDevice.h"

bool CHidDevice::Write(const BYTE* payload)
{
    if (WriteReport(payload))
        return true;
    // The amplifier counts as disconnected.
    ClearOpenFlag();
    return false;
}

int CHidDevice::WaitReports()
{
    if (!HasDescriptor())
        return 0;
    if (BatchSize() > 0)
        return BatchSize();
    const bool reading = Pump();
    if (FillBatch() > 0)
        return BatchSize();
    if (reading) {
        WaitReadable(kWaitMs);
        Pump();
    } else {
        // A lost device has nothing more to give; the wait keeps a caller
        // that does not look at the open flag from spinning.
        WaitInterrupted(kWaitMs);
    }
    return FillBatch();
}

const BYTE* CHidDevice::NextReport()
{
    if (BatchSize() == 0)
        WaitReports();
    if (const BYTE* report = NextOfBatch())
        return report;
    if (BatchSize() > 0)
        StartRead();
    return nullptr;
}
