#pragma once
// A window's accelerator table: key combinations, each carrying a command.
// The windows that translate through a table follow its changes (the
// hot-keys settings rebuild the main window's and the EEG view's tables).

#include "platform/WinTypes.h"

#include <QObject>

#include <vector>

// Flags of an accelerator record.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt = FVIRTKEY;
    WORD key = 0;
    WORD cmd = 0;
    bool operator==(const ACCEL&) const = default;
};

class CAccelTable : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<ACCEL>& Entries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }
    // Replaces the records (also with the same ones) and tells the windows.
    void Set(std::vector<ACCEL> entries);

Q_SIGNALS:
    void changed();

private:
    std::vector<ACCEL> m_entries;
};
