// The compound-file layer: streams and storages by name, reads that never
// pass a stream's end, handles of their own, one descriptor for them all,
// and a file that others may not write while it is open.

#include "platform/compound/CCompoundStorage.h"
#include "platform/compound/CCompoundStream.h"
#include "tests/legacy/LegacyFixture.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace legacytest;

namespace {

// Each byte follows from its index and the seed: seed 2 gives 2, 33, 64, 95 and so on, cut to
// eight bits. As 31 is odd, a run repeats only after 256 bytes, so bytes from a wrong place differ
// unless the shift is a multiple of 256.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) & 0xFF);
    return bytes;
}

// Counts what Qt lists under /proc/self/fd, where Linux shows a process its own open descriptors.
// The runner has descriptors of its own, so only the difference between two counts says something.
int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

class CompoundFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With 512-byte blocks Data takes 586 of them. The flag in the Item entry marks a storage,
        // whose own entries follow it.
        m_path = vmtest::MakeTempFolder() + QStringLiteral("/record.eeg");
        // A small stream (kept in the short-block area) and a large one
        // spread over many blocks.
        WriteCompoundFile(m_path, {{QStringLiteral("Contents"), Pattern(100, 1)},
                                   {QStringLiteral("Data"), Pattern(300000, 2)},
                                   {QStringLiteral("Empty"), QByteArray()},
                                   {QStringLiteral("Item"), {}, true,
                                    {{QStringLiteral("Inner"), Pattern(10, 3)}}}});
    }
    QString m_path;
};

