/*
 * Publishes the store's path in the process environment; a registry already named is used even if
 * the folder is invalid.
 */
#include "tools/vmtool/SettingsStore.h"

#include <QTemporaryDir>

bool UseSettingsStore(QString& registry, const QTemporaryDir& folder)
{
    if (registry.isEmpty()) {
        if (!folder.isValid())
            return false;
        registry = folder.filePath(QStringLiteral("registry.reg"));
    }
    qputenv("VELMORA_REGISTRY", registry.toLocal8Bit());
    return true;
}
