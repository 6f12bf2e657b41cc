// The montage editor offscreen, driven as a user drives it: traces drawn on
// the head with the mouse, rows dragged in the list on both tabs, several
// traces edited at once, pseudo-electrodes added, composed and renamed, the
// list's keys and wheel, and the answers the montage library receives.

#include "core/messages/CScriptedPrompts.h"
#include "core/strings/StringTable.h"
#include "model/MontageStringIds.h"
#include "model/ui/CMontageDialogs.h"
#include "model/ui/CMontageDlg.h"
#include "model/ui/CMontageList.h"
#include "model/ui/CMontageNameDlg.h"
#include "model/ui/CScriptedDialogs.h"
#include "model/ui/CTracePropDlg.h"
#include "tests/model_ui/ModelDialogsTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>

using namespace modeldlgtest;

namespace {

// The order matters: At() turns a name into its index here to find the point on the head, and the
// make-test button is expected to produce traces in this same order.
const QStringList kElectrodes{"Fp1", "A2", "Cz", "O1", "O2"};

// Builds a trace on the heap for AddTrace; the tests never delete it themselves. The default
// sensitivity of -1 stands for the view's setting.
CVmTrace* NewTrace(const QString& first, const QString& second = {}, double sensitivity = -1)
{
    auto* trace = new CVmTrace;
    trace->m_strFirst = first;
    trace->m_strSecond = second;
    trace->m_dSensitivity = sensitivity;
    return trace;
}

// The same for a pseudo-electrode: handed to AddPseudoEl and not deleted by the tests.
PseudoEl* NewPseudo(const QString& name, const QStringList& members = {})
{
    auto* pseudo = new PseudoEl;
    pseudo->m_strName = name;
    pseudo->m_electrodes = members;
    return pseudo;
}

// The editor over a montage, shown and active. The test's services give no
// electrode a place: they lie in rows below the head.
struct Editor {
    // Must stay above dialog. Members are built in order and destroyed in reverse, so these
    // services are installed before the dialog exists and are withdrawn after it is gone.
    TestServices services;
    CMontageDlg dialog;

    Editor()
    {
        dialog.SetElectrodeNames(kElectrodes);
    }
    bool Show() { return ShowActive(dialog); }

    CMontage& Montage() { return dialog.GetMontage(); }
    // Both tabs show their rows in this one list, so the same pointer serves after ShowTab.
    CMontageList* List() const { return dialog.findChild<CMontageList*>(); }
    QWidget* Picture() const { return dialog.Control<QWidget>(CMontageDlg::IDC_PICTURE); }
    // Goes through the tab bar, so the dialog reacts as it does to a click on a tab.
    void ShowTab(int tab) { dialog.Control<QTabBar>(CMontageDlg::IDC_TABS)->setCurrentIndex(tab); }
    // The point is in the picture's own coordinates, ready for mouse events sent to Picture(). The
    // name must be in kElectrodes; any other would ask for the point of index -1.
    QPoint At(const QString& electrode) const
    {
        const CPoint point =
            dialog.GetEditor().GetElectrodePoint(int(kElectrodes.indexOf(electrode)));
        return QPoint(point.x, point.y);
    }
    void Click(int id) { QTest::mouseClick(dialog.Control<QPushButton>(id), Qt::LeftButton); }
    // In the viewport's coordinates, so mouse events using it go to viewport(), not to the list.
    // It depends on the scroll position and has to be asked for again after scrolling.
    QPoint RowPoint(int row) const
    {
        return List()->visualRect(List()->model()->index(row, 0)).center();
    }
    // Reads the montage rather than the list's rows, so a check on it shows that an edit reached
    // the data.
    QStringList TraceFirsts()
    {
        QStringList names;
        for (qsizetype i = 0; i < Montage().m_traces.GetSize(); ++i)
            names << Montage().m_traces[i]->m_strFirst;
        return names;
    }
    QStringList PseudoNames()
    {
        QStringList names;
        for (qsizetype i = 0; i < Montage().m_pseudoEls.GetSize(); ++i)
            names << Montage().m_pseudoEls[i]->m_strName;
        return names;
    }
};

} // namespace

