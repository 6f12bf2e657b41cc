#pragma once
// vmtool netcam listen, talk, ptz and probe.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

/// \a plain: the arguments after the verb.
int NetCamSoundCommand(const QString& verb, const QStringList& plain, const QList<QPair<QString, QString>>& options);
