/*
 * Reads the resource whole into a byte array for the base class; one that cannot be opened gives
 * an empty array.
 */
#include "core/settings/CResourceMemFile.h"

#include <QFile>

namespace {

QByteArray readResource(const QString& name, const QString& type)
{
    QFile file(QStringLiteral(":/res/%1/%2").arg(type, name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

CResourceMemFile::CResourceMemFile(const QString& name, const QString& type)
    : CMemFile(readResource(name, type))
{
}
