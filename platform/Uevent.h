#pragma once
// The text the kernel gives about a device: "KEY=VALUE" fields, one a line
// in a sysfs "uevent" file, or separated by NUL bytes after an
// "action@devpath" header in a hot-plug message.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

struct Uevent {
    /// From the header, empty when there is none.
    QByteArray m_action;
    QByteArray m_devpath;
    QList<QPair<QByteArray, QByteArray>> m_fields;

    /// The first field named \a key, empty when there is none.
    QByteArray Value(QByteArrayView key) const;
    /// A HID device node ("hidraw" subsystem) was added or removed.
    bool IsHidNodeChange() const;

    /// Fields without "=" (other than the header) are skipped.
    static Uevent Parse(QByteArrayView text);
};
