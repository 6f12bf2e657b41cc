#pragma once
// Building and reading the little-endian records of the side files (chunk
// headers, sync files, the undo journal, events files) and of the
// container: values as the host lays them out, texts as a u32 byte count
// and that many Windows-1251 bytes.

#include "platform/CFile.h"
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

/// The value at \a position of \a file; false when the file ends before it.
template <class T>
bool ReadValueAt(const CFile& file, ULONGLONG position, T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return file.ReadAt(position, &value, sizeof value) == qint64(sizeof value);
}

} // namespace sidefile
