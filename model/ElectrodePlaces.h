#pragma once
// Where electrodes sit on the head picture, in percent of its frame (the
// head spans 0..100 on both axes). Names without a place line up in rows
// below the head: from (0, 110), ten apart, a new row eight lower once x
// has passed 100.

#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

/// One place per name, in order; \a place gives a name's own place, (0, 0)
/// when it has none.
std::vector<CPoint> LayoutElectrodePlaces(const QStringList& names,
                                          const std::function<CPoint(const QString&)>& place);
