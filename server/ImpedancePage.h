#pragma once
// The impedance page a browser at the bedside shows, and the values its
// script polls for.

#include "server/LiveFrameReader.h"

#include <QByteArray>

#include <vector>

/// The page template (Windows-1251) with its placeholders "/*ncols*/",
/// "/*nrows*/", "/*red_limit*/", "/*yellow_limit*/", "/*data*/" and
/// "/*set_cell*/" filled for \a electrodes.
QByteArray BuildImpedancePage(QByteArray page, const std::vector<LiveFrameReader::Channel>& electrodes,
                              int red, int yellow);
/// "[v1,v2,...,count]": each of \a electrodes values truncated to an
/// integer, -1 where \a values has none (or a negative one), then the
/// measurement count.
QByteArray FormatImpedanceValues(const std::vector<double>& values, int electrodes, int count);
