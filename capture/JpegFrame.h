#pragma once
// Network camera pictures: a JPEG in memory decoded straight into top-down
// BGR24 rows, with the state of the camera's first input port that the
// camera writes into a text comment ("IO0:" and a digit). A broken or cut
// picture is reported to the caller; it never ends the program.

#include "capture/FrameFormat.h"

#include <QString>

/// The largest picture side taken from a camera.
constexpr int kMaxJpegSide = 4096;

enum class JpegResult
{
    Ok,
    Failed,    // not a JPEG, broken, or cut short
    OtherSize, // a picture of another size than asked for
    TooLarge,  // a side above kMaxJpegSide
};

/// The picture size of a JPEG from its header; Failed or TooLarge, with
/// the reason in \a error, for bytes that hold no JPEG header or a picture
/// with a side above kMaxJpegSide.
JpegResult ReadJpegFormat(const char* data, qsizetype length, FrameFormat& out, QString* error = nullptr);

/// Decodes a JPEG of \a format into \a destination (format.ImageSize()
/// bytes). \a ioState takes the input digit of the picture's text comment
/// when the picture decodes and has one; otherwise it keeps its value.
JpegResult DecodeJpegFrame(const char* data, qsizetype length, char* destination, const FrameFormat& format,
                           int& ioState, QString* error = nullptr);