TEST(MontageDlg, ADragOnTheHeadMakesATraceFromTheReleaseToThePress)
{
    Editor editor;
    ASSERT_TRUE(editor.Show());
    QWidget* picture = editor.Picture();

    // Released where it began: nothing.
    QTest::mousePress(picture, Qt::LeftButton, {}, editor.At("Fp1"));
    // The small shift stays on the same node, so press and release name one electrode.
    QTest::mouseMove(picture, editor.At("Fp1") + QPoint(2, 1));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, editor.At("Fp1") + QPoint(2, 1));
    EXPECT_EQ(editor.Montage().m_traces.GetSize(), 0);
    // The arrow in progress is dropped as well, not just kept out of the montage.
    EXPECT_EQ(editor.dialog.GetEditor().GetNewTrace(), nullptr);

    // Pressed on Fp1, the arrow follows the mouse to A2.
    QTest::mousePress(picture, Qt::LeftButton, {}, editor.At("Fp1"));
    QTest::mouseMove(picture, editor.At("A2") + QPoint(3, 2));
    // While the button is held the trace exists in the editor alone; it joins the montage at the
    // release. The node under the mouse is its first electrode, the pressed one its second.
    ASSERT_NE(editor.dialog.GetEditor().GetNewTrace(), nullptr);
    EXPECT_EQ(editor.dialog.GetEditor().GetNewTrace()->m_strFirst, "A2");
    QTest::mouseRelease(picture, Qt::LeftButton, {}, editor.At("A2") + QPoint(3, 2));
    ASSERT_EQ(editor.Montage().m_traces.GetSize(), 1);
    EXPECT_EQ(editor.Montage().m_traces[0]->m_strFirst, "A2");
    EXPECT_EQ(editor.Montage().m_traces[0]->m_strSecond, "Fp1");
    EXPECT_EQ(editor.List()->SelectedRows(), std::vector<int>{0});

    // A press off every node but near the arrow picks its trace.
    editor.List()->clearSelection();
    const QPoint mid = (editor.At("Fp1") + editor.At("A2")) / 2;
    // The arrow need not pass exactly through the midpoint, so clicks are tried one pixel apart
    // from r above it to r below, until one selects row 0.
    const int r = editor.dialog.GetEditor().GetNodeRadius();
    bool picked = false;
    for (int dy = -r; dy <= r && !picked; ++dy) {
        QTest::mouseClick(picture, Qt::LeftButton, {}, mid + QPoint(0, dy));
        picked = editor.List()->SelectedRows() == std::vector<int>{0};
    }
    EXPECT_TRUE(picked);
    // The clicks that missed must not have started a trace of their own.
    EXPECT_EQ(editor.Montage().m_traces.GetSize(), 1);
}

