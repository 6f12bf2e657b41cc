#pragma once
// The application clock, set by the test from any thread: what the camera,
// sound and writer threads stamp with stands where the test puts it.

#include "model/AppServices.h"

#include <atomic>

namespace vmtest {

class ClockApp final : public AppServices
{
public:
    ClockApp() : m_previous(GetAppServices()) { SetAppServices(this); }
    ~ClockApp() override { SetAppServices(m_previous); }

    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject*, int) override {}
    COleDateTime GetTime() const override { return COleDateTime(DATE(now.load())); }

    std::atomic<double> now{double(DATE(COleDateTime(2024, 3, 5, 10, 0, 0)))};

private:
    AppServices* m_previous;
};

} // namespace vmtest
