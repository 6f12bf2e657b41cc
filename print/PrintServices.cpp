/*
 * Holds one unowned pointer to the application's print services, null until registered.
 */
#include "print/PrintServices.h"

namespace {

PrintServices* g_services = nullptr;

} // namespace

PrintServices* GetPrintServices()
{
    return g_services;
}

void SetPrintServices(PrintServices* services)
{
    g_services = services;
}
