// Reading and writing the amplifier's memory against a simulated memory that
// answers with the amplifier's reports.

#include "AmplifierTestUtil.h"

#include "acquisition/amplifier/AmpStrings.h"
#include "acquisition/amplifier/CHid4EepromTransfer.h"
#include "core/log/CLogFile.h"
#include "simulators/SimEepromHid4.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

namespace {

using Outcome = CHid4EepromTransfer::Outcome;

// Builds the bytes a simulated memory starts with. The first 16 count up from deviceAreaByte, as
// Build does not write them, and the array ends after the CRC. QByteArray makes its own copy, so
// it may outlive the local image.
QByteArray ImageOf(const CHid4Config& config, int deviceAreaByte = 0x5A)
{
    CHid4EepromImage image;
    for (int i = 0; i < 16; ++i)
        image.Data()[i] = std::uint8_t(deviceAreaByte + i);
    const int length = image.Build(config);
    return QByteArray(reinterpret_cast<const char*>(image.Data()), length);
}

void SetWord(QByteArray& bytes, int offset, int value)
{
    bytes[offset] = char(value & 0xFF);
    bytes[offset + 1] = char((value >> 8) & 0xFF);
}

TEST(AmpEepromTransfer, ReadsInChunksUpToTheLengthOfTheImage)
{
    CHid4Config config = amptest::Preset(50);
    config.serial = 321;
    const QByteArray image = ImageOf(config);
    SimEepromHid4 memory(image);
    CHid4EepromTransfer transfer;
    const auto step = RunEepromTransfer(transfer, memory, transfer.StartRead());
    EXPECT_EQ(step.outcome, Outcome::ReadDone);
    EXPECT_EQ(step.messageId, 0u);
    EXPECT_EQ(transfer.Config(), config);
    EXPECT_EQ(transfer.Length(), image.size());
    EXPECT_EQ(transfer.GetPhase(), CHid4EepromTransfer::Phase::Idle);

    // 0, 60, 120, ... each asking for 60 bytes, the last for what is left.
    const auto& commands = memory.Commands();
    // Rounds up, so a short last chunk counts as a whole command: 130 bytes would give 60, 60 and
    // 10.
    ASSERT_EQ(int(commands.size()), (int(image.size()) + 59) / 60);
    for (int i = 0; i < int(commands.size()); ++i) {
        EXPECT_EQ(commands[size_t(i)].kind, HID4_READ_EEPROM);
        EXPECT_EQ(commands[size_t(i)].address, 60 * i);
        EXPECT_EQ(commands[size_t(i)].count, std::min(60, int(image.size()) - 60 * i));
    }
}

TEST(AmpEepromTransfer, WritesOnAcknowledgeThenBurnsAndReadsBack)
{
    SimEepromHid4 memory(ImageOf(amptest::Preset(25), 0x30));
    CLogFile log;
    ASSERT_TRUE(log.Open(vmtest::MakeTempFolder() + QStringLiteral("/Drv_Hid_4.log")));
    log.SetEnabled(true);
    CHid4EepromTransfer transfer(&log);
    // The read comes first because it brings in the device area, which the write then sends along
    // with the new image.
    RunEepromTransfer(transfer, memory, transfer.StartRead());

    CHid4Config config = amptest::Preset(35);
    config.serial = 99;
    config.channels[7].name = QStringLiteral("Ref");
    const std::optional<Hid4Report> begin = transfer.StartWrite(config);
    ASSERT_TRUE(begin);
    EXPECT_EQ((*begin)[0], HID4_BEGIN_WRITE);
    const int length = transfer.Length();
    const auto step = RunEepromTransfer(transfer, memory, *begin);
    EXPECT_EQ(step.outcome, Outcome::Burned);
    EXPECT_EQ(memory.BurnCount(), 1);

    // Command 8, then one chunk per acknowledge from address 0, then the burn.
    const auto& commands = memory.Commands();
    // The memory keeps its commands from the start, so those of the first read must be skipped.
    // The length of an image does not depend on the serial or the device area, so a new image of
    // the same preset gives the right count.
    const size_t reads = size_t((ImageOf(amptest::Preset(25)).size() + 59) / 60);
    ASSERT_EQ(commands.size(), reads + 1 + size_t((length + 59) / 60) + 1);
    EXPECT_EQ(commands[reads].kind, HID4_BEGIN_WRITE);
    for (int i = 0; i < (length + 59) / 60; ++i) {
        const auto& chunk = commands[reads + 1 + size_t(i)];
        EXPECT_EQ(chunk.kind, HID4_WRITE_EEPROM);
        EXPECT_EQ(chunk.address, 60 * i);
        EXPECT_EQ(chunk.count, std::min(60, length - 60 * i));
    }
    EXPECT_EQ(commands.back().kind, HID4_BURN_EEPROM);
    QFile written(log.GetFilePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QString lines;
    // Expects one line for each chunk with its address: 0, 60, 120 and so on. Comparing the whole
    // file also shows that the read before the write logged nothing.
    for (int next = 0; next < length; next += 60)
        lines += FormatString("write eeprom %d\r\n", next);
    EXPECT_EQ(QString::fromLatin1(written.readAll()), lines + QStringLiteral("BURN EEPROM sent\r\n"));
    // The device area is written back as it was read.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(memory.Memory()[size_t(i)], 0x30 + i);

    // A new transfer has no configuration left over from the write, so what it holds must come
    // from the memory.
    CHid4EepromTransfer again;
    EXPECT_EQ(RunEepromTransfer(again, memory, again.StartRead()).messageId, 0u);
    EXPECT_EQ(again.Config(), config);
}

TEST(AmpEepromTransfer, BadMemoryGivesTheMessageAndThe25ChannelPreset)
{
    const QByteArray good = ImageOf(amptest::Preset(20));
    const int length = int(good.size());
    struct Case {
        const char* what;
        QByteArray contents;
        // Changes an answer report on its way to the transfer: byte 1 is the count, bytes 2 and 3
        // are the address, low byte first. Null leaves the answers as they are.
        std::function<void(Hid4Report&)> filter;
        UINT message;
    };
    QByteArray badCopy = good;
    badCopy[18] = char(badCopy[18] ^ 0x10);
    QByteArray badCrc = good;
    badCrc[length - 2] = char(badCrc[length - 2] ^ 0x01);
    QByteArray tooLong = good;
    // The copy is made to agree with the false L, here and in tooShort, so that the limits on L
    // are tested and not the comparison with the copy.
    SetWord(tooLong, 16, 5000);
    SetWord(tooLong, 18, 5000 ^ 0x07D8);
    QByteArray tooShort = good;
    SetWord(tooShort, 16, 10);
    SetWord(tooShort, 18, 10 ^ 0x07D8);
    // One more byte inside L, with a CRC that covers it.
    CHid4EepromImage padded;
    std::memcpy(padded.Data(), good.constData(), size_t(length));
    // Only the low bytes of L and its copy are changed, which is right as long as adding one does
    // not carry into the high byte. The CRC is computed after this because it covers them.
    padded.Data()[16] = std::uint8_t(length + 1);
    padded.Data()[18] = std::uint8_t((length + 1) ^ 0xD8);
    // Puts a zero where the old CRC began. It becomes the surplus byte, and the new CRC follows at
    // length - 1 and length.
    padded.Data()[length - 2] = 0;
    const std::uint16_t crc = amptest::ReferenceCrc(padded.Data() + 16, size_t(length + 1 - 18), 0x2007);
    padded.Data()[length - 1] = std::uint8_t(crc & 0xFF);
    padded.Data()[length] = std::uint8_t(crc >> 8);
    const QByteArray trailing(reinterpret_cast<const char*>(padded.Data()), length + 1);

    const Case cases[] = {
        {"L disagrees with its copy", badCopy, nullptr, IDS_EEPROM_ERROR},
        {"one CRC bit", badCrc, nullptr, IDS_EEPROM_ERROR},
        {"L past the memory", tooLong, nullptr, IDS_EEPROM_ERROR},
        {"L shorter than any image", tooShort, nullptr, IDS_EEPROM_ERROR},
        {"an erased memory", QByteArray(), nullptr, IDS_EEPROM_ERROR},
        {"a byte left before L - 2", trailing, nullptr, IDS_EEPROM_WRONG_FORMAT},
        {"a chunk of 61 bytes", good, [](Hid4Report& r) { r[1] = 61; }, IDS_EEPROM_ERROR},
        {"a chunk that ends past 4096", good,
         [](Hid4Report& r) {
             // With the 60 bytes of a chunk, 4050 ends at 4110, past the 4096. In the last case
             // the address is 0xFFFF, where a sum kept in 16 bits would wrap to 59 and seem to
             // fit.
             r[2] = std::uint8_t(4050 & 0xFF);
             r[3] = std::uint8_t(4050 >> 8);
         },
         IDS_EEPROM_ERROR},
        {"a chunk at the end of the address range", good,
         [](Hid4Report& r) { r[2] = r[3] = 0xFF; }, IDS_EEPROM_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimEepromHid4 memory(c.contents);
        memory.SetAnswerFilter(c.filter);
        CHid4EepromTransfer transfer;
        const auto step = RunEepromTransfer(transfer, memory, transfer.StartRead());
        // A failed read still ends in ReadDone. The message id tells it from a good one, and the
        // configuration is then the 25-channel preset, not a partly read one.
        EXPECT_EQ(step.outcome, Outcome::ReadDone);
        EXPECT_EQ(step.messageId, c.message);
        EXPECT_EQ(transfer.Config(), amptest::Preset(25));
        // Holds for the L of 5000 as well: a false length must not lead to a request beyond the
        // memory.
        for (const auto& command : memory.Commands())
            EXPECT_LE(command.address + command.count, 4096);
    }
}

TEST(AmpEepromTransfer, ReportsOutOfTurnChangeNothing)
{
    SimEepromHid4 memory(ImageOf(amptest::Preset(20)));
    CHid4EepromTransfer transfer;
    const Hid4Report data = MakeHid4Report(HID4_EEPROM_DATA, 60, 0);
    const Hid4Report ack = MakeHid4Report(HID4_EEPROM_ACK, 60, 0);
    const Hid4Report adc = MakeHid4Report(HID4_ADC_FIRST, 1, 0);
    for (const Hid4Report* report : {&data, &ack, &adc}) {
        const auto step = transfer.OnReport(report->data(), report->size());
        EXPECT_FALSE(step.send);
        EXPECT_EQ(step.outcome, Outcome::None);
    }
    EXPECT_EQ(transfer.GetPhase(), CHid4EepromTransfer::Phase::Idle);

    // An acknowledge while reading, and one of bytes past the image while
    // writing, are ignored: no chunk, no burn.
    transfer.StartRead();
    EXPECT_FALSE(transfer.OnReport(ack.data(), ack.size()).send);
    ASSERT_TRUE(transfer.StartWrite(amptest::Preset(20)));
    // Length() is the first address after the image, so this acknowledge fits the phase but not
    // the bytes being written.
    const Hid4Report beyond = MakeHid4Report(HID4_EEPROM_ACK, 60, transfer.Length());
    const auto step = transfer.OnReport(beyond.data(), beyond.size());
    EXPECT_FALSE(step.send);
    EXPECT_EQ(transfer.GetPhase(), CHid4EepromTransfer::Phase::Writing);
    const Hid4Report shortReport = MakeHid4Report(HID4_EEPROM_ACK, 0, 0);
    // Three bytes end before the high byte of the address, so the report must be ignored although
    // its kind is the one awaited.
    EXPECT_FALSE(transfer.OnReport(shortReport.data(), 3).send);
}

TEST(AmpEepromTransfer, AConfigurationThatDoesNotFitIsNotWritten)
{
    CHid4EepromTransfer transfer;
    CHid4Config config = amptest::Preset(20);
    // The name length is stored in one byte, and 256 is the first value that does not fit.
    config.channels[5].name = QString(256, QLatin1Char('x'));
    QString error;
    EXPECT_FALSE(transfer.StartWrite(config, &error));
    EXPECT_EQ(error, QStringLiteral("The name of channel 5 is longer than 255 bytes."));
    // A refused write must not leave the transfer waiting for an acknowledge that will not come.
    EXPECT_EQ(transfer.GetPhase(), CHid4EepromTransfer::Phase::Idle);
}

} // namespace
