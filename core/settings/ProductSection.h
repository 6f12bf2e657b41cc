#pragma once
// The profile section of the product's own values.

#include <QString>

inline const QString kProductSection = QStringLiteral("Velmora");
