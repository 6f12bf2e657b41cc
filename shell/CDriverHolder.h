#pragma once
// The one current acquisition driver of the program, published so that
// worker threads (cameras, sound, servers) may read its clock while the
// user-interface thread replaces it on a device change: a replacement
// waits until no reader is inside the driver, and the driver it replaced
// is released after that.

#include "acquisition/CDrvPtr.h"
#include "platform/COleDateTime.h"

#include <mutex>

class CDriverHolder
{
public:
    CDriverHolder() = default;
    /// Releases the driver.
    ~CDriverHolder();
    CDriverHolder(const CDriverHolder&) = delete;
    CDriverHolder& operator=(const CDriverHolder&) = delete;

    /// The driver without a reference: for the user-interface thread, which
    /// alone replaces it.
    CVmDrv* Get() const;
    /// A held reference, for use on any thread.
    CDrvPtr Acquire() const;
    /// Makes \a driver current, taking over the reference its caller gives,
    /// and releases the previous one once no reader uses it.
    void Set(CVmDrv* driver);

    /// A driver exists and is running (state 5).
    bool IsDeviceReady() const;
    /// A driver exists and answers 1 to the no-device query: the null
    /// driver, a stand-in that may be replaced.
    bool QueryDriverFlag() const;
    /// The running driver's clock, else the system's. Any thread.
    COleDateTime GetTime() const;

private:
    mutable std::mutex m_lock;
    CVmDrv* m_pDriver = nullptr;
};
