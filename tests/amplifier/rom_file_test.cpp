// Both kinds of amplifier configuration files: the HID amplifier's
// configuration archive and the model A memory record.

#include "AmplifierTestUtil.h"

#include "acquisition/amplifier/CEepromRecord.h"
#include "acquisition/amplifier/Hid4RomFile.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes the configuration by value because SerializeConfig needs a non-const reference: the same
// function both stores and loads, depending on the archive's direction.
QByteArray StoreConfig(CHid4Config config)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    SerializeConfig(ar, config);
    // The archive is closed before the bytes are taken, so that anything it still buffers has
    // reached the memory file.
    ar.Close();
    return file.data();
}

// Loads \a bytes into \a config; the cause of the archive exception, or -1.
int LoadConfig(const QByteArray& bytes, CHid4Config& config, QString* text = nullptr)
{
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    // The name is given to the archive so that an exception can carry it; the damage test looks
    // for it after a schema error.
    ar.m_strFileName = QStringLiteral("Vm7.rom");
    try {
        SerializeConfig(ar, config);
    } catch (const CArchiveException& e) {
        if (text)
            *text = e.m_strFileName;
        return e.m_cause;
    }
    return -1;
}

QByteArray StoreRecord(CEepromRecord record)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    record.Serialize(ar);
    ar.Close();
    return file.data();
}

