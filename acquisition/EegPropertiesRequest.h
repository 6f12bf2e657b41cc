#pragma once
// What a driver hands the EEG properties dialog: its channels, where they
// sit on the head grid, the bandwidths it offers and the key of its
// channel schema.

#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

struct EegPropertiesRequest {
    QString key;              // the driver's schema key ("DrvHid4_25")
    QStringList defaultNames; // one per device channel
    std::vector<CPoint> cells; // per channel its grid cell (x column, y row)
    bool modelA = false;       // labels for most channels, LA and RA linked
    std::array<bool, 3> offered{}; // "35 Hz", "70 Hz", "140 Hz"

    int ChannelCount() const { return int(defaultNames.size()); }
};
