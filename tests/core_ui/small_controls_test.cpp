// The hint beside the cursor, the picture button and the link label.

#include "core/ui/CHintWnd.h"
#include "core/ui/CHyperlink.h"
#include "core/ui/CPictureButton.h"
#include "core/ui/OpenUrl.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

QImage Grab(QWidget& w)
{
    // One fixed format lets two grabs be compared pixel by pixel with ==.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A picture with a white (transparent) corner and a dark cross.
CMaskedBitmap Cross()
{
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The arms run from 2 to 7, so the top left pixel, which gives the transparent colour, stays
    // white.
    for (int i = 2; i < 8; ++i) {
        image.setPixel(i, 5, qRgb(20, 20, 20));
        image.setPixel(5, i, qRgb(20, 20, 20));
    }
    return CMaskedBitmap(image, kTopLeftPixel);
}

} // namespace

TEST(HintWnd, SizedFromTheFontAndPlacedInsideTheMainWindow)
{
    QWidget main;
    main.setGeometry(100, 100, 600, 400);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    CHintWnd hint;
    // A cursor that stands still, so that the hint is not hidden during the checks.
    hint.SetCursorSource([] { return QPoint(5, 5); });

    const QRect frame = main.frameGeometry();
    const QPoint inside = frame.center();
    ASSERT_TRUE(hint.ShowAt(&main, QStringLiteral("a\nbb"), inside.x(), inside.y(),
                            CHintWnd::kRightAtX | CHintWnd::kBottomAtY));
    EXPECT_TRUE(hint.isVisible());
    EXPECT_FALSE(hint.isActiveWindow());
    EXPECT_EQ(hint.GetLines(), (QStringList{"a", "bb"}));
    const QFontMetrics metrics(hint.font());
    const QSize expected(std::max(metrics.horizontalAdvance(QStringLiteral("a")),
                                  metrics.horizontalAdvance(QStringLiteral("bb")))
                             + 2 * 4,
                         2 * metrics.height() + 2 * 3);
    EXPECT_EQ(hint.size(), expected) << "two lines high, the longer wide, with the margins";
    // QRect::bottomRight() is the last pixel inside, hence the added one in each direction.
    EXPECT_EQ(hint.geometry().bottomRight() + QPoint(1, 1), inside) << "its bottom-right corner at the point";

    // Near the window's top-left corner it is held inside the window.
    hint.ShowAt(&main, QStringLiteral("a\nbb"), frame.left() + 2, frame.top() + 2,
                CHintWnd::kRightAtX | CHintWnd::kBottomAtY);
    // With its bottom right corner two pixels into the frame, the hint would lie almost wholly
    // outside, so it is pushed back to the frame's corner.
    EXPECT_EQ(hint.geometry().topLeft(), frame.topLeft());
    // Centred, and the other corners.
    const QRect bounds(0, 0, 1000, 1000);
    // Without flags the point is the centre: 50 - 10 / 2 = 45 and 50 - 20 / 2 = 40.
    EXPECT_EQ(CHintWnd::Place(QSize(10, 20), QPoint(50, 50), 0, bounds), QRect(45, 40, 10, 20));
    EXPECT_EQ(CHintWnd::Place(QSize(10, 20), QPoint(50, 50), CHintWnd::kLeftAtX | CHintWnd::kTopAtY, bounds),
              QRect(50, 50, 10, 20));
    // At 995 the hint would reach to 1005 and at 990 down to 1010, so it moves back to 1000 - 10
    // and 1000 - 20.
    EXPECT_EQ(CHintWnd::Place(QSize(10, 20), QPoint(995, 990), CHintWnd::kLeftAtX | CHintWnd::kTopAtY, bounds),
              QRect(990, 980, 10, 20)) << "moved back from the right and bottom edges";
}

TEST(HintWnd, GoesWhenTheCursorMovesOrClicks)
{
    QWidget main;
    main.resize(400, 300);
    main.show();
    CHintWnd hint;
    QPoint cursor(50, 50);
    // Captured by reference, so changing the variable below is what moves the cursor for the hint.
    hint.SetCursorSource([&cursor] { return cursor; });
    const QPoint at = main.frameGeometry().center();

    hint.ShowAt(&main, QStringLiteral("stays"), at.x(), at.y(), 0);
    // Longer than one check interval, so that the cursor has been compared at least once before
    // the hint is expected to be still there.
    QTest::qWait(CHintWnd::kCursorCheckMs + 150);
    EXPECT_TRUE(hint.isVisible()) << "the cursor did not move";
    cursor += QPoint(1, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hint.isVisible(); }, 2000)) << "one pixel is a move";

    hint.ShowAt(&main, QStringLiteral("clicked"), at.x(), at.y(), 0);
    // A click hides the hint at once, without waiting for the next cursor check.
    QTest::mouseClick(&hint, Qt::LeftButton);
    EXPECT_FALSE(hint.isVisible());
}

