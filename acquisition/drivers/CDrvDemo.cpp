/*
 * Supplies the random-signal generator at 200 Hz under the name "Demo", building the stage chain
 * before starting the worker that feeds it.
 */
#include "acquisition/drivers/CDrvDemo.h"

CDrvDemo* CDrvDemo::Create(DriverHost* host, DrvClock* clock)
{
    auto* driver = new CDrvDemo(host, clock);
    driver->AddRef();
    return driver;
}

CDrvDemo::CDrvDemo(DriverHost* host, DrvClock* clock)
    : CDrvGenerator(host, clock, 200.0, Signal::Random,
                    "CDrvDemo::~CDrvDemo() Wait for single object returns %d!\n")
{
    BuildChain();
    StartWorker();
}

QString CDrvDemo::GetDeviceName() const
{
    return QStringLiteral("Demo");
}
