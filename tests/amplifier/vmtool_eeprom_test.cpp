// vmtool eeprom on images written by an independent script, and vmtool dump
// on both kinds of ".rom" files.

#include "AmplifierTestUtil.h"

#include "acquisition/amplifier/CEepromRecord.h"
#include "acquisition/amplifier/CHid4EepromImage.h"
#include "acquisition/amplifier/Hid4RomFile.h"
#include "acquisition/amplifier/ModelAEeprom.h"
#include "platform/CArchive.h"
#include "platform/CFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>

namespace {

using vmtest::ProgramRun;

// Runs the built vmtool as a separate process, so the tests see what a user would: its exit code,
// its output and its error text.
ProgramRun Tool(const QStringList& args)
{
    return vmtest::RunProgram(QStringLiteral(VMTOOL_PATH), args);
}

// The image the script builds; empty when python3 is missing.
QString ScriptImage(const QString& name, bool flipCrcBit)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // An empty path tells the caller to skip its test instead of failing it.
    if (python.isEmpty())
        return {};
    const QString path = vmtest::MakeTempFolder() + QLatin1Char('/') + name;
    QStringList args = {QStringLiteral(IMAGE_SCRIPT), path};
    if (flipCrcBit)
        args << QStringLiteral("--flip-crc-bit");
    QProcess script;
    script.start(python, args);
    // ADD_FAILURE marks the test as failed but does not stop it, so the path is still returned and
    // the caller carries on with whatever the script left there.
    if (!script.waitForFinished(30000) || script.exitCode() != 0)
        ADD_FAILURE() << script.readAllStandardError().toStdString();
    return path;
}