TEST(MontageDlg, DraggedRowsMoveAsOneBlockOnBothTabs)
{
    for (const int tab : {MontageEditorModel::kTracesTab, MontageEditorModel::kPseudoTab}) {
        SCOPED_TRACE(tab);
        Editor editor;
        // Each row is named after its starting index, so the order after the drop shows directly
        // which rows moved.
        for (int i = 0; i < 5; ++i) {
            if (tab == MontageEditorModel::kTracesTab)
                editor.Montage().AddTrace(NewTrace(QString::number(i)));
            else
                editor.Montage().AddPseudoEl(NewPseudo(QString::number(i)));
        }
        ASSERT_TRUE(editor.Show());
        editor.ShowTab(tab);
        CMontageList* list = editor.List();
        QWidget* viewport = list->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, editor.RowPoint(1));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, editor.RowPoint(3));
        ASSERT_EQ(list->SelectedRows(), (std::vector<int>{1, 3}));

        // Held on a chosen row and pulled below the last: the marker at the end.
        const QPoint below = editor.RowPoint(4) + QPoint(0, list->rowHeight(4));
        // A plain press on a row already chosen must keep the whole selection. If it chose row 1
        // alone, as a plain click does, row 3 would stay behind.
        QTest::mousePress(viewport, Qt::LeftButton, {}, editor.RowPoint(1));
        QTest::mouseMove(viewport, editor.RowPoint(2));
        QTest::mouseMove(viewport, below);
        EXPECT_TRUE(list->IsDragging());
        // The drop index counts the gaps between rows: with five rows, 0 is above the first and 5
        // below the last.
        EXPECT_EQ(list->GetDropIndex(), 5);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);

        // Taking out 1 and 3 leaves 0, 2, 4. Gap 5 had two moved rows above it, so the block goes
        // in at 5 - 2 = 3 and fills rows 3 and 4, which stay selected.
        const QStringList expected{"0", "2", "4", "1", "3"};
        EXPECT_EQ(tab == MontageEditorModel::kTracesTab ? editor.TraceFirsts()
                                                        : editor.PseudoNames(),
                  expected);
        EXPECT_EQ(list->SelectedRows(), (std::vector<int>{3, 4}));
        EXPECT_FALSE(list->IsDragging());
    }
}

TEST(MontageDlg, ADragHeldAboveTheListScrollsItUpRowByRow)
{
    Editor editor;
    for (int i = 0; i < 60; ++i)
        editor.Montage().AddTrace(NewTrace(QString::number(i)));
    ASSERT_TRUE(editor.Show());
    CMontageList* list = editor.List();
    QScrollBar* bar = list->verticalScrollBar();
    // Starting halfway leaves room to scroll up; 60 rows are enough to make the list scroll at
    // all.
    bar->setValue(bar->maximum() / 2);
    const int top = bar->value();
    // A row in the middle of the visible part, so the press does not land near an edge.
    const int row = list->rowAt(list->viewport()->height() / 2);
    QWidget* viewport = list->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, editor.RowPoint(row));
    QTest::mousePress(viewport, Qt::LeftButton, {}, editor.RowPoint(row));
    QTest::mouseMove(viewport, editor.RowPoint(row) + QPoint(0, 10));
    // The viewport's y is its offset inside the list, for example below a header. Going up by that
    // much and 5 more gives a point just above the list itself: with an offset of 20, y is -25.
    QTest::mouseMove(viewport, QPoint(20, -list->viewport()->y() - 5));
    ASSERT_TRUE(list->IsDragging());
    EXPECT_EQ(list->GetDropIndex(), -1) << "no drop outside the rows";
    EXPECT_TRUE(list->IsScrollTimerActive());
    // The scrolling runs on a timer, so the test has to let events run and wait for the first
    // step.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() < top; }, 2000));
    // Whatever number of steps has run by now, the distance must be a whole number of rows.
    EXPECT_EQ((top - bar->value()) % list->rowHeight(0), 0);

    // Back inside: the scrolling stops; released outside the rows: nothing moves.
    QTest::mouseMove(viewport, editor.RowPoint(row));
    // The timer may end a little after the mouse is back inside, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->IsScrollTimerActive(); }, 2000));
    QTest::mouseMove(viewport, QPoint(20, -list->viewport()->y() - 5));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, -list->viewport()->y() - 5));
    EXPECT_FALSE(list->IsDragging());
    EXPECT_EQ(editor.TraceFirsts().first(), "0");
    // Row numbers still match their names, so the release outside left the order alone.
    EXPECT_EQ(editor.TraceFirsts()[row], QString::number(row));
}

