#pragma once
// Building the little-endian records of the side files (chunk headers, sync
// files, the undo journal, events files): values as the host lays them out,
// texts as a u32 byte count and that many Windows-1251 bytes.

#include "platform/Cp1251.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

#include <type_traits>

namespace sidefile {

template <class T>
void Put(QByteArray& out, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&value), sizeof value); // little-endian host
}

inline void PutString(QByteArray& out, const QString& text)
{
    const QByteArray bytes = cp1251::fromUnicode(text);
    Put(out, DWORD(bytes.size()));
    out.append(bytes);
}

} // namespace sidefile