TEST(VmtoolEeprom, ReadsAnImageWrittenByAnIndependentScript)
{
    const QString image = ScriptImage(QStringLiteral("good.bin"), false);
    if (image.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const ProgramRun run = Tool({QStringLiteral("eeprom"), image});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Checking the very start also proves that no error message was printed ahead of the
    // configuration.
    EXPECT_TRUE(run.out.startsWith(QLatin1String("[Main]\nversion\t\t= 2\nmodel\t\t= 3\n")))
        << run.out.toStdString();
    // Each line is searched for separately, tabs included, so their order is not checked. The
    // frequency line keeps a tab after its last value.
    for (const char* line : {"serial\t\t= 4242\n", "nchannel\t\t=4\n", "0\tFp1\t2\t0\t5\t-3\t0\n",
                             "1\tFp2\t4\t0\t-7\t2\t1\n", "2\tCz\t3\t2\t0\t0\t0\n",
                             "3\tA1\t0\t2\t12\t-12\t1\n", "imp_freqs\t\t=65.835\t62.843\t\n"})
        EXPECT_TRUE(run.out.contains(QLatin1String(line))) << line << run.out.toStdString();
}

TEST(VmtoolEeprom, AFlippedCrcBitGivesTheErrorAndThePreset)
{
    const QString image = ScriptImage(QStringLiteral("bad.bin"), true);
    if (image.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const ProgramRun run = Tool({QStringLiteral("eeprom"), image});
    // A damaged image is still a successful run: the tool reports the error in its normal output
    // and goes on with the preset.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QLatin1String("EEPROM ERROR\n[Main]\n"))) << run.out.toStdString();
    // The script's serial number is 4242 in the good image; 0 shows that the preset's value is
    // printed instead of the damaged image's.
    EXPECT_TRUE(run.out.contains(QLatin1String("serial\t\t= 0\n")));
    EXPECT_TRUE(run.out.contains(QLatin1String("nchannel\t\t=25\n")));
    // The last row has index 24, which agrees with the 25 channels above, and nothing may follow
    // it.
    EXPECT_TRUE(run.out.endsWith(QLatin1String("24\tA2\t6\t2\t0\t0\t0\n"))) << run.out.toStdString();
}

// A memory of more channels than an ADC frame holds is read as the driver
// takes it: the channel-count message, the driver's, and the preset.
TEST(VmtoolEeprom, AnImageOfMoreChannelsThanAFrameHoldsGivesTheMessagesAndThePreset)
{
    CHid4Config config = amptest::Preset(50);
    // A recognisable serial number, so that the last check can tell whether anything of the
    // refused image was printed.
    config.serial = 4242;
    // Repeating the first ten channels takes the count past what a frame holds while each entry
    // stays a valid channel.
    for (int c = 0; c < 10; ++c)
        config.channels.push_back(config.channels[size_t(c)]);
    CHid4EepromImage image;
    QString error;
    // Building must succeed, since the refusal under test belongs to the reading side.
    ASSERT_NE(image.Build(config, &error), 0) << error.toStdString();
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/sixty.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.Data()), image.HeaderLength());
    file.close();

    const ProgramRun run = Tool({QStringLiteral("eeprom"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The two messages must come first, in this order, with the configuration directly after them.
    // The text is compared letter for letter, spelling included.
    EXPECT_TRUE(run.out.startsWith(QLatin1String("nchannles = XXX required in section [Main]\n"
                                                 "EEPROM WRONG FORMAT\n[Main]\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QLatin1String("nchannel\t\t=25\n"))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QLatin1String("4242")));
}

TEST(VmtoolEeprom, RefusesWhatIsNoImage)
{
    const QString folder = vmtest::MakeTempFolder();
    QFile big(folder + QStringLiteral("/big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 4097 bytes is one more than 4096.
    big.write(QByteArray(4097, '\0'));
    big.close();
    EXPECT_EQ(Tool({QStringLiteral("eeprom"), big.fileName()}).exitCode, 1);
    EXPECT_EQ(Tool({QStringLiteral("eeprom"), folder + QStringLiteral("/missing.bin")}).exitCode, 1);
    // A missing argument gives 2, apart from the 1 given for a file that cannot be used.
    EXPECT_EQ(Tool({QStringLiteral("eeprom")}).exitCode, 2);
}

// Creates the file and lets the callback write its contents through an archive. The archive is
// declared after the file it writes to, so it is also destroyed before it.
void WriteFile(const QString& path, const std::function<void(CArchive&)>& store)
{
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    store(ar);
    ar.Close();
}

TEST(VmtoolEeprom, DumpPrintsBothKindsOfRomFiles)
{
    const QString folder = vmtest::MakeTempFolder();
    const QString hid = folder + QStringLiteral("/Vm77.rom");
    WriteFile(hid, [](CArchive& ar) {
        CHid4Config config = amptest::Preset(362);
        config.serial = 77;
        SerializeConfig(ar, config);
    });
    ProgramRun run = Tool({QStringLiteral("dump"), hid});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QLatin1String("HID amplifier configuration\n[Main]\n")));
    // Including the start of the next line pins the end of the number, so that 770 would not pass
    // for 77.
    EXPECT_TRUE(run.out.contains(QLatin1String("serial\t\t= 77\nFs")));
    EXPECT_TRUE(run.out.contains(QLatin1String("SeriaA\t\t= 1\n")));
    EXPECT_TRUE(run.out.contains(QLatin1String("18\tRA\t6\t5\t0\t0\t0\n")));

    const QString modelA = folder + QStringLiteral("/Vm12.rom");
    WriteFile(modelA, [](CArchive& ar) {
        CEepromRecord record;
        record.SetType(2);
        record.SetSerial(12);
        record.SetChannelCount(10);
        // Clearing all slots first is what makes slot 21 print as empty further down.
        for (int i = 0; i < CEepromRecord::kSlots; ++i)
            record.SetSlot(i, {});
        record.SetSlot(0, {CEepromRecord::kRegular, 1, 0, 4, -4});
        // The record is stored without a call to UpdateCrc, and dump is still expected to accept
        // it.
        record.Serialize(ar);
    });
    run = Tool({QStringLiteral("dump"), modelA});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QLatin1String("model A record: type 2, serial 12, channels 10\n")));
    EXPECT_TRUE(run.out.contains(QLatin1String("slot 0: type 0, x 1, y 0, uV 4, kOhm -4\n")));
    EXPECT_TRUE(run.out.contains(QLatin1String("slot 21: empty\n")));

    // Another schema, and a record whose CRC no longer matches.
    QFile file(hid);
    // ReadWrite keeps the existing contents, where WriteOnly alone would truncate the file; only
    // the one byte below may change.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Replaces the low byte of the schema number, 1, with 2.
    file.write("\x02", 1);
    file.close();
    run = Tool({QStringLiteral("dump"), hid});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("Wrong file schema number"))) << run.err.toStdString();
    QFile record(modelA);
    ASSERT_TRUE(record.open(QIODevice::ReadWrite));
    // Offset 10 lies four bytes into the record, after the six-byte prefix, at the low byte of the
    // channel count. Its 10 becomes 0x55 while the CRC stays.
    record.seek(10);
    record.write("\x55", 1);
    record.close();
    run = Tool({QStringLiteral("dump"), modelA});
    // Unlike the eeprom command, dump has no preset to fall back on: a bad file gives exit code 1
    // and a message on the error stream.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("incorrect format"))) << run.err.toStdString();
}

// A file the driver refuses to load is refused here too, with its message.
TEST(VmtoolEeprom, DumpRefusesAFileOfMoreChannelsThanAFrameHolds)
{
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/Vm51.rom");
    WriteFile(path, [](CArchive& ar) {
        CHid4Config config = amptest::Preset(50);
        // Storing does not object to the extra channel, so the refusal has to come from dump.
        config.channels.push_back(config.channels.back());
        SerializeConfig(ar, config);
    });
    const ProgramRun run = Tool({QStringLiteral("dump"), path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("nchannles = XXX required in section [Main]"))) << run.err.toStdString();
    // The configuration must not be printed even in part.
    EXPECT_FALSE(run.out.contains(QLatin1String("[Main]"))) << run.out.toStdString();
}

} // namespace

TEST(VmtoolEeprom, ModelAImageWithABadFirstCopyPrintsTheSecond)
{
    // Copy 1 says serial 111 but its CRC is spoilt; copy 2 holds serial 222.
    CEepromRecord first, second;
    ASSERT_TRUE(ModelAEeprom::InitRecord(2, 17, first));
    first.SetSerial(111);
    // The CRC is made right for serial 111 first, so the bit flipped next is the only thing wrong
    // with this copy.
    first.UpdateCrc();
    first.m_bytes[CEepromRecord::kCrcOffset] ^= 0x01;
    second = first;
    second.SetSerial(222);
    // The copied record brings the spoilt CRC along, so it has to be computed again after the
    // serial number changes.
    second.UpdateCrc();
    ModelAEeprom::Image image{};
    std::memcpy(image.data() + ModelAEeprom::kFirstCopy, first.m_bytes.data(), CEepromRecord::kSize);
    std::memcpy(image.data() + ModelAEeprom::kSecondCopy, second.m_bytes.data(), CEepromRecord::kSize);
    const QString path = vmtest::MakeTempFolder() + QStringLiteral("/modela.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
    file.close();

    const ProgramRun run = Tool({QStringLiteral("eeprom"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The tool names the copy it used; serial 222 below confirms that the data came from there
    // too.
    EXPECT_TRUE(run.out.contains(QStringLiteral("record: copy 2\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("serial number: 222\n")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("channels: 17\n")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("ECG\t3\t0\t5\t0\t0\n")));

    // Nothing good at all: the message and the default model A2 record.
    image.fill(0);
    // Truncating replaces the earlier image under the same path with one in which neither copy is
    // acceptable.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
    file.close();
    const ProgramRun broken = Tool({QStringLiteral("eeprom"), path});
    EXPECT_TRUE(broken.out.startsWith(QStringLiteral("EEPROM ERROR\nrecord: none\ntype: 2\n"))) << broken.out.toStdString();
    // The default has 20 channels, which tells it apart from the 17 of the earlier image.
    EXPECT_TRUE(broken.out.contains(QStringLiteral("channels: 20\n")));
}
