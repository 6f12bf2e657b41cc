/*
 * Sets DBUS_SESSION_BUS_ADDRESS to the escaped path of the user's bus socket when it is unset or
 * empty; any other value stays.
 */
#include "shell/SessionBus.h"

#include <QtGlobal>

#include <unistd.h>

QByteArray UserBusAddress(const QByteArray& runtimeDir)
{
    // With no folder given, user id 1000 gives /run/user/1000/bus.
    const QByteArray path =
        (runtimeDir.isEmpty() ? "/run/user/" + QByteArray::number(::getuid()) : runtimeDir) + "/bus";
    // Bytes outside this set stand as %XX in an address.
    QByteArray address = "unix:path=";
    for (const char c : path) {
        // Unsigned, so that a byte above 127 is not negative: 0xC3 becomes %c3.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')
            || QByteArrayLiteral("-_/.\\*").contains(c))
            address += c;
        else
            address += '%' + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return address;
}

void AvoidSessionBusAutolaunch()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", UserBusAddress(qgetenv("XDG_RUNTIME_DIR")));
}
