/*
 * Turns the base stream's batches into byte counts, pumping only when no batch is held.
 */
#include "platform/CUsbDevice.h"

bool CUsbDevice::Write(const BYTE* payload)
{
    return WriteReport(payload);
}

int CUsbDevice::Poll()
{
    if (!HasDescriptor())
        return 0;
    if (BatchSize() == 0)
        Pump();
    return FillBatch() * kReportSize;
}
