#pragma once
// The session bus is the one the environment names, else the user's bus in
// the runtime folder, and never one started for this program: where none
// runs, libdbus would start a bus of its own ("autolaunch") for its first
// caller, Qt's accessibility bridge as the first window shows. That costs
// a process and a wait before the window, and leaves a bus behind on which
// no desktop service listens.

#include <QByteArray>

/// The bus address of the runtime folder \a runtimeDir (empty: the user's
/// default one), escaped as a D-Bus address requires.
QByteArray UserBusAddress(const QByteArray& runtimeDir);

/// Names the user's bus in DBUS_SESSION_BUS_ADDRESS when the environment
/// names none, before the Qt application object is made.
void AvoidSessionBusAutolaunch();
