/*
 * Checks the Windows-1251 conversion both ways: sample text against its exact bytes, single bytes
 * decoded and encoded again, and characters that the code page lacks.
 */
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

TEST(Cp1251, CyrillicAndPunctuationRoundTrip)
{
    const QString text = QStringLiteral("Ёлка ёж ЖЯ №5 «a» — € ‰ Ђђ ї");
    const QByteArray bytes = cp1251::fromUnicode(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(QString::fromUtf8(bytes.toHex(' ')),
              QStringLiteral("a8 eb ea e0 20 b8 e6 20 c6 df 20 b9 35 20 ab 61 bb 20 97 20 88 20 89 20 80 90 20 bf"));
    EXPECT_EQ(cp1251::toUnicode(bytes), text);
}

TEST(Cp1251, EveryDefinedByteRoundTrips)
{
    // 0x98, which Windows-1251 leaves unassigned, is in the range too: it must still decode to one
    // character that encodes back to the same byte.
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString one = cp1251::toUnicode(&byte, 1);
        ASSERT_EQ(one.size(), 1);
        EXPECT_EQ(cp1251::fromUnicode(one), QByteArray(1, byte)) << b;
    }
}

TEST(Cp1251, WhatTheCodePageCannotHoldBecomesAQuestionMark)
{
    EXPECT_EQ(cp1251::fromUnicode(QStringLiteral("é中")), QByteArray("??"));
    // A character outside the basic plane is one character, one "?".
    EXPECT_EQ(cp1251::fromUnicode(QString::fromUcs4(U"a\U0001F600b")), QByteArray("a?b"));
    EXPECT_EQ(cp1251::fromUnicode(QString()), QByteArray());
}