// Uses the same convention as LoadConfig: the exception's cause, or -1 when the record loads
// without one.
int LoadRecord(const QByteArray& bytes, CEepromRecord& record)
{
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    try {
        record.Serialize(ar);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

TEST(AmpRomFile, ConfigurationFileHasTheLayoutOfTheTable)
{
    // The numbers are little-endian. In order come the four-byte schema, six more bytes, four
    // floats (1, 2, -1 and 0.5), four zero bytes, a two-byte frequency count with its one float
    // (4.0), four bytes, and the channel count at offset 40. The channel takes eight bytes: five,
    // then the name as a length byte 02 and "Cz", then one more.
    EXPECT_EQ(vmtest::ToHex(StoreConfig(amptest::OneChannel())),
              vmtest::ToHex(vmtest::FromHex("01 00 00 00  02 01 04 03 06 05"
                                            " 00 00 80 3f  00 00 00 40  00 00 80 bf  00 00 00 3f"
                                            " 00 00 00 00  01 00  00 00 80 40  02 00 00 00"
                                            " 01 00 00 00  03 06 05 fe 01  02 43 7a  01")));
}

TEST(AmpRomFile, ConfigurationFileRoundTrips)
{
    std::vector<CHid4Config> configs;
    for (int id : amptest::PresetIds())
        configs.push_back(amptest::Preset(id));
    configs.push_back(amptest::OneChannel());
    // The count and the list are set together, and four is the largest number of frequencies that
    // loading keeps.
    configs.back().n_imp_freq = 4;
    configs.back().imp_freqs = {1.0f, 2.0f, 3.0f, 4.0f};
    // A Cyrillic name checks that text outside ASCII survives storing and loading.
    configs.back().channels[0].name = QStringLiteral("Отв");
    for (const CHid4Config& config : configs) {
        // A fresh object for each round, so that equality can only come from the bytes just read.
        CHid4Config read;
        EXPECT_EQ(LoadConfig(StoreConfig(config), read), -1);
        EXPECT_EQ(read, config);
    }
}

TEST(AmpRomFile, ConfigurationFileKeepsAtMostFourFrequenciesAnd128Channels)
{
    // Six frequencies and 130 channels, written by hand.
    QByteArray bytes = vmtest::FromHex("01 00 00 00 01 00 00 00 00 00");
    // These zeros cover the four floats and the four bytes after them, which puts the frequency
    // count at offset 30.
    bytes += QByteArray(20, '\0');
    bytes += vmtest::FromHex("06 00");
    for (int i = 1; i <= 6; ++i) {
        const float frequency = float(i);
        bytes += QByteArray(reinterpret_cast<const char*>(&frequency), 4);
    }
    // Four more bytes, then the channel count: 0x82 is 130.
    bytes += vmtest::FromHex("00 00 00 00 82 00 00 00");
    // Each channel is eight bytes: five of data, the length 01 with the letter "A", and a closing
    // byte.
    for (int c = 0; c < 130; ++c)
        bytes += vmtest::FromHex("00 01 02 00 00 01 41 00");
    CHid4Config read;
    ASSERT_EQ(LoadConfig(bytes, read), -1);
    EXPECT_EQ(read.n_imp_freq, 4);
    // Frequencies 5 and 6 are dropped but must still be read past; otherwise the channel count
    // would be taken from the wrong place and the checks below would fail.
    EXPECT_EQ(read.imp_freqs[3], 4.0f);
    EXPECT_EQ(read.channels.size(), 128u);
    EXPECT_EQ(read.channels[127].name, QStringLiteral("A"));
}

TEST(AmpRomFile, DamagedConfigurationFilesAreRefused)
{
    const QByteArray good = StoreConfig(amptest::Preset(20));
    QByteArray otherSchema = good;
    // The first byte is the low byte of the schema number, so 1 becomes 2.
    otherSchema[0] = 2;
    QByteArray hugeCount = StoreConfig(amptest::OneChannel());
    // With one channel in the file, the count turns from 1 into 0x7F000001, and the load must end
    // with an archive exception when the bytes run out.
    hugeCount[43] = char(0x7F); // the channel count's high byte
    struct Case {
        const char* what;
        QByteArray bytes;
        int cause;
    };
    std::vector<Case> cases = {
        {"another schema", otherSchema, CArchiveException::badSchema},
        {"a channel count the file cannot hold", hugeCount, CArchiveException::endOfFile},
    };
    // The cuts fall at an empty file, inside the four-byte schema number, just before the
    // frequency count at offset 30, and one byte short of a whole file, among others.
    for (int size : {0, 3, 10, 30, 40, int(good.size()) - 1})
        cases.push_back({"cut short", good.left(size), CArchiveException::endOfFile});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target starts as a different preset, so the comparison after the load shows that a
        // refused file changes nothing in it, even when the failure comes late.
        CHid4Config config = amptest::Preset(35);
        QString text;
        EXPECT_EQ(LoadConfig(c.bytes, config, &text), c.cause);
        EXPECT_EQ(config, amptest::Preset(35));
        if (c.cause == CArchiveException::badSchema) {
            EXPECT_EQ(text, QStringLiteral("Vm7.rom"));
        }
    }
}

// All slots are cleared first, then slots 0 and 21 are filled, so that the layout test meets used
// slots at both ends and empty ones between. The negative trims check that signs survive.
CEepromRecord SampleRecord()
{
    CEepromRecord record;
    record.SetType(2);
    record.SetSerial(0x1234);
    record.SetChannelCount(20);
    record.SetAdcToUv(1.0f);
    record.SetAdcToKohm(2.0f);
    for (int i = 0; i < CEepromRecord::kSlots; ++i)
        record.SetSlot(i, {});
    record.SetSlot(0, {CEepromRecord::kRegular, 1, 3, -1, 2});
    record.SetSlot(21, {CEepromRecord::kReference, 6, 2, 0, -5});
    record.SetFlags(7);
    record.SetOtherScale(0.5f);
    record.SetReferenceImpedanceScale(0.25f);
    return record;
}

TEST(AmpRomFile, ModelARecordHasTheLayoutOfTheTable)
{
    const QByteArray bytes = StoreRecord(SampleRecord());
    // Two leading bytes, a four-byte length (0x74 is 116) and the record itself.
    ASSERT_EQ(bytes.size(), 2 + 4 + 116);
    // The record opens with type, serial and channel count, two bytes each, then two floats. Slots
    // follow from offset 14, four bytes each. Slot 0 packs x 1 and y 3 into the single byte 0x13,
    // and its trim of -1 is stored as ff; the empty slot 1 starts with ff.
    EXPECT_EQ(vmtest::ToHex(bytes.left(6 + 22)),
              vmtest::ToHex(vmtest::FromHex("02 00 74 00 00 00  02 00 34 12 14 00"
                                            " 00 00 80 3f  00 00 00 40  00 13 ff 02  ff 00 00 00")));
    const QByteArray record = bytes.mid(6);
    // Slot 21 begins at 14 + 21 * 4 = 98. After its four bytes come the flags and the two scales,
    // which end at 114, where the CRC starts.
    EXPECT_EQ(vmtest::ToHex(record.mid(98, 16)),
              vmtest::ToHex(vmtest::FromHex("0c 62 00 fb  07 00 00 00  00 00 00 3f  00 00 80 3e")));
    // The expected CRC comes from the test helper rather than from the record class, and covers
    // the 114 bytes before the CRC itself. It is stored low byte first.
    const std::uint16_t crc =
        amptest::ReferenceCrc(reinterpret_cast<const std::uint8_t*>(record.constData()), 114, 0);
    EXPECT_EQ(std::uint8_t(record[114]), crc & 0xFF);
    EXPECT_EQ(std::uint8_t(record[115]), crc >> 8);
}

TEST(AmpRomFile, ModelARecordRoundTripsAndRefusesDamage)
{
    const CEepromRecord sample = SampleRecord();
    const QByteArray good = StoreRecord(sample);
    CEepromRecord read;
    ASSERT_EQ(LoadRecord(good, read), -1);
    EXPECT_EQ(read.GetSlot(0).y, 3);
    EXPECT_EQ(read.GetSlot(21).auxTrim, -5);
    EXPECT_FLOAT_EQ(read.GetReferenceImpedanceScale(), 0.25f);
    EXPECT_TRUE(read.IsCrcValid());

    QByteArray badCrc = good;
    // One bit changes at offset 50 of the record, after the six-byte prefix, while the stored CRC
    // stays as it was.
    badCrc[6 + 50] = char(badCrc[6 + 50] ^ 0x04);
    QByteArray longer = good;
    // The length byte and the real size are changed together, here and in the shorter case, so
    // that the refusal comes from the length and not from missing bytes.
    longer[2] = 117;
    longer.append('\0');
    QByteArray shorter = good;
    shorter[2] = 115;
    shorter.chop(1);
    QByteArray huge = good;
    // The top byte makes the length 0x40000074. The expected cause is badIndex rather than
    // endOfFile: the length has to be rejected for its value, not for the data running out.
    huge[5] = char(0x40);
    struct Case {
        const char* what;
        QByteArray bytes;
        int cause;
    };
    const Case cases[] = {
        {"a wrong CRC", badCrc, CArchiveException::badIndex},
        {"length 117", longer, CArchiveException::badIndex},
        {"length 115", shorter, CArchiveException::badIndex},
        {"a huge length", huge, CArchiveException::badIndex},
        {"cut short", good.left(60), CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEepromRecord record = sample;
        record.UpdateCrc();
        // The snapshot is taken just before loading, because a refused file must leave the
        // caller's record equal to it.
        const CEepromRecord before = record;
        EXPECT_EQ(LoadRecord(c.bytes, record), c.cause);
        EXPECT_EQ(record, before);
    }
}

TEST(AmpRomFile, OlderRecordIsCheckedByItsSum)
{
    std::uint8_t old[CEepromRecord::kOldSize] = {};
    unsigned sum = 0;
    for (int i = 0; i < 108; ++i) {
        // The values run from 100 to 207, so each fits a byte, and they add up to 16578, or
        // 0x40C2. That needs both bytes of the stored sum: C2 at offset 108 and 40 at 109.
        old[i] = std::uint8_t(100 + i);
        sum += old[i];
    }
    // A non-zero byte here would spoil the result if the sum ran past its 108 bytes.
    old[110] = 0x55; // beyond the sum
    old[108] = std::uint8_t(sum & 0xFF);
    old[109] = std::uint8_t((sum >> 8) & 0xFF);
    EXPECT_EQ(CEepromRecord::OldLayoutSum(old), std::uint16_t(sum));
    EXPECT_TRUE(CEepromRecord::IsOldLayoutValid(old));
    // Byte 3 goes from 103 to 102, so the sum falls one short of the stored value.
    old[3] ^= 0x01;
    EXPECT_FALSE(CEepromRecord::IsOldLayoutValid(old));
}

} // namespace
