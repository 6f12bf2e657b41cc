/*
 * Writes text to the application's clipboard and reads it back, covering Cyrillic with line breaks
 * and tabs, an empty string, and the choice between replacing the contents and adding to them.
 */
#include "core/ui/Clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

TEST(ClipboardTest, TextRoundTripWithCyrillic)
{
    const QString text = QStringLiteral("Пациент: Иванов И.И.\r\nFp1-F3\t12.5 мкВ");
    ASSERT_TRUE(CopyTextToClipboard(text));
    EXPECT_EQ(GetClipboardText(), text);

    ASSERT_TRUE(CopyTextToClipboard(QString()));
    EXPECT_EQ(GetClipboardText(), QString());
}

TEST(ClipboardTest, EmptyFirstDecidesWhetherOtherFormatsStay)
{
    // The clipboard takes ownership of the data, so nothing deletes it here.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b>x</b>"));
    QGuiApplication::clipboard()->setMimeData(data);

    // Passing false leaves the HTML beside the new text; the default used below removes it.
    ASSERT_TRUE(CopyTextToClipboard(QStringLiteral("kept"), false));
    EXPECT_EQ(GetClipboardText(), QStringLiteral("kept"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasHtml());

    ASSERT_TRUE(CopyTextToClipboard(QStringLiteral("alone")));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
}
