#pragma once
// The application's services as the acquisition windows use them: the
// current driver and the electrodes' places on the head, set by the test.

#include "acquisition/CVmDrv.h"
#include "model/AppServices.h"
#include "platform/WinTypes.h"

#include <QString>

#include <map>

namespace acquisitionuitest {

class DriverApp final : public AppServices
{
public:
    DriverApp() { SetAppServices(this); }
    ~DriverApp() override { SetAppServices(nullptr); }
    CPoint GetElectrodePlace(const QString& name) const override
    {
        const auto it = places.find(name);
        return it == places.end() ? CPoint() : it->second;
    }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    CVmDrv* GetDriver() const override { return driver; }
    bool IsDeviceReady() const override { return driver && driver->IsReady(); }

    CVmDrv* driver = nullptr;
    std::map<QString, CPoint> places;
};

} // namespace acquisitionuitest
