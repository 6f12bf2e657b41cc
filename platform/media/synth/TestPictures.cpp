/*
 * Pulls frames from FFmpeg's testsrc filter as 24-bit BGR and hands each out as a byte array
 * without row padding. Open sets up the source, and each Next refills the one shared AVFrame,
 * copies it and releases its buffers.
 */
#include "platform/media/synth/TestPictures.h"

#include "platform/media/synth/LavfiSource.h"

#include <QString>

#include <algorithm>
#include <cstring>

struct TestPictures::Impl
{
    LavfiSource source;
    AvFramePtr frame{av_frame_alloc()};
};

TestPictures::TestPictures() : d(std::make_unique<Impl>()) {}

TestPictures::~TestPictures() = default;

bool TestPictures::Open(int width, int height, int fps)
{
    return d->frame
           && d->source.Open(QStringLiteral("testsrc=size=%1x%2:rate=%3,format=bgr24")
                                 .arg(width)
                                 .arg(height)
                                 .arg(std::max(fps, 1)));
}

QByteArray TestPictures::Next()
{
    AVFrame* frame = d->frame.get();
    if (!d->source.Next(frame))
        return {};
    const qsizetype row = qsizetype(frame->width) * 3;
    QByteArray picture(row * frame->height, Qt::Uninitialized);
    // Row by row, since the frame's stride may exceed the row: width 161 gives 483 bytes, which
    // FFmpeg may pad.
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(picture.data() + row * y, frame->data[0] + qsizetype(frame->linesize[0]) * y, size_t(row));
    av_frame_unref(frame);
    return picture;
}
