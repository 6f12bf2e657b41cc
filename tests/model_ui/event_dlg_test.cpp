// The event dialog offscreen: stimulus events stay as they are, a state
// event takes its shown text as label, and the dialog keeps its place.

#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "model/ui/CEventDlg.h"
#include "tests/model_ui/ModelDialogsTestSupport.h"

#include <QLineEdit>
#include <QPushButton>

using namespace modeldlgtest;

namespace {

QLineEdit* Text(CEventDlg& dialog)
{
    return dialog.Control<QLineEdit>(CEventDlg::IDC_TEXT);
}

QLineEdit* Comment(CEventDlg& dialog)
{
    return dialog.Control<QLineEdit>(CEventDlg::IDC_COMMENT);
}

// The place the dialogs leave behind is put back after each test.
class EventDlgTest : public ::testing::Test
{
protected:
    // Closing a dialog writes its place to this section, even on Cancel. Without the delete, the
    // place left by one test would move the dialogs of the next.
    void TearDown() override { CRegistryKey(QString()).DeleteTree(CEventDlg::kPlacementSection); }
};

} // namespace

TEST_F(EventDlgTest, AStimulusEventCannotBeChanged)
{
    for (const int group : {int(CVmEvent::kPhotic), int(CVmEvent::kSound)}) {
        CEventDlg dialog;
        dialog.m_event.m_nStateGroup = group;
        dialog.m_event.m_nStateValue = 1;
        dialog.m_event.m_strLabel = QStringLiteral("stored");
        dialog.m_event.m_strComment = QStringLiteral("Photic 10.5Hz");
        ASSERT_TRUE(ShowActive(dialog));
        EXPECT_FALSE(Text(dialog)->isEnabled()) << group;
        EXPECT_FALSE(Comment(dialog)->isEnabled()) << group;
        // The edit shows the event's own wording from GetText, which need not be the stored label.
        EXPECT_EQ(Text(dialog)->text(), dialog.m_event.GetText());
        // setText works on a disabled edit, where typing would not. The text now differs from the
        // event, so OK would store it if it copied the edit without looking at the kind of event.
        Text(dialog)->setText(QStringLiteral("changed anyway"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_event.m_strLabel, QStringLiteral("stored")) << group;
        EXPECT_EQ(dialog.m_event.m_strComment, QStringLiteral("Photic 10.5Hz")) << group;
    }
}

TEST_F(EventDlgTest, OkStoresTheTextsAndAStateEventsShownText)
{
    CEventDlg dialog;
    dialog.m_event.m_nStateGroup = CVmEvent::kEyes;
    dialog.m_event.m_nStateValue = 0;
    ASSERT_TRUE(ShowActive(dialog));
    // The label is still empty; the text comes from the state, where group kEyes with value 0
    // reads "EC". OK then writes that text into the label.
    EXPECT_EQ(Text(dialog)->text(), QStringLiteral("EC"));
    EXPECT_TRUE(Text(dialog)->isEnabled());
    QTest::keyClicks(Comment(dialog), QStringLiteral("after the lights"));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.m_event.m_strLabel, QStringLiteral("EC"));
    EXPECT_EQ(dialog.m_event.m_strComment, QStringLiteral("after the lights"));

    // No state is set on this event, so its text is the plain label and can be edited.
    CEventDlg label;
    label.m_event.m_strLabel = QStringLiteral("Artefact");
    ASSERT_TRUE(ShowActive(label));
    QTest::keyClicks(Text(label), QStringLiteral(" (movement)"));
    // A line edit does not use Escape, so the key goes on to the dialog and closes it as Cancel
    // does.
    QTest::keyClick(Text(label), Qt::Key_Escape);
    EXPECT_EQ(label.result(), QDialog::Rejected);
    EXPECT_EQ(label.m_event.m_strLabel, QStringLiteral("Artefact")) << "Cancel";
}

TEST_F(EventDlgTest, ThePlaceIsKeptInDlgEvent)
{
    // Outlives the first dialog, which must be closed and destroyed before the second one opens.
    QPoint left;
    {
        CEventDlg dialog;
        ASSERT_TRUE(ShowActive(dialog));
        // An odd offset from the opening place, so the second dialog cannot land there by its
        // default placement.
        dialog.move(dialog.pos() + QPoint(37, 21));
        // geometry() leaves out the window frame while pos() and move() include it; the stored
        // place is compared without the frame.
        left = dialog.geometry().topLeft();
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    }
    // The fallback of -1000 would show up as a mismatch if nothing had been stored.
    EXPECT_EQ(GetProfileInt(CEventDlg::kPlacementSection, QStringLiteral("left"), -1000), left.x());
    CEventDlg again;
    ASSERT_TRUE(ShowActive(again));
    EXPECT_EQ(again.geometry().topLeft(), left);
}
