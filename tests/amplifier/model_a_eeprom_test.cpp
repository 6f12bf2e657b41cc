// The model A amplifier's memory: which copy of the record counts, the
// default records and channel names, and the chunked transfer with the
// simulated memory, including reports that lie outside the image.

#include "AmplifierTestUtil.h"

#include "acquisition/amplifier/CModelAEepromTransfer.h"
#include "acquisition/amplifier/ModelAEeprom.h"
#include "simulators/SimModelAAmplifier.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ModelAEeprom;

namespace {

// The record from InitRecord already has a valid CRC. Setting the serial changes the bytes, so the
// CRC is made anew last.
CEepromRecord Record(int series, int count, int serial)
{
    CEepromRecord record;
    EXPECT_TRUE(InitRecord(series, count, record));
    record.SetSerial(std::uint16_t(serial));
    record.UpdateCrc();
    return record;
}

void Put(Image& image, int offset, const CEepromRecord& record)
{
    std::memcpy(image.data() + offset, record.m_bytes.data(), CEepromRecord::kSize);
}

} // namespace

TEST(ModelAEeprom, CopySelection)
{
    const CEepromRecord one = Record(2, 20, 11);
    const CEepromRecord two = Record(2, 17, 22);
    CEepromRecord broken = one;
    broken.m_bytes[CEepromRecord::kCrcOffset] ^= 0xFF;
    const CEepromRecord zero; // all zero: taken as the marker, which fails

    struct Case {
        const char* what;
        Image image;
        Source source;
        // Tells which copy was taken: 11 comes from one, 22 from two, and 99 from the record
        // handed in.
        int serial;
    };
    Image bothGood{}, firstBad{}, firstZero{}, differ{}, none{};
    Put(bothGood, kFirstCopy, one);
    Put(bothGood, kSecondCopy, one);
    Put(differ, kFirstCopy, one);
    Put(differ, kSecondCopy, two);
    Put(firstBad, kFirstCopy, broken);
    Put(firstBad, kSecondCopy, two);
    Put(firstZero, kFirstCopy, zero);
    Put(firstZero, kSecondCopy, two);
    Put(none, kFirstCopy, broken);
    const Image old = BuildOldModelAImage(one);
    Image oldFirstBad = old;
    oldFirstBad[kFirstCopy + 3] ^= 0x10;
    // A good first copy wins even when the second differs from it; the second counts only when the
    // first fails. The older layout follows the same order with sources of its own.
    const Case cases[] = {
        {"both good and equal", bothGood, Source::First, 11},
        {"both good, different", differ, Source::First, 11},
        {"copy 1 bad, copy 2 good", firstBad, Source::Second, 22},
        {"copy 1 all zero", firstZero, Source::Second, 22},
        {"older layout", old, Source::OldFirst, 11},
        {"older layout, first sum bad", oldFirstBad, Source::OldSecond, 11},
        {"nothing good", none, Source::None, 99},
        {"all zero", Image{}, Source::None, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with a valid record that is in none of the images, so for Source::None the serial
        // 99 shows that it was left as it was. The CRC must be valid afterwards in each case, also
        // for a record taken from the older layout.
        CEepromRecord record = Record(1, 8, 99);
        EXPECT_EQ(SelectRecord(c.image, record), c.source);
        EXPECT_EQ(record.GetSerial(), c.serial);
        EXPECT_TRUE(record.IsCrcValid());
    }
}

TEST(ModelAEeprom, OlderLayoutKeepsItsFields)
{
    CEepromRecord one = Record(1, 16, 321);
    one.SetFlags(0x40);
    one.UpdateCrc();
    CEepromRecord record;
    ASSERT_EQ(SelectRecord(BuildOldModelAImage(one), record), Source::OldFirst);
    EXPECT_EQ(record.GetType(), 1);
    EXPECT_EQ(record.GetChannelCount(), 16);
    EXPECT_FLOAT_EQ(record.GetAdcToUv(), one.GetAdcToUv());
    EXPECT_FLOAT_EQ(record.GetAdcToKohm(), one.GetAdcToKohm());
    EXPECT_EQ(record.GetFlags(), 0x40);
    // Compares one byte of each slot; they are four bytes apart from offset 14, so slot 2 gives
    // offset 22.
    for (int i = 0; i < CEepromRecord::kSlots; ++i)
        EXPECT_EQ(record.m_bytes[size_t(14 + 4 * i)], one.m_bytes[size_t(14 + 4 * i)]) << i;
    // The scales the older record lacks come from its series.
    EXPECT_FLOAT_EQ(record.GetOtherScale(), 4.4190764f);
}

TEST(ModelAEeprom, DefaultRecords)
{
    struct Case {
        int series, count;
        float uv, kohm;
        int ecgSlot; // -1: none
        int a1, a2;  // 0xXY places of the references
        int last;    // place of the last channel
    };
    // Where there is an ECG slot it is the last channel, count - 1: slot 14 of 15, 16 of 17, 19 of
    // 20. The counts 8, 10, 12 and 16 have none.
    const Case cases[] = {
        {2, 10, 0.14785649f, 0.0084188087f, -1, 0x05, 0x35, 0x24},
        {2, 12, 0.14785649f, 0.0084188087f, -1, 0x05, 0x35, 0x25},
        {2, 15, 0.14399612f, 0.0063432199f, 14, 0x02, 0x52, 0x05},
        {2, 17, 0.14399612f, 0.0063432199f, 16, 0x02, 0x52, 0x05},
        {2, 20, 0.14399612f, 0.0063432199f, 19, 0x02, 0x62, 0x05},
        {1, 8, 0.12183824f, 0.016f, -1, 0x03, 0x33, 0x10},
        {1, 10, 0.12863395f, 0.024f, -1, 0x05, 0x35, 0x24},
        {1, 16, 0.12183824f, 0.016f, -1, 0x05, 0x35, 0x01},
        {1, 20, 0.12183824f, 0.016f, 19, 0x02, 0x62, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.series << "/" << c.count);
        CEepromRecord record;
        ASSERT_TRUE(InitRecord(c.series, c.count, record));
        EXPECT_TRUE(record.IsCrcValid());
        EXPECT_EQ(record.GetType(), c.series);
        EXPECT_EQ(record.GetChannelCount(), c.count);
        EXPECT_FLOAT_EQ(record.GetAdcToUv(), c.uv);
        EXPECT_FLOAT_EQ(record.GetAdcToKohm(), c.kohm);
        for (int i = 0; i < 20; ++i) {
            const std::uint8_t type = record.GetSlot(i).type;
            // The test for an empty slot comes first. With a count of 8, slots 0 to 7 are regular
            // and 8 to 19 empty.
            const std::uint8_t expected = i >= c.count    ? CEepromRecord::kEmpty
                                          : i == c.ecgSlot ? CEepromRecord::kOptional
                                                           : CEepromRecord::kRegular;
            EXPECT_EQ(type, expected) << "slot " << i;
        }
        // Packs a place into one byte with x as the high hex digit, as in the table: 0x62 is x =
        // 6, y = 2.
        const auto place = [&](int i) { return record.GetSlot(i).x * 16 + record.GetSlot(i).y; };
        EXPECT_EQ(place(c.count - 1), c.last);
        EXPECT_EQ(record.GetSlot(20).type, CEepromRecord::kReference);
        EXPECT_EQ(record.GetSlot(21).type, CEepromRecord::kReference);
        EXPECT_EQ(place(20), c.a1);
        EXPECT_EQ(place(21), c.a2);

        const std::optional<QStringList> names = ChannelNames(c.series, c.count);
        ASSERT_TRUE(names);
        const std::vector<CDrvChannel> channels = Channels(record, *names);
        // Channels leaves out the empty slots but keeps the two references: 8 channels give 10
        // entries, although the references stay in slots 20 and 21.
        ASSERT_EQ(channels.size(), size_t(c.count + 2));
        EXPECT_EQ(channels.back().name, QStringLiteral("A2"));
        EXPECT_EQ(channels.back().type, CEepromRecord::kReference);
        if (c.ecgSlot >= 0) {
            EXPECT_EQ(channels[size_t(c.ecgSlot)].name, QStringLiteral("ECG"));
        }
    }
    CEepromRecord untouched = Record(2, 20, 5);
    // 16 is a count of series 1 but not of series 2, and 12 the other way round. A refused call
    // must leave the record as it was, which the serial 5 shows below.
    for (auto [series, count] : {std::pair{2, 16}, {1, 12}, {3, 20}, {2, 0}})
        EXPECT_FALSE(InitRecord(series, count, untouched)) << series << "/" << count;
    EXPECT_EQ(untouched.GetSerial(), 5);
    EXPECT_FALSE(ChannelNames(2, 16));
    EXPECT_EQ(ChannelNames(1, 8)->front(), QStringLiteral("O2"));
}

TEST(ModelAEeprom, TransferReadsAndWritesInChunks)
{
    const Image image = Build(Record(2, 15, 77));
    SimEepromModelA memory(image);
    CModelAEepromTransfer transfer;
    const Hid4Report first = transfer.StartRead();
    EXPECT_EQ(first[0], HID4_READ_EEPROM);
    EXPECT_EQ(first[1], kModelAEepromChunk);
    CModelAEepromTransfer::Step step = RunModelATransfer(transfer, memory, first);
    ASSERT_EQ(step.outcome, CModelAEepromTransfer::Outcome::ReadDone);
    EXPECT_EQ(transfer.Image(), image);

    // Has another series, count and serial than the first image, so bytes left over from the read
    // would show in the last comparison.
    const Image other = Build(Record(1, 10, 88));
    step = RunModelATransfer(transfer, memory, transfer.StartWrite(other));
    EXPECT_EQ(step.outcome, CModelAEepromTransfer::Outcome::Burned);
    EXPECT_EQ(memory.BurnCount(), 1);
    EXPECT_EQ(memory.Memory(), other);
}

TEST(ModelAEeprom, ReportsOutsideTheImageAreDropped)
{
    CModelAEepromTransfer transfer;
    transfer.StartRead();
    struct Case {
        int address, count;
        bool dropped;
        int nextCount; // of the request that follows; 0: none
    };
    // The image has 328 bytes, so the chunk at 296 with 32 bytes ends it exactly. A chunk is
    // judged by the address in the report: 296 is taken although it does not follow the chunk at
    // 0. 0xFFFF + 1 would wrap to 0 in 16 bits and must still be dropped.
    const Case cases[] = {
        {320, 16, true, 0},      // past the end: remaining would be -8
        {0xFFFF, 1, true, 0},    // far past the end
        {300, 59, true, 0},      // the largest count, still past the end
        {0, 32, false, 32},      // the first chunk
        {296, 32, false, 0},     // the last chunk: the read ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.address << "+" << c.count);
        // Starts again only after a case has ended the read, so the cases need not keep to one
        // order.
        if (transfer.GetPhase() != CModelAEepromTransfer::Phase::Reading)
            transfer.StartRead();
        Hid4Report report{};
        report[0] = HID4_EEPROM_DATA;
        report[2] = std::uint8_t(c.address & 0xFF);
        report[3] = std::uint8_t(c.address >> 8);
        // An answer carries its count in byte 4, whereas a request has it in byte 1, as the check
        // on step.send below shows.
        report[4] = std::uint8_t(c.count);
        const CModelAEepromTransfer::Step step = transfer.OnReport(report.data(), report.size());
        EXPECT_EQ(step.dropped, c.dropped);
        // A dropped report and the last chunk both send nothing; only the dropped flag tells them
        // apart.
        EXPECT_EQ(step.send.has_value(), c.nextCount > 0);
        if (step.send) {
            EXPECT_EQ((*step.send)[1], c.nextCount);
        }
    }
    // An acknowledge past the image is dropped as well.
    transfer.StartWrite(Image{});
    Hid4Report ack{};
    ack[0] = HID4_EEPROM_ACK;
    // The address 0x0140 is 320, and with the count of 32 the acknowledged bytes would end at 352,
    // past the 328 of the image.
    ack[2] = 0x40;
    ack[3] = 0x01; // 320
    ack[4] = 32;
    const CModelAEepromTransfer::Step step = transfer.OnReport(ack.data(), ack.size());
    EXPECT_TRUE(step.dropped);
    // A stray acknowledge must not set off the next chunk or the burn.
    EXPECT_FALSE(step.send);
}
