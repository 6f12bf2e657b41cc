#pragma once
// Shows files in the desktop's file manager, selected; without one, their
// folders open.

#include <QStringList>

class QObject;

// \a context owns the pending call (its answer is dropped with it).
void ShowInFileManager(const QStringList& paths, QObject* context);