TEST(PictureButton, PressedByTheProgramOrByTheMouseButATextButtonOnlyByTheProgram)
{
    QWidget window;
    // Declared before the button that is given its address, so that it outlives the button.
    const CMaskedBitmap cross = Cross();
    CPictureButton picture;
    picture.Create(QString(), QRect(0, 0, 24, 24), &window, 271);
    picture.SetPicture(&cross);
    CPictureButton text;
    text.Create(QStringLiteral("Rec"), QRect(30, 0, 60, 24), &window, 272);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Create makes the id the object name, by which the window can find the button.
    EXPECT_EQ(window.findChild<CPictureButton*>(QStringLiteral("271")), &picture);

    const QImage pictureUp = Grab(picture);
    picture.SetPressed(true);
    const QImage pictureForced = Grab(picture);
    EXPECT_NE(pictureForced, pictureUp) << "pressed with the mouse elsewhere";
    picture.SetPressed(false);
    QTest::mousePress(&picture, Qt::LeftButton);
    EXPECT_EQ(Grab(picture), pictureForced) << "a click looks the same";
    QTest::mouseRelease(&picture, Qt::LeftButton);
    EXPECT_EQ(Grab(picture), pictureUp);

    const QImage textUp = Grab(text);
    QTest::mousePress(&text, Qt::LeftButton);
    // Shows that the press did arrive; without this, the unchanged picture below would prove
    // nothing.
    EXPECT_TRUE(text.isDown());
    EXPECT_EQ(Grab(text), textUp) << "a text button does not look pressed while clicked";
    QTest::mouseRelease(&text, Qt::LeftButton);
    text.SetPressed(true);
    EXPECT_NE(Grab(text), textUp);

    text.SetPressed(false);
    picture.SetPicture(nullptr);
    picture.setText(QStringLiteral("Rec"));
    // Same text and same size as the other button, so that the two grabs can be equal.
    picture.resize(text.size());
    EXPECT_EQ(Grab(picture), textUp) << "without a picture it is a text button";
}

TEST(Hyperlink, BlueThenPurpleOpenedByClickOrSpaceAndGivenBack)
{
    QDialog dialog;
    auto* label = new QLabel(QStringLiteral("example.org"), &dialog);
    // The dialog item number is looked up as the object name, so 3236 finds this label.
    label->setObjectName(QStringLiteral("3236"));
    label->resize(label->sizeHint());
    // Taken before the link changes the label, to compare with after the link is gone.
    const QPalette plain = label->palette();
    QList<QUrl> opened;
    {
        // The inner scope ends the link while the label lives on; its destruction is what restores
        // the label.
        CHyperlink link;
        // Records the address instead of opening it, so no browser starts.
        link.SetOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        ASSERT_TRUE(link.ConvertDlgItemToHyperlink(&dialog, 3236, QStringLiteral("https://example.org/")));
        EXPECT_FALSE(link.ConvertDlgItemToHyperlink(&dialog, 9999, QString())) << "no such label";
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), CHyperlink::kLinkColour);
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);

        QEvent enter(QEvent::Enter);
        // Enter and Leave are sent directly, so the underline does not depend on where the real
        // cursor is.
        QApplication::sendEvent(label, &enter);
        EXPECT_TRUE(label->font().underline());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        EXPECT_FALSE(label->font().underline());

        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
        EXPECT_TRUE(link.IsVisited());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), CHyperlink::kVisitedColour);

        label->setFocus();
        QTest::keyClick(label, Qt::Key_Space);
        EXPECT_EQ(opened.size(), 2) << "Space opens it too";
    }
    EXPECT_EQ(label->palette(), plain) << "the label is given back as it was";
    QTest::mouseClick(label, Qt::LeftButton);
    // The count stays at 2: once the link is destroyed, a click on the label opens nothing.
    EXPECT_EQ(opened.size(), 2);
}

// A link, a folder or a clip goes to the desktop's opener as its encoded
// address.
TEST(OpenUrl, HandsTheEncodedAddressToTheDesktopsOpener)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("opener"));
    const QString said = folder + QStringLiteral("/said");
    QFile opener(folder + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script stands in for xdg-open and writes its first argument to a temporary file, then
    // renames it. The file waited for thus appears only when it is complete.
    opener.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" " + QFile::encodeName(said) + "\n");
    opener.close();
    // Without the execute permission the script could not be started.
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    // The folder goes first so that this xdg-open is found before an installed one. The old PATH
    // stays behind it, since the script needs mv.
    const vmtest::ScopedEnv path("PATH", QFile::encodeName(folder) + ':' + qgetenv("PATH"));
    ASSERT_TRUE(OpenUrl(QUrl::fromLocalFile(QStringLiteral("/records/May 5/a.tarvik_eeg"))));
    // The opener runs as its own process, so the result may come after OpenUrl has returned.
    ASSERT_TRUE(vmtest::PumpEventsUntil([&] { return QFile::exists(said); }));
    QFile read(said);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    // The space in the folder name must arrive as %20.
    EXPECT_EQ(read.readAll(), QByteArray("file:///records/May%205/a.tarvik_eeg"));
}
