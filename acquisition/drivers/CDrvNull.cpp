/*
 * Gives the generator driver a fixed one-electrode hookup with an empty stage list, so its samples
 * leave at the device rate, and answers the no-device query itself while CDrvGenerator answers the
 * others.
 */
#include "acquisition/drivers/CDrvNull.h"

#include "core/signal/CStreamStage.h"

CDrvNull* CDrvNull::Create(DriverHost* host, DrvClock* clock)
{
    auto* driver = new CDrvNull(host, clock);
    driver->AddRef();
    return driver;
}

CDrvNull::CDrvNull(DriverHost* host, DrvClock* clock)
    : CDrvGenerator(host, clock, 100.0, Signal::Sawtooth,
                    "CDrvNull::~CDrvNull() Wait for single object returns %d!\n")
{
    // The chain has to stand before the worker starts, since the new thread may run at once.
    BuildNullChain();
    StartWorker();
}

void CDrvNull::BuildNullChain()
{
    std::lock_guard lock(m_Lock);
    m_OutputRate = m_DeviceRate;
    m_Speed = 0;
    m_Hookup.RemoveAllElectrodes();
    auto* electrode = new CElectrode;
    electrode->m_strName = QStringLiteral("Null");
    electrode->m_strConnector = QStringLiteral("Null");
    m_Hookup.Add(electrode);
    m_Hookup.ActiveSize = 1;
    m_Hookup.MakeDefault();
    m_ActiveCount.store(1, std::memory_order_release);
    InstallChain({});
}

double CDrvNull::GetHighCut() const
{
    return 70.0;
}

int CDrvNull::Query(DWORD code)
{
    if ((code & 0xFFFF0000u) == DRV_QUERY_NO_DEVICE)
        return 1;
    return CDrvGenerator::Query(code);
}
