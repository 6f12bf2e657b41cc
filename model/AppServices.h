#pragma once
// What the recording model asks of the application. The application object
// implements it and registers itself at start-up; tests register their own.

#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QString>

class QObject;

class AppServices
{
public:
    virtual ~AppServices() = default;

    /// The electrode's point on the head picture, 0..100 in both axes;
    /// (0, 0) when the name has no place.
    virtual CPoint GetElectrodePlace(const QString& name) const = 0;
    /// True while the service mode is on.
    virtual bool IsMasterMode() const = 0;
    /// Updates every view of every open record with \a hint.
    virtual void UpdateAllDocViews(QObject* sender, int hint) = 0;
    /// The application clock: the device's while a device is ready, else
    /// the system's. Safe from any thread.
    virtual COleDateTime GetTime() const;
    /// "Version %d.%d Rev.%d" with the program's version.
    virtual QString GetVersionString() const;
};

/// GetTime of the registered services; the system clock before the
/// application registered.
COleDateTime AppGetTime();
/// GetVersionString of the registered services, or of the defaults.
QString AppGetVersionString();

/// The registered services, or null before the application registered.
AppServices* GetAppServices();
/// Registers \a services (null to unregister); the caller keeps ownership.
void SetAppServices(AppServices* services);
