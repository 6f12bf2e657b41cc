#pragma once
// The picture form of a frame stream: top-down BGR24 rows.

#include <QtGlobal>

struct FrameFormat
{
    int width = 0;
    int height = 0;

    qsizetype ImageSize() const { return qsizetype(width) * height * 3; }
    bool operator==(const FrameFormat&) const = default;
};
