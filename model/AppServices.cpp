#include "model/AppServices.h"

#include <atomic>

namespace {
std::atomic<AppServices*> g_services{nullptr};
}

AppServices* GetAppServices()
{
    return g_services.load(std::memory_order_acquire);
}

void SetAppServices(AppServices* services)
{
    g_services.store(services, std::memory_order_release);
}
