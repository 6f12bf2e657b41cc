#pragma once

#include <QString>
#include <QStringList>

#include <shared_mutex>

// Starting another program. A forked child holds every file this process
// has open, and the share locks on them, until it closed them: a record
// closed meanwhile and opened again would be refused as in use.
namespace ChildProcess {

// Starts \a program with \a arguments, on its own, holding none of this
// process's files once the call returns; false when it could not start.
bool StartDetached(const QString& program, const QStringList& arguments);

// Held exclusively while a child still holds this process's files: who
// reads another's share locks holds it shared.
std::shared_mutex& FilesLock();

} // namespace ChildProcess
