/*
 * Opens the node with a single system call, which leaves errno set on failure.
 */
#include "platform/HidOpener.h"

#include <QFile>

#include <fcntl.h>

int DeviceNodeOpener::Open(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

DeviceNodeOpener& DeviceNodeOpener::Instance()
{
    static DeviceNodeOpener opener;
    return opener;
}