TEST_F(CompoundFile, ListsAndReadsStreamsAndStorages)
{
    ASSERT_TRUE(CCompoundStorage::IsCompoundFile(m_path));
    const auto storage = CCompoundStorage::Open(m_path);
    EXPECT_EQ(storage->GetPath(), m_path);
    QStringList streams = storage->GetStreamNames();
    streams.sort();
    EXPECT_EQ(streams.join(QLatin1Char(',')), QStringLiteral("Contents,Data,Empty"));
    EXPECT_EQ(storage->GetStorageNames().join(QLatin1Char(',')), QStringLiteral("Item"));

    // Names match without regard to case.
    const auto contents = storage->OpenStream(QStringLiteral("contents"));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->GetStreamName(), QStringLiteral("Contents"));
    EXPECT_EQ(contents->GetLength(), 100u);
    EXPECT_EQ(contents->ReadAll(), Pattern(100, 1));

    const auto data = storage->OpenStream(QStringLiteral("DATA"));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetLength(), 300000u);
    EXPECT_EQ(data->ReadAll(), Pattern(300000, 2));
    // Across block boundaries, and short at the end.
    QByteArray part(5000, Qt::Uninitialized);
    // 4000 to 9000 crosses multiples of 512 as well as 4096 and 8192, so the read must be put
    // together from several blocks whichever of these sizes is in use.
    EXPECT_EQ(data->ReadAt(4000, part.data(), part.size()), 5000);
    EXPECT_EQ(part, Pattern(300000, 2).mid(4000, 5000));
    // Only 10 bytes are left from 299990 on, so 10 of the 5000 asked for are delivered. Starting
    // at the end gives 0, not an error.
    EXPECT_EQ(data->ReadAt(299990, part.data(), part.size()), 10);
    EXPECT_EQ(data->ReadAt(300000, part.data(), part.size()), 0);
    // The largest offset plus 5000 wraps round to 4999 in 64 bits, which would look like a place
    // inside the stream. The offset has to be compared with the length before anything is added to
    // it.
    EXPECT_EQ(data->ReadAt(~0ull, part.data(), part.size()), 0);

    const auto empty = storage->OpenStream(QStringLiteral("Empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetLength(), 0u);
    EXPECT_TRUE(empty->ReadAll().isEmpty());

    // A missing name gives a null handle, unlike the empty stream above, which exists and has
    // length 0.
    EXPECT_FALSE(storage->OpenStream(QStringLiteral("Missing")));
    EXPECT_FALSE(storage->OpenStream(QStringLiteral("Item"))); // a storage, not a stream
    EXPECT_FALSE(storage->OpenStorage(QStringLiteral("Data")));
    const auto item = storage->OpenStorage(QStringLiteral("item"));
    ASSERT_TRUE(item);
    const auto inner = item->OpenStream(QStringLiteral("Inner"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->ReadAll(), Pattern(10, 3));
}

TEST_F(CompoundFile, DuplicatesReadOnTheirOwn)
{
    const auto storage = CCompoundStorage::Open(m_path);
    const auto data = storage->OpenStream(QStringLiteral("Data"));
    data->Seek(1000, CFile::begin);
    const auto copy = data->Duplicate();
    EXPECT_EQ(copy->GetLength(), data->GetLength());
    char a[4] = {}, b[4] = {};
    // The copy starts at 0 although its source stands at 1000. It reads first, so a position
    // shared by the two would show in both results.
    ASSERT_EQ(copy->Read(b, 4), 4);
    ASSERT_EQ(data->Read(a, 4), 4);
    EXPECT_EQ(QByteArray(b, 4), Pattern(300000, 2).left(4));
    EXPECT_EQ(QByteArray(a, 4), Pattern(300000, 2).mid(1000, 4));
    EXPECT_EQ(data->GetPosition(), 1004u);
    EXPECT_EQ(copy->GetPosition(), 4u);
}

TEST_F(CompoundFile, ThousandsOfHandlesShareOneDescriptor)
{
    const int before = OpenDescriptors();
    std::vector<std::unique_ptr<CCompoundStream>> handles;
    {
        const auto storage = CCompoundStorage::Open(m_path);
        const auto data = storage->OpenStream(QStringLiteral("Data"));
        for (int i = 0; i < 3000; ++i)
            handles.push_back(data->Duplicate());
    }
    // One descriptor per duplicate would add 3000.
    EXPECT_LE(OpenDescriptors(), before + 2);
    // The streams outlive their storage.
    char c = 0;
    // The last byte of Data: (299999 * 31 + 2) & 0xFF is 3, so it cannot be mistaken for the 0
    // that c starts with.
    EXPECT_EQ(handles.back()->ReadAt(299999, &c, 1), 1);
    EXPECT_EQ(c, Pattern(300000, 2).at(299999));
}

TEST_F(CompoundFile, StreamsAreReadOnlyAndTheFileIsKeptFromWriters)
{
    auto storage = CCompoundStorage::Open(m_path);
    auto data = storage->OpenStream(QStringLiteral("Data"));
    // The next attempt runs even when one before it went through, since ADD_FAILURE only records.
    // An exception of another type is not caught and ends the test as failed.
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { data->Write("x", 1); }, [&] { data->WriteAt(0, "x", 1); },
             [&] { data->SetLength(0); }}) {
        try {
            attempt();
            ADD_FAILURE() << "a write went through";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::accessDenied);
        }
    }
    CFile writer;
    CFileException error;
    // The writer itself denies nobody, so the refusal comes from the lock that the open storage
    // holds.
    EXPECT_FALSE(writer.Open(m_path, CFile::modeReadWrite | CFile::shareDenyNone, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    // Readers are welcome.
    EXPECT_TRUE(CFile().Open(m_path, CFile::modeRead | CFile::shareDenyNone));
    // The lock lasts while a stream does.
    storage.reset();
    // data still holds the file after its storage is gone; only when it is released too does the
    // same open succeed.
    EXPECT_FALSE(writer.Open(m_path, CFile::modeReadWrite | CFile::shareDenyNone));
    data.reset();
    EXPECT_TRUE(writer.Open(m_path, CFile::modeReadWrite | CFile::shareDenyNone));
}

TEST(CompoundFileKind, OnlyCompoundFilesAreTaken)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString text = folder + QStringLiteral("/text.eeg");
    const QString shortFile = folder + QStringLiteral("/short.eeg");
    const QString fake = folder + QStringLiteral("/fake.eeg");
    for (const auto& [path, bytes] : std::vector<std::pair<QString, QByteArray>>{
             {text, QByteArray("not a compound file at all")},
             {shortFile, QByteArray("\xD0\xCF\x11", 3)},
             {fake, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(100, '\0')}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_FALSE(CCompoundStorage::IsCompoundFile(text));
    EXPECT_FALSE(CCompoundStorage::IsCompoundFile(shortFile));
    EXPECT_FALSE(CCompoundStorage::IsCompoundFile(folder + QStringLiteral("/missing.eeg")));
    EXPECT_FALSE(CCompoundStorage::IsCompoundFile(folder));
    // The signature alone passes the quick test; opening finds the rest bad.
    EXPECT_TRUE(CCompoundStorage::IsCompoundFile(fake));
    // A text, a bad compound file and a missing file fail with the same exception type, so one
    // handler is enough for a caller.
    for (const QString& path : {text, fake, folder + QStringLiteral("/missing.eeg")})
        EXPECT_THROW(CCompoundStorage::Open(path), CFileException) << path.toStdString();
}

} // namespace
