#pragma once
// A byte-range stream as the input of a media reader, so that a segment is
// read in place through the stream its caller opened.

#include "platform/media/MediaInput.h"

class CFileRangeStream;

class CFileRangeStreamInput final : public MediaInput
{
public:
    /// \a stream must stay open while the reader reads through it.
    explicit CFileRangeStreamInput(CFileRangeStream& stream) : m_stream(stream) {}

    qint64 ReadAt(qint64 position, void* buffer, qint64 count) override;
    qint64 GetSize() const override;

private:
    CFileRangeStream& m_stream;
};
