#include "shell/CDriverHolder.h"

#include <utility>

CDriverHolder::~CDriverHolder()
{
    Set(nullptr);
}

CVmDrv* CDriverHolder::Get() const
{
    std::lock_guard lock(m_lock);
    return m_pDriver;
}

CDrvPtr CDriverHolder::Acquire() const
{
    std::lock_guard lock(m_lock);
    return CDrvPtr(m_pDriver);
}

void CDriverHolder::Set(CVmDrv* driver)
{
    CVmDrv* previous;
    {
        std::lock_guard lock(m_lock);
        previous = std::exchange(m_pDriver, driver);
    }
    // Readers of the clock hold the lock while inside the driver: past the
    // exchange none can still be using it.
    if (previous)
        previous->Release();
}

bool CDriverHolder::IsDeviceReady() const
{
    std::lock_guard lock(m_lock);
    return m_pDriver && m_pDriver->IsReady();
}

bool CDriverHolder::QueryDriverFlag() const
{
    std::lock_guard lock(m_lock);
    return m_pDriver && m_pDriver->Query(DRV_QUERY_NO_DEVICE) == 1;
}

COleDateTime CDriverHolder::GetTime() const
{
    // Held across the call, so that a replacement waits for it. Drivers
    // never ask the application's clock under their own lock, so the two
    // locks are always taken in this order.
    std::lock_guard lock(m_lock);
    if (m_pDriver && m_pDriver->IsReady())
        return m_pDriver->GetCurrentTime();
    return COleDateTime::GetCurrentTime();
}
