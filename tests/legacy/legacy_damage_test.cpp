// Older record files cut short or with bytes changed, in the compound file
// itself and in the streams inside it: each gives a record whose chunks lie
// inside their streams, or a file or archive error, never a crash.

#include "platform/CException.h"
#include "storage/legacy/CLegacyFileReader.h"
#include "tests/legacy/LegacyFixture.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace legacytest;

namespace {

// The two chunks carry different optional parts, and events, pairs, sync words and file info are
// added, so that damage also reaches the code that reads them.
PerChunkFile DamagePerChunkRecord()
{
    PerChunkFile file;
    file.schema = 4;
    file.chunks = {RampChunk(300, 1000000, 1), RampChunk(200, 1000010, 1)};
    file.chunks[0].pseudos = {OldPseudoEl{"Av", {"Fp1", "A1"}}};
    file.chunks[1].stateTexts = true;
    file.chunks[1].photic = QStringLiteral("6 Hz");
    file.events = {{100, "a"}, {700, "HV", 1, 1}, {900, "b", 4, 2}};
    file.pairLists = {{"p", {{1, 2}}}};
    file.sinchro = std::vector<DWORD>{401, 2801, 4000};
    FileInfo info;
    info.family = QStringLiteral("Doe");
    file.fileInfo = info;
    return file;
}

SingleStreamFile DamageSingleRecord()
{
    SingleStreamFile file = TwoChunkSingleStream();
    file.events[1].time = file.recordStart;
    // nullopt stands for a segment whose data is lost; the reader must still give it a slot, which
    // Check looks for.
    file.segments = {QStringLiteral("s.wmv"), std::nullopt};
    return file;
}

class Damage : public ::testing::Test
{
protected:
    void SetUp() override { m_path = vmtest::MakeTempFolder() + QStringLiteral("/damaged.eeg"); }

    // Reads the file as it is now; a record read must keep every chunk's
    // samples inside its stream.
    void Check(const char* what, qsizetype at)
    {
        CLegacyReadOptions options;
        // Quiet, so that damage brings up no message. Load has three outcomes here: a record, an
        // error, or false, which counts as neither.
        options.m_bQuiet = true;
        CLegacyContent content;
        try {
            if (!CLegacyFileReader(options).Load(m_path, content))
                return;
        } catch (const CArchiveException&) {
            // Just these two exception types are accepted; another one leaves Check and fails the
            // test.
            ++m_failures;
            return;
        } catch (const CFileException&) {
            ++m_failures;
            return;
        }
        ++m_reads;
        // Every slot holds a segment of its own that knows its place.
        for (qsizetype i = 0; i < content.m_segments.GetSize(); ++i) {
            // An ASSERT returns from Check alone, so the callers' loops go on with the next
            // damage; what and at name the one that went wrong.
            ASSERT_TRUE(content.m_segments[i]) << what << " " << at;
            EXPECT_EQ(content.m_segments[i]->m_index, i) << what << " " << at;
        }
        for (qsizetype i = 0; i < content.m_chunks.GetSize(); ++i) {
            const CChunk& c = *content.m_chunks[i];
            ASSERT_TRUE(c.GetDataFile()) << what << " " << at;
            EXPECT_GE(c.m_nLength, 0) << what << " " << at;
            EXPECT_GE(c.m_nLeftMargin, 0) << what << " " << at;
            EXPECT_LE(c.m_nLeftMargin, c.m_nLength) << what << " " << at;
            if (c.m_nBytesPerSample > 0 && c.m_nLength > 0) {
                // The factors are widened before they are multiplied: a damaged length of
                // 0x40000000 with 4 bytes per sample would come to 0 in 32 bits and pass as inside
                // the stream.
                EXPECT_LE(ULONGLONG(c.m_nFileOffset)
                              + ULONGLONG(c.m_nLength) * ULONGLONG(c.m_nBytesPerSample),
                          c.GetDataFile()->GetLength())
                    << what << " " << at;
            }
        }
    }

    void WriteRaw(const QByteArray& bytes)
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Every cut and a changed byte at every offset of the file's bytes.
    void DamageFile(const std::vector<Entry>& entries)
    {
        const QByteArray whole = CompoundFileBytes(entries);
        for (qsizetype cut = 0; cut < whole.size(); cut += 5) {
            WriteRaw(whole.left(cut));
            Check("cut", cut);
        }
        // Steps of 3 move through the four byte places of a 32-bit field in turn: 0, 3, 2, 1. Each
        // turn starts from the whole file, so one byte differs at a time, and XOR with 0xA5
        // changes it whatever it was.
        for (qsizetype at = 0; at < whole.size(); at += 3) {
            QByteArray bytes = whole;
            bytes[at] = char(bytes[at] ^ 0xA5);
            WriteRaw(bytes);
            Check("changed", at);
        }
    }

    // Every cut and changed bytes at every offset of one stream.
    void DamageStream(std::vector<Entry> entries, const QString& name)
    {
        // target points into this copy of the list, which must not be resized while the pointer is
        // in use.
        Entry* target = nullptr;
        for (Entry& e : entries)
            if (e.name == name)
                target = &e;
        ASSERT_TRUE(target) << name.toStdString();
        const QByteArray whole = target->bytes;
        for (qsizetype cut = 0; cut < whole.size(); ++cut) {
            target->bytes = whole.left(cut);
            // The compound file is written anew around the damaged stream and is itself whole, so
            // the reader gets past it to the stream's own contents.
            WriteCompoundFile(m_path, entries);
            Check(qPrintable(name), cut);
        }
        for (qsizetype at = 0; at < whole.size(); ++at) {
            // A byte 0x05 becomes 0xFA, 0x85 and 0x04: all bits, the top bit or the lowest one, as
            // in a sign that flips or a count that is off by one.
            for (char pattern : {char(0xFF), char(0x80), char(0x01)}) {
                target->bytes = whole;
                target->bytes[at] = char(target->bytes[at] ^ pattern);
                WriteCompoundFile(m_path, entries);
                Check(qPrintable(name), at);
            }
        }
    }

    QString m_path;
    int m_reads = 0;
    int m_failures = 0;
};

TEST_F(Damage, PerChunkCompoundFile)
{
    DamageFile(PerChunkEntries(DamagePerChunkRecord()));
    EXPECT_GT(m_failures, 0);
}

TEST_F(Damage, SingleStreamCompoundFile)
{
    const SingleStreamFile file = DamageSingleRecord();
    DamageFile({{QStringLiteral("Contents"), SingleStreamContents(file)},
                {QStringLiteral("Data"), *file.data}});
    EXPECT_GT(m_failures, 0);
}

TEST_F(Damage, PerChunkStreams)
{
    const std::vector<Entry> entries = PerChunkEntries(DamagePerChunkRecord());
    // Names are compared here with regard to case, unlike in the storage, and a name that is not
    // found stops at the ASSERT. Each call starts from undamaged entries.
    for (const char* name : {"Contents", "file_info", "Schema", "Sinchro", "Data 1"})
        DamageStream(entries, QString::fromLatin1(name));
    EXPECT_GT(m_reads, 0);
    EXPECT_GT(m_failures, 0);
}

TEST_F(Damage, SingleStreamContents)
{
    const SingleStreamFile file = DamageSingleRecord();
    DamageStream({{QStringLiteral("Contents"), SingleStreamContents(file)},
                  {QStringLiteral("Data"), *file.data}},
                 QStringLiteral("Contents"));
    // Both outcomes must occur, so the streams are neither refused outright nor read without a
    // look at their contents.
    EXPECT_GT(m_reads, 0);
    EXPECT_GT(m_failures, 0);
}

} // namespace
