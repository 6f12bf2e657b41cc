#include "display/ViewServices.h"

#include <atomic>

namespace {

std::atomic<ViewServices*> g_viewServices{nullptr};

} // namespace

ViewServices* GetViewServices()
{
    return g_viewServices.load(std::memory_order_acquire);
}

void SetViewServices(ViewServices* services)
{
    g_viewServices.store(services, std::memory_order_release);
}
