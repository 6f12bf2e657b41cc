#pragma once
// What printing asks of the application: its page setup and its printer
// choice. The application registers itself at start-up; without it a view
// prints with the page setup the settings hold.

class CPageSetup;
class PrinterSetup;

class PrintServices
{
public:
    virtual ~PrintServices() = default;
    virtual CPageSetup& GetPageSetup() = 0;
    virtual PrinterSetup& GetPrinterSetup() = 0;
};

/// The registered services, or null.
PrintServices* GetPrintServices();
/// Registers \a services (null to unregister); the caller keeps ownership.
void SetPrintServices(PrintServices* services);
