// The amplifier configuration as text: the exact export, the import with
// its messages, and an import that is taken whole or not at all.

#include "AmplifierTestUtil.h"

#include "acquisition/amplifier/Hid4ConfigText.h"
#include "core/strings/StringTable.h"

#include <gtest/gtest.h>

namespace {

// Turns a small amplifier configuration into text and reads text back into a configuration. The
// three-channel configuration built here is the base: its export is spelled out in full, edited to
// provoke the import errors, and used as the target that a refused import must leave as it was. A
// round trip over the presets and a hand-typed text cover the accepted input. ImportEepromText
// returns an empty string on success and otherwise the message, in the current interface language.
CHid4Config ThreeChannels()
{
    // Fields not set here keep the defaults of CHid4Config, and the expected export shows them, so
    // changing a default changes that text.
    CHid4Config config;
    const char* names[] = {"Fp1", "Fp2", "Cz"};
    for (int c = 0; c < 3; ++c) {
        CDrvChannel channel;
        channel.name = QString::fromLatin1(names[c]);
        channel.x = std::uint8_t(2 + c);
        channel.y = std::uint8_t(c);
        // The columns get different values so that swapped ones would show: channel 2 has X 4, Y
        // 2, trims -2 and 20, and flag 2 & 1 = 0.
        channel.gainTrim = std::int8_t(-c);
        channel.auxTrim = std::int8_t(c * 10);
        channel.flag = std::uint8_t(c & 1);
        config.channels.push_back(channel);
    }
    config.serial = 7;
    config.flags = 2;
    return config;
}

TEST(AmpConfigText, ExportWritesTheExactFormat)
{
    // Scale factors and the rate have six decimals, the test frequencies three, each followed by a
    // tab; flags = 2 appears as SeriaA = 1.
    EXPECT_EQ(ExportEepromText(ThreeChannels(), 5),
              QStringLiteral("[Main]\r\nversion\t\t= 1\r\nmodel\t\t= 0\r\nserial\t\t= 7\r\n"
                             "Fs\t\t= 199.501251\r\nadc_to_uv\t= 0.024802\r\n"
                             "adc_to_kohm\t= 0.001378\r\ncal_amp\t\t= 18263.066406\r\n"
                             "cross_talk\t= 0.000075\r\nSeriaA\t\t= 1\r\nn_imp_freq\t= 2\r\n"
                             "imp_freqs\t\t=65.835\t62.843\t\r\nnchannel\t\t=3\r\n"
                             "\r\n[Channels]\r\n#N\tName\tX\tY\tuV\tkOhm\tImpFreq\r\n"
                             "0\tFp1\t2\t0\t0\t0\t0\r\n1\tFp2\t3\t1\t-1\t10\t1\r\n"
                             "2\tCz\t4\t2\t-2\t20\t0\r\n"));
    for (int state : {0, 1})
        EXPECT_EQ(ExportEepromText(ThreeChannels(), state), QStringLiteral("#device is not ready!"));
    for (int state : {2, 3, 4, 6, 8, 10})
        EXPECT_TRUE(ExportEepromText(ThreeChannels(), state).startsWith(QLatin1String("[Main]")));
}

TEST(AmpConfigText, ExportedTextImportsBack)
{
    for (int id : amptest::PresetIds()) {
        SCOPED_TRACE(id);
        CHid4Config config = amptest::Preset(id);
        config.serial = 515;
        config.channels[2].gainTrim = -17;
        config.channels[2].auxTrim = 42;
        const QString text = ExportEepromText(config, 5);
        CHid4Config read;
        read.flags = 1; // the other flag bits are not in the text and stay
        EXPECT_EQ(ImportEepromText(text, read), QString());
        EXPECT_EQ(read.channels, config.channels);
        EXPECT_EQ(read.serial, 515);
        EXPECT_EQ(read.IsModelA(), config.IsModelA());
        EXPECT_EQ(read.flags & 1, 1);
        // The numbers keep the six decimals of the text.
        EXPECT_EQ(ExportEepromText(read, 5), text);
        // The text drops what lies beyond the sixth decimal, so the value may come back slightly
        // changed; 1e-6 covers the rounding.
        EXPECT_NEAR(read.adc_to_uv, config.adc_to_uv, 1e-6);
    }
}

TEST(AmpConfigText, ImportErrorsGiveTheirMessagesAndChangeNothing)
{
    const QString good = ExportEepromText(ThreeChannels(), 5);
    // Line indexes count the lines of [Channels]: 0 is the "#N" comment.
    const QString line1 = QStringLiteral("0\tFp1\t2\t0\t0\t0\t0");
    struct Case {
        QString from, to;
        const char* english;
        const char* russian; // null: the same text in both tables
    };
    // Each case replaces one piece of the good text. With three channels the valid numbers are 0
    // to 2, so 3 and -1 are refused. The number fields accept no stray characters: 1y, +1, a blank
    // and 1e each fail, and the message names the field. The name of 256 letters is one byte over
    // the limit.
    const Case cases[] = {
        {"nchannel\t\t=3", "", "nchannles = XXX required in section [Main]", nullptr},
        {"nchannel\t\t=3", "nchannel\t\t=0", "nchannles = XXX required in section [Main]", nullptr},
        {"nchannel\t\t=3", "nchannel\t\t=129", "nchannles = XXX required in section [Main]",
         nullptr},
        // More than an ADC frame holds.
        {"nchannel\t\t=3", "nchannel\t\t=51", "nchannles = XXX required in section [Main]",
         nullptr},
        {"n_imp_freq\t= 2", "n_imp_freq\t= 3", "The imp_freqs line must hold 3 frequencies.",
         "строка imp_freqs должна содержать частоты 3 шт."},
        {"n_imp_freq\t= 2", "n_imp_freq\t= 5",
         "n_imp_freq = 5: at most 4 test frequencies are possible",
         "n_imp_freq = 5: допускается не более 4 частот"},
        {"n_imp_freq\t= 2", "n_imp_freq\t= -5",
         "n_imp_freq = -5: at most 4 test frequencies are possible",
         "n_imp_freq = -5: допускается не более 4 частот"},
        {line1, "0\tFp1\t2\t0\t0\t0", "line(1) The line must hold 7 fields separated by tabs",
         "line(1) строка должна содержать 7 параметров разделенных табом"},
        {line1, "a\tFp1\t2\t0\t0\t0\t0", "line(1) The first field must be the channel number",
         "line(1) Первый параметр должен быть номером канала"},
        {line1, "3\tFp1\t2\t0\t0\t0\t0", "Channel number out of range (3 channels)",
         "Номер канала (3) фиговый"},
        {line1, "-1\tFp1\t2\t0\t0\t0\t0", "Channel number out of range (3 channels)",
         "Номер канала (3) фиговый"},
        {line1, "0\tFp1\tx\t0\t0\t0\t0", "channel(0), 3 par X", nullptr},
        {line1, "0\tFp1\t2\t1y\t0\t0\t0", "(0) 4 par Y", nullptr},
        {line1, "0\tFp1\t2\t0\t+1\t0\t0", "channel(0) 5 par Adc_To_uV", nullptr},
        {line1, "0\tFp1\t2\t0\t0\t \t0", "(0) 6 par Adc_To_kOHM", nullptr},
        {line1, "0\tFp1\t2\t0\t0\t0\t1e", "(0) 7 par ImpFreqIndex", nullptr},
        {QStringLiteral("1\tFp2\t3\t1\t-1\t10\t1\r\n"), "", "Channel 1 not defined", nullptr},
        // Only the first error counts.
        {line1, "0\tFp1\t2\t0\t0\t0\t0\t7\r\n1\tA",
         "line(1) The line must hold 7 fields separated by tabs",
         "line(1) строка должна содержать 7 параметров разделенных табом"},
        {"Fp2", QString(256, QLatin1Char('n')), "The name of channel 1 is longer than 255 bytes.",
         "Имя канала 1 длиннее 255 байт."},
    };
    for (const Case& c : cases) {
        QString text = good;
        // A search text that is not found would leave the import valid, and the case would test
        // nothing.
        ASSERT_TRUE(text.contains(c.from)) << c.from.toStdString();
        text.replace(c.from, c.to);
        // A value before the error must not take effect either.
        text.replace(QLatin1String("cross_talk\t= 0.000075"), QLatin1String("cross_talk\t= 0.5"));
        SCOPED_TRACE(text.toStdString());
        for (UILanguage language : {UILanguage::English, UILanguage::Russian}) {
            SetUILanguage(language == UILanguage::Russian ? LANG_RUSSIAN : LANG_ENGLISH,
                          SUBLANG_DEFAULT);
            CHid4Config config = ThreeChannels();
            const CHid4Config before = config;
            const char* expected =
                language == UILanguage::Russian && c.russian ? c.russian : c.english;
            EXPECT_EQ(ImportEepromText(text, config), QString::fromUtf8(expected));
            // The cross_talk line was changed to a valid 0.5 and comes before the lines with the
            // errors, so an import that stored values as it read them would differ here.
            EXPECT_EQ(config, before);
        }
        SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    }
}

TEST(AmpConfigText, ImportReadsWhatAUserTypes)
{
    // Sections in any order, blank and comment lines, hexadecimal numbers,
    // channels in any order, values held within their fields.
    const QString text = QStringLiteral(
        "[Channels]\n# comment\n\n1\tT3\t0x3\t2\t-200\t200\t300\n0\tO1 left\t2\t4\t1.9\t-0\t1\n"
        "[Main]\nserial = 70000\nFs = 500\nadc_to_uv = 1e-2\ncal_amp = garbage\n"
        "cross_talk = 0.001\nSeriaA = 3\nn_imp_freq = 1\nimp_freqs = 70.5\nnchannel = 2\n");
    // The target starts with version 1, serial 7 and three channels, so what is read below must
    // have replaced old values.
    CHid4Config config = ThreeChannels();
    ASSERT_EQ(ImportEepromText(text, config), QString());
    EXPECT_EQ(config.version, 0); // missing keys read as 0, as the runtime's conversion does
    // 70000 does not fit in 16 bits and is held at the largest value; cutting off the high bits
    // would have given 4464.
    EXPECT_EQ(config.serial, 65535);
    EXPECT_FLOAT_EQ(config.deviceRate, 500.0f);
    EXPECT_FLOAT_EQ(config.adc_to_uv, 0.01f);
    EXPECT_FLOAT_EQ(config.cal_amp, 0.0f);
    EXPECT_FLOAT_EQ(config.cross_talk, 0.001f);
    EXPECT_TRUE(config.IsModelA());
    EXPECT_EQ(config.n_imp_freq, 1);
    EXPECT_FLOAT_EQ(config.imp_freqs[0], 70.5f);
    ASSERT_EQ(config.channels.size(), 2u);
    // The text lists channel 1 first, but the leading number decides the index. Tabs separate the
    // fields, so the blank in the name is kept.
    EXPECT_EQ(config.channels[0].name, QStringLiteral("O1 left"));
    // 1.9 loses its fraction and is not rounded up to 2.
    EXPECT_EQ(config.channels[0].gainTrim, 1);
    EXPECT_EQ(config.channels[0].flag, 1);
    EXPECT_EQ(config.channels[0].gain, 0.0); // a new descriptor: no calibrated gain
    EXPECT_EQ(config.channels[1].x, 3);
    // Out-of-range values stop at the ends of their types: -200 at -128 and 200 at 127 for the
    // signed trims, and 300 at 255 for the unsigned flag, where wrapping would give 44.
    EXPECT_EQ(config.channels[1].gainTrim, -128);
    EXPECT_EQ(config.channels[1].auxTrim, 127);
    EXPECT_EQ(config.channels[1].flag, 255);
}

} // namespace