TEST(MontageDlg, SeveralTracesEditedTogetherKeepWhatIsLeftMixed)
{
    CScriptedDialogs dialogs(FailTest);
    Editor editor;
    editor.Montage().AddTrace(NewTrace("Fp1", "A2", 7));
    editor.Montage().AddTrace(NewTrace("Cz", "A2", 7));
    editor.Montage().AddTrace(NewTrace("O1", "A2", 10));
    ASSERT_TRUE(editor.Show());
    // With three rows chosen, the properties dialog edits them together.
    editor.List()->SelectRange(0, 2);

    // Reads the montage anew at each call, so the same lambda serves before and after the second
    // edit.
    const auto sensitivities = [&editor] {
        std::vector<double> values;
        for (qsizetype i = 0; i < editor.Montage().m_traces.GetSize(); ++i)
            values.push_back(editor.Montage().m_traces[i]->m_dSensitivity);
        return values;
    };
    // Left empty: each keeps its own.
    dialogs.Expect(CTracePropDlg::IDD, [](QDialog& d) {
        // The script is tied to this dialog's IDD, which is what makes the cast valid.
        auto& dialog = static_cast<CTracePropDlg&>(d);
        // 7, 7 and 10 differ, so the field is empty; the second electrode is A2 in each trace and
        // is shown.
        EXPECT_EQ(dialog.Control<QLineEdit>(CTracePropDlg::IDC_SENSITIVITY)->text(), "");
        EXPECT_EQ(dialog.Control<QComboBox>(CTracePropDlg::IDC_SECOND)->currentText(), "A2");
        dialog.OkButton()->click();
    });
    // The script must be in place first: the click opens the dialog, the script presses OK inside
    // it, and the values can be checked as soon as the click returns.
    editor.Click(CMontageDlg::IDC_PROPERTIES);
    EXPECT_EQ(sensitivities(), (std::vector<double>{7, 7, 10}));

    // 5 typed: all become 5.
    dialogs.Expect(CTracePropDlg::IDD, [](QDialog& d) {
        auto& dialog = static_cast<CTracePropDlg&>(d);
        TypeAndLeave(dialog.Control<QLineEdit>(CTracePropDlg::IDC_SENSITIVITY), "5");
        dialog.OkButton()->click();
    });
    editor.List()->setFocus();
    // Enter does the same as the properties button here, provided the list has the focus.
    QTest::keyClick(editor.List(), Qt::Key_Return);
    EXPECT_EQ(sensitivities(), (std::vector<double>{5, 5, 5}));
    EXPECT_TRUE(dialogs.AllRun());
    EXPECT_TRUE(editor.dialog.isVisible()); // Enter on chosen rows is the list's
}

