#include "platform/CUsbDevice.h"

bool CUsbDevice::Open(const QString& path, int bufferCount)
{
    Close();
    if (!OpenStream(path, bufferCount))
        return false;
    StartRead();
    return IsOpen();
}

void CUsbDevice::Close()
{
    CloseStream();
    m_nBytes = 0;
}

bool CUsbDevice::Write(const BYTE* payload)
{
    return HasDescriptor() && WriteReport(payload);
}

void CUsbDevice::StartRead()
{
    if (!HasDescriptor())
        return;
    m_nBytes = 0;
    Pump();
}

int CUsbDevice::Poll()
{
    if (!HasDescriptor())
        return 0;
    if (m_nBytes > 0)
        return m_nBytes;
    Pump();
    m_nBytes = TakeBatch() * kReportSize;
    return m_nBytes;
}
