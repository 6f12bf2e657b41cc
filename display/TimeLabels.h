#pragma once
// How far apart the time labels under the whole-second lines stand.

#include <QString>

/// A time label is given the width of this text: a time with room to spare.
inline const QString kTimeLabelWidthSample = QStringLiteral("12:34:56:A");

/// The whole seconds from one time label to the next: the least of 1, 2, 5,
/// 10, 15 and 30 s, 1, 2, 5, 10, 15 and 30 min, or a whole number of hours,
/// that puts labels at least \a spacing pixels apart at \a pixelsPerSecond.
int TimeLabelStep(double pixelsPerSecond, double spacing);

/// Whether whole second \a second (of the day or of the record) carries a
/// label every \a step seconds.
bool IsLabelledSecond(double second, int step);
