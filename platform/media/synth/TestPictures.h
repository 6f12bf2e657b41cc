#pragma once
// FFmpeg's moving test picture, as BGR pictures of a given size.

#include <QByteArray>

#include <memory>

class TestPictures
{
public:
    TestPictures();
    ~TestPictures();

    bool Open(int width, int height, int fps);
    /// The next picture: rows top-down of width x 3 bytes, blue, green,
    /// red; empty when there is none.
    QByteArray Next();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
