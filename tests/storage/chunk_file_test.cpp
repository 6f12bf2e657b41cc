// Reading the header of chunk files written by hand.

#include "model/CChunk.h"
#include "platform/CFile.h"
#include "storage/ChunkFileHeader.h"
#include "storage/Recorder.h"
#include "tests/storage/StorageTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>


using namespace storagetest;

namespace {

struct Layout {
    int channels = 2;
    bool int32 = false;
    int margin = 0;
    qsizetype frameBytes = 0;   // sample bytes after the header
    LONGLONG storedSize = 0;    // -1: the true size
};

// A chunk file as the recorder leaves it; returns its path.
QString WriteChunkFile(const Layout& layout, const QString& name = QStringLiteral("c.chunk"))
{
    const CRefPtr<CChunk> chunk(new CChunk);
    for (int c = 0; c < layout.channels; ++c) {
        auto* e = new CElectrode;
        e->m_strName = QStringLiteral("E%1").arg(c);
        chunk->m_hookup.Add(e);
    }
    chunk->m_hookup.ActiveSize = layout.channels;
    chunk->m_b32Bit = layout.int32;
    chunk->m_nBytesPerSample = layout.channels * (layout.int32 ? 4 : 2);
    chunk->m_nLeftMargin = layout.margin;
    chunk->m_nLength = 1;
    chunk->m_dSamplingRate = 500;
    chunk->m_timeStart = chunk->m_timeEnd = COleDateTime(2024, 3, 5, 10, 0, 0);
    chunk->m_nFileOffset = 0;
    QByteArray bytes = ChunkFileHeader::Build(*chunk);
    bytes.append(QByteArray(layout.frameBytes, '\x01'));
    const ULONGLONG size = layout.storedSize < 0 ? ULONGLONG(bytes.size()) : ULONGLONG(layout.storedSize);
    std::memcpy(bytes.data() + ChunkFileHeader::kSizeOffset, &size, sizeof size);
    const QString path = vmtest::MakeTempFolder() + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(ChunkFile, LengthComesFromTheSize)
{
    struct Case {
        const char* name;
        Layout layout;
        int length;       // frames, margin counted
        int bytesPerFrame;
    };
    const Case cases[] = {
        {"closed normally", {2, false, 0, 40, -1}, 10, 4},
        {"interrupted: size 0, a partial frame dropped", {2, false, 0, 43, 0}, 10, 4},
        {"19 channels of int32", {19, true, 0, 76 * 3 + 75, 0}, 3, 76},
        {"19 channels of int16", {19, false, 0, 38 * 3, -1}, 3, 38},
        {"bytes beyond the stored size are not frames", {2, false, 0, 40, 0}, 10, 4},
        {"with pre-trigger frames", {1, false, 100, 2 * 250, -1}, 250, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteChunkFile(c.layout);
        const CRefPtr<CChunk> chunk(Recorder::ReadChunkHeader(path));
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->m_nLength, c.length);
        EXPECT_EQ(chunk->m_nBytesPerSample, c.bytesPerFrame);
        EXPECT_EQ(chunk->m_b32Bit, c.layout.int32 ? 1 : 0);
        EXPECT_EQ(chunk->m_strFileName, path);
        EXPECT_EQ(chunk->m_nFileOffset, LONGLONG(QFileInfo(path).size() - c.layout.frameBytes));
        // The end follows the frames after the start time.
        const double seconds = (c.length - c.layout.margin) / 500.0;
        EXPECT_NEAR((chunk->m_timeEnd - chunk->m_timeStart).GetTotalSeconds(), seconds, 1e-6);
    }

    // A stored size below the true one: in a closed file later bytes are
    // no frames; in one left open it is what was durable, and the rest
    // counts only in the boot it was written in, whatever the clock says
    // after a restart. A file of an earlier version, without the note of
    // its boot, is judged by its time of change.
    for (const bool closed : {true, false}) {
        for (const bool noted : {true, false}) {
            SCOPED_TRACE(closed ? "closed" : "left open");
            SCOPED_TRACE(noted ? "boot noted" : "an earlier version's file");
            const QString path = WriteChunkFile(Layout{2, false, 0, 40, 0});
            QByteArray bytes = ReadAll(path);
            const ULONGLONG stored = ULONGLONG(bytes.size() - 20);
            std::memcpy(bytes.data() + ChunkFileHeader::kSizeOffset, &stored, 8);
            if (closed) {
                const double stop = COleDateTime(2024, 3, 5, 10, 0, 1).m_dt;
                std::memcpy(bytes.data() + ChunkFileHeader::kStopTimeOffset, &stop, 8);
            }
            if (!noted) {
                DWORD n = 0;
                std::memcpy(&n, bytes.constData() + 20, sizeof n);
                bytes[qsizetype(ChunkFileHeader::kFixedSize + n - ChunkFileHeader::kSyncSizeNote
                                - ChunkFileHeader::kBootIdNote)] = '\0';
            }
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            const CRefPtr<CChunk> chunk(Recorder::ReadChunkHeader(path));
            ASSERT_TRUE(chunk);
            EXPECT_EQ(chunk->m_nLength, closed ? 5 : 10);
            // After a restart, the clock behind: the file looks changed since.
            const ScopedRestart restart;
            ASSERT_TRUE(SetChangeTime(path, noted ? 86400 : -20 * 365 * 86400));
            const CRefPtr<CChunk> restarted(Recorder::ReadChunkHeader(path));
            ASSERT_TRUE(restarted);
            EXPECT_EQ(restarted->m_nLength, 5);
        }
    }
}

TEST(ChunkFile, UnreadableFilesGiveNoChunk)
{
    EXPECT_EQ(Recorder::ReadChunkHeader(vmtest::TestRoot() + QStringLiteral("/none.chunk")), nullptr);
    EXPECT_EQ(Recorder::ReadChunkHeader(WriteChunkFile({0, false, 0, 10, -1})), nullptr)
        << "no channels";
    EXPECT_EQ(Recorder::ReadChunkHeader(WriteChunkFile({2, false, 100, 4 * 50, -1})), nullptr)
        << "shorter than its pre-trigger frames";

    const QString good = WriteChunkFile({2, false, 0, 40, -1});
    const QByteArray bytes = ReadAll(good);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray hugeN = bytes;
    const DWORD n = 0x7FFFFFF0;
    std::memcpy(hugeN.data() + 20, &n, 4);
    QByteArray garbage = bytes;
    garbage[24] = '\x63'; // schema 99 of the archived chunk
    const Case cases[] = {
        {"empty", QByteArray()},
        {"shorter than the fixed fields", bytes.left(23)},
        {"archive cut short", bytes.left(40)},
        {"archive length beyond the file", hugeN},
        {"archive of another schema", garbage},
    };
    for (const Case& c : cases) {
        const QString path = vmtest::MakeTempFolder() + QStringLiteral("/bad.chunk");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(Recorder::ReadChunkHeader(path), nullptr) << c.name;
    }

    // A file still held by its writer is not read.
    CFile writer;
    ASSERT_TRUE(writer.Open(good, CFile::modeWrite | CFile::shareDenyWrite));
    EXPECT_EQ(Recorder::ReadChunkHeader(good), nullptr);
    writer.Close();
    const CRefPtr<CChunk> chunk(Recorder::ReadChunkHeader(good));
    EXPECT_TRUE(chunk);
}
