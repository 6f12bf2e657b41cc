// The byte-range stream reads one range of a file in place.

#include "storage/CFileRangeStream.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <climits>
#include <sys/stat.h>

namespace {

// A file of \a size bytes, byte i holding i mod 251.
QString MakeFile(qint64 size)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/data.bin");
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(FileRangeStream, LengthZeroRunsToTheEndOfTheFile)
{
    const QString path = MakeFile(10000);
    CFileRangeStream stream;
    ASSERT_EQ(stream.Open(path, 4000, 0), 0);
    EXPECT_EQ(stream.GetSize(), 6000u);
    EXPECT_EQ(stream.GetPosition(), 0u);
    unsigned char first = 0;
    ASSERT_EQ(stream.Read(&first, 1), 1);
    EXPECT_EQ(first, 4000 % 251);

    // The whole file, and an empty range at its very end.
    ASSERT_EQ(stream.Open(path, 0, 0), 0);
    EXPECT_EQ(stream.GetSize(), 10000u);
    ASSERT_EQ(stream.Open(path, 10000, 0), 0);
    EXPECT_EQ(stream.GetSize(), 0u);
    // Beyond the end there is no range to take.
    EXPECT_EQ(stream.Open(path, 10001, 0), EINVAL);
    EXPECT_FALSE(stream.IsOpen());
}

TEST(FileRangeStream, ReadsStopAtTheEndOfTheRange)
{
    const QString path = MakeFile(1000);
    CFileRangeStream stream;
    ASSERT_EQ(stream.Open(path, 300, 100), 0);
    QByteArray buffer(64 * 1024, '\0');
    EXPECT_EQ(stream.Read(buffer.data(), buffer.size()), 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(uchar(buffer[i]), (300 + i) % 251) << i;
    // At the end: nothing, reported as 0 bytes.
    EXPECT_EQ(stream.Read(buffer.data(), buffer.size()), 0);
    EXPECT_EQ(stream.GetPosition(), 100u);
}

TEST(FileRangeStream, SeeksAreClampedIntoTheRange)
{
    const QString path = MakeFile(1000);
    CFileRangeStream stream;
    ASSERT_EQ(stream.Open(path, 200, 50), 0);
    struct Case {
        LONGLONG move;
        int origin;
        LONGLONG expected;
    };
    const Case cases[] = {
        {10, CFileRangeStream::end, 50},
        {-10, CFileRangeStream::end, 40},
        {-5, CFileRangeStream::current, 35},
        {100, CFileRangeStream::current, 50},
        {-1000, CFileRangeStream::current, 0},
        {-1, CFileRangeStream::begin, 0},
        {25, CFileRangeStream::begin, 25},
        {LLONG_MAX, CFileRangeStream::current, 50},
        {LLONG_MIN, CFileRangeStream::end, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stream.Seek(c.move, c.origin), c.expected) << c.move << " from " << c.origin;
    EXPECT_EQ(stream.Seek(0, 3), -1);
    // A read continues at the position, relative to the range.
    ASSERT_EQ(stream.Seek(49, CFileRangeStream::begin), 49);
    unsigned char last[4] = {};
    EXPECT_EQ(stream.Read(last, 4), 1);
    EXPECT_EQ(last[0], (200 + 49) % 251);
}

TEST(FileRangeStream, OnlyExistingRegularFilesOpen)
{
    const QString folder = vmtest::MakeTempFolder();
    CFileRangeStream stream;
    EXPECT_EQ(stream.Open(folder + QStringLiteral("/missing.wmv"), 0, 0), ENOENT);
    EXPECT_EQ(stream.GetLastError(), ENOENT);

    // A pipe would block the open until a writer came; it is refused.
    const QString fifo = folder + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_EQ(stream.Open(fifo, 0, 0), ESPIPE);
    EXPECT_EQ(stream.Open(folder, 0, 0), ESPIPE);
    EXPECT_EQ(stream.Open(QStringLiteral("/dev/null"), 0, 0), ESPIPE);
    EXPECT_FALSE(stream.IsOpen());
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), -1);
    EXPECT_EQ(stream.Seek(0, CFileRangeStream::begin), -1);
}

} // namespace