TEST(MontageDlg, PseudoElectrodesAreAddedComposedAndRenamed)
{
    CScriptedDialogs dialogs(FailTest);
    CScriptedPrompts prompts(FailTest);
    Editor editor;
    editor.Montage().AddPseudoEl(NewPseudo("Pseudo"));
    editor.Montage().AddPseudoEl(NewPseudo("Pseudo 2"));
    ASSERT_TRUE(editor.Show());
    editor.ShowTab(MontageEditorModel::kPseudoTab);

    // Add: the first free name, its label open for editing.
    editor.Click(CMontageDlg::IDC_ADD);
    // "Pseudo" and "Pseudo 2" are taken, so the count goes on to "Pseudo 3".
    ASSERT_EQ(editor.PseudoNames(), (QStringList{"Pseudo", "Pseudo 2", "Pseudo 3"}));
    auto* label = editor.List()->findChild<QLineEdit*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Pseudo 3");

    // A taken name is refused and told after the edit; the old one stays.
    prompts.ExpectMessageBox(LoadStr(IDS_PSEUDO_EXISTS), IDOK);
    // Selects the old text so that typing replaces it instead of adding to it.
    QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(label, "Pseudo 2");
    EXPECT_EQ(label->text(), "Pseudo 2");
    QTest::keyClick(label, Qt::Key_Return);
    // The message comes from a posted event after the label has closed, and one event may post
    // another, hence several rounds. The limit of 5 makes a missing message fail the test rather
    // than hang it.
    for (int i = 0; i < 5 && !prompts.AllAnswered(); ++i)
        QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(editor.PseudoNames().last(), "Pseudo 3");

    // F2 opens the label again; Escape leaves it, not the dialog.
    editor.List()->SelectOnly(2);
    editor.List()->setFocus();
    QTest::keyClick(editor.List(), Qt::Key_F2);
    // Taken from the focus, which also shows that F2 moved the keyboard into the label.
    label = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(label, nullptr);
    QTest::keyClicks(label, "X");
    // If the label passed Escape on, the dialog would take it as Cancel and close.
    QTest::keyClick(label, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(editor.dialog.isVisible());
    EXPECT_EQ(editor.PseudoNames().last(), "Pseudo 3");

    // Members typed with a comma: the comma is no member.
    dialogs.Expect(CMontageNameDlg::IDD, [](QDialog& d) {
        // The common base class is enough here, as it offers both Control and OkButton.
        auto& dialog = static_cast<CModelDialog&>(d);
        EXPECT_EQ(d.windowTitle(), FormatWithName(IDS_PSEUDO_CAPTION, "Pseudo 3"));
        TypeAndLeave(dialog.Control<QLineEdit>(CMontageNameDlg::IDC_TEXT), "Fp1, Fp2");
        dialog.OkButton()->click();
    });
    editor.List()->SelectOnly(2);
    editor.Click(CMontageDlg::IDC_PROPERTIES);
    EXPECT_TRUE(dialogs.AllRun());
    // The text is split at the comma and the blank after it is dropped. Fp2 is not among the
    // editor's electrodes and is still taken as a member.
    EXPECT_EQ(editor.Montage().m_pseudoEls[2]->m_electrodes, (QStringList{"Fp1", "Fp2"}));

    // A click on an electrode of the head adds it to the chosen one, a
    // second click takes it out.
    QTest::mouseClick(editor.Picture(), Qt::LeftButton, {}, editor.At("O1"));
    // A new member goes to the end; taking Fp1 out below leaves the others in their order.
    EXPECT_EQ(editor.Montage().m_pseudoEls[2]->m_electrodes, (QStringList{"Fp1", "Fp2", "O1"}));
    QTest::mouseClick(editor.Picture(), Qt::LeftButton, {}, editor.At("Fp1"));
    EXPECT_EQ(editor.Montage().m_pseudoEls[2]->m_electrodes, (QStringList{"Fp2", "O1"}));

    // Delete with the list's key.
    editor.List()->setFocus();
    // No prompt is scripted for this, so a question before deleting would fail the test.
    QTest::keyClick(editor.List(), Qt::Key_Delete);
    EXPECT_EQ(editor.PseudoNames(), (QStringList{"Pseudo", "Pseudo 2"}));
}

// A label edit ends in a rename of the row edited, whatever happens to the
// rows before the events that follow are handled.
TEST(MontageDlg, ARenameStaysWithTheRowEdited)
{
    Editor editor;
    for (const char* first : {"Fp1", "Cz", "O1"})
        editor.Montage().AddTrace(NewTrace(QString::fromLatin1(first)));
    ASSERT_TRUE(editor.Show());
    QAbstractItemModel* rows = editor.List()->model();
    // Commits a new name through the model, as closing a label does, but without handling the
    // posted events yet.
    ASSERT_TRUE(rows->setData(rows->index(1, 0), QStringLiteral("Vertex"), Qt::EditRole));
    editor.List()->SelectOnly(0);
    editor.List()->setFocus();
    // Row 0 goes while the rename may still be waiting, so Cz moves from row 1 to row 0. A rename
    // that remembered only the number 1 would now name O1 "Vertex".
    QTest::keyClick(editor.List(), Qt::Key_Delete);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(editor.TraceFirsts(), (QStringList{"Cz", "O1"}));
    EXPECT_EQ(editor.Montage().m_traces[0]->m_strName, QStringLiteral("Vertex"));
    EXPECT_TRUE(editor.Montage().m_traces[1]->m_strName.isEmpty());
}

TEST(MontageDlg, TheWheelScrollsFiftyPixelsAndMakeTestNeedsServiceMode)
{
    Editor editor;
    for (int i = 0; i < 60; ++i)
        editor.Montage().AddTrace(NewTrace(QString::number(i)));
    ASSERT_TRUE(editor.Show());
    EXPECT_FALSE(editor.dialog.Control<QPushButton>(CMontageDlg::IDC_MAKE_TEST)->isVisible());

    QScrollBar* bar = editor.List()->verticalScrollBar();
    // Leaves enough travel that one step is not cut short at the end of the range.
    ASSERT_GT(bar->maximum(), 100);
    // The angle of -120 is one notch of a common wheel, turned towards the user; the pixel
    // distance is left empty.
    QWheelEvent towardsUser(QPointF(10, 10), editor.List()->mapToGlobal(QPointF(10, 10)), {},
                            QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                            false);
    // A scroll area gets its wheel events through the viewport. The bar starts at 0, so its value
    // afterwards is the step itself.
    QApplication::sendEvent(editor.List()->viewport(), &towardsUser);
    EXPECT_EQ(bar->value(), CMontageList::kWheelStep);

    // Its services are installed over those of the first editor. Being declared later, this editor
    // is destroyed first and puts the first one's services back.
    Editor master;
    // Set after the dialog is built but before it is shown, so the button's visibility must not be
    // settled in the constructor.
    master.services.masterMode = true;
    master.Montage().AddTrace(NewTrace("X"));
    master.Montage().AddPseudoEl(NewPseudo("Pseudo"));
    ASSERT_TRUE(master.Show());
    master.Click(CMontageDlg::IDC_MAKE_TEST);
    // Make test replaces the montage's content: the trace X is gone, each electrode has one trace
    // in the given order, and the pseudo-electrodes are removed.
    EXPECT_EQ(master.TraceFirsts(), kElectrodes);
    EXPECT_TRUE(master.PseudoNames().isEmpty());
}

TEST(MontageDlg, TheLibraryReceivesTheMontageOnOkAndSaveVariantOnly)
{
    struct Case {
        const char* button;
        int id;
        int answer;
        bool kept;
    };
    for (const Case& c : {Case{"OK", CModelDialog::IDC_OK, IDOK, true},
                          Case{"Save variant", CMontageDlg::IDC_SAVE_VARIANT,
                               MontageDialogs::kSaveVariant, true},
                          Case{"Cancel", CModelDialog::IDC_CANCEL, IDCANCEL, false}}) {
        SCOPED_TRACE(c.button);
        // No Editor is used here, because EditMontage builds the dialog itself; the services have
        // to be installed before that call.
        TestServices services;
        CScriptedDialogs dialogs(FailTest);
        CMontage montage;
        montage.m_strName = QStringLiteral("Bipolar");
        montage.AddTrace(NewTrace("Fp1", "A2"));
        // Capturing c by reference is fine because the script runs inside EditMontage, within the
        // same turn of the loop.
        dialogs.Expect(CMontageDlg::IDD, [&c](QDialog& d) {
            auto& dialog = static_cast<CMontageDlg&>(d);
            EXPECT_EQ(dialog.windowTitle(), "Bipolar");
            // Changes the dialog's montage, not the caller's. The caller's one gets the second
            // trace when the dialog closes with OK or save variant.
            dialog.GetMontage().AddTrace(NewTrace("Cz", "O1"));
            QTest::mouseClick(dialog.Control<QPushButton>(c.id), Qt::LeftButton);
        });
        EXPECT_EQ(CMontageDialogs().EditMontage(montage, kElectrodes), c.answer);
        // One trace was there before: 1 + 1 = 2 when the edit is kept, still 1 after Cancel.
        EXPECT_EQ(montage.m_traces.GetSize(), c.kept ? 2 : 1);
        EXPECT_TRUE(dialogs.AllRun());
    }
}
