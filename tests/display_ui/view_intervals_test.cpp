// Named intervals in the EEG view: the first free automatic name, the
// delete question, creating, deleting and renaming as undo steps with no
// dangling selected or renamed interval after them, the list's rows and
// its focus rule, and the double click in the pane.

#include "core/messages/CCmdUI.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/strings/StringTable.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "display/ui/IntervalListModel.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

using namespace displaytest;
using namespace storagetest;

namespace {

// Each test drives a CVmView directly through its commands, row selections and events over a
// document of 20 s without signal. One pixel is 10 ms, so an interval from 2 s to 3 s covers
// pixels 200 to 300. Checks read either the document's own list through Names() or the refreshed
// list model through Rows().
class ViewIntervalsTest : public ::testing::Test, public PaneFixture
{
protected:
    // 5000 frames at 250 Hz give the 20 s. The chunk goes in before the view is built, and the
    // view has its size before its first update and layout.
    void SetUp() override
    {
        // 20 s at 100 px/s.
        AddChunk(5000, 2, 250, [](int, std::int64_t) { return 0.0; });
        view = std::make_unique<CVmView>(&doc);
        view->resize(800, 400);
        view->OnInitialUpdate();
        view->RecalcLayout();
    }
    // COleDateTimeSpan counts in days, hence the division by the 86400 seconds of a day.
    static COleDateTime At(double seconds) { return kStart + COleDateTimeSpan(seconds / 86400.0); }
    // Puts the interval straight into the document's list instead of running the create command,
    // so the view has to be told through OnUpdate afterwards.
    ARange* AddInterval(const char* name, double from, double to)
    {
        auto* interval = new ARange(QString::fromUtf8(name));
        interval->AddRange(At(from), At(to));
        doc.m_Intervals.Add(interval);
        view->OnUpdate(nullptr, 6, nullptr);
        return interval;
    }
    // Names in the order the document stores them, which sorting the list does not touch.
    QStringList Names() const
    {
        QStringList names;
        for (qsizetype i = 0; i < doc.m_Intervals.GetSize(); ++i)
            names << doc.m_Intervals[i]->m_strName;
        return names;
    }
    // Refreshes the list before reading it. The refresh is also what emits a pending
    // editRequested, so tests call Rows() for that effect alone, or to fill the rows before
    // selecting by row number.
    QStringList Rows()
    {
        view->UpdateIntervalList();
        IntervalListModel* model = view->GetIntervalListModel();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r)
            rows << QStringLiteral("%1 %2 %3")
                        .arg(model->index(r, 0).data().toString(), model->index(r, 1).data().toString(),
                             model->index(r, 2).data().toString());
        return rows;
    }
    // A command whose handler leaves the enabled state unset counts as disabled.
    bool Enabled(UINT id)
    {
        CCmdUI ui(id);
        view->OnUpdateCommand(id, ui);
        return ui.Enabled().value_or(false);
    }

    FakeApp app;
    montagetest::ScopedMontageLibrary library;
    CScriptedPrompts prompts{vmtest::FailTest};
    // Declared last so that it is destroyed first: the view holds a pointer to doc, which lives in
    // the base class and outlasts every member here.
    std::unique_ptr<CVmView> view;
};

} // namespace

TEST_F(ViewIntervalsTest, CreateTakesTheFirstFreeNameAndIsUndone)
{
    AddInterval("Interval 1", 1, 2);
    AddInterval("Interval 3", 3, 4);
    EXPECT_FALSE(Enabled(ID_INTERVAL_CREATE)) << "no selection";
    // Pixels 500 and 700 are 5 s and 7 s, the begin and end expected of the new interval below.
    view->StartSelection(500, true);
    view->ExtendSelection(700);
    ASSERT_TRUE(Enabled(ID_INTERVAL_CREATE));
    // The gap between 1 and 3 is filled; counting the intervals and adding one would give
    // "Interval 3" a second time.
    EXPECT_EQ(view->NewIntervalName(), QStringLiteral("Interval 2"));
    view->OnCommand(ID_INTERVAL_CREATE);
    EXPECT_EQ(Names(), (QStringList{"Interval 1", "Interval 3", "Interval 2"}));
    EXPECT_EQ(doc.m_Intervals[2]->GetBegin(), At(5));
    EXPECT_EQ(doc.m_Intervals[2]->GetEnd(), At(7));
    EXPECT_EQ(services.listWindows[size_t(ListWindow::Intervals)], 1) << "the list window shows";
    // The list opens the new name for editing; sorted by start.
    int edited = -1;
    // Connected before Rows(), because the refresh inside it sends the request.
    QObject::connect(view->GetIntervalListModel(), &IntervalListModel::editRequested, [&](int row) { edited = row; });
    EXPECT_EQ(Rows(), (QStringList{"Interval 1 10:00:01 00:01", "Interval 3 10:00:03 00:01",
                                   "Interval 2 10:00:05 00:02"}));
    EXPECT_EQ(edited, 2);

    doc.OnEditUndo();
    EXPECT_EQ(Names(), (QStringList{"Interval 1", "Interval 3"}));
    doc.OnEditRedo();
    EXPECT_EQ(Names(), (QStringList{"Interval 1", "Interval 3", "Interval 2"}));
}

TEST_F(ViewIntervalsTest, DeleteAsksWithEachNameAndEachIsAnUndoStep)
{
    AddInterval("A", 1, 2);
    AddInterval("B", 3, 4);
    AddInterval("C", 5, 6);
    Rows();
    view->OnIntervalRowsSelected({0, 1}, true);
    ASSERT_EQ(view->GetSelectedIntervals().size(), 2u);
    // 100 px for each interval; the gap from 200 to 300 between them is not selected.
    EXPECT_EQ(view->GetSelectionRanges().GetLength(), 200) << "both intervals' times selected";
    EXPECT_TRUE(Enabled(ID_INTERVAL_DELETE));
    EXPECT_FALSE(Enabled(ID_INTERVAL_RENAME)) << "two selected";
    EXPECT_FALSE(Enabled(ID_INTERVAL_CREATE)) << "intervals selected";

    const QString question = QStringLiteral("Selected interval \n\tA\n\tB\n will be deleted. Are you sure?");
    prompts.ExpectMessageBox(question, IDNO);
    view->OnCommand(ID_INTERVAL_DELETE);
    EXPECT_EQ(Names(), (QStringList{"A", "B", "C"}));
    const auto& shown = prompts.History().back();
    EXPECT_EQ(shown.text, question);
    // With MB_DEFBUTTON2 the default button is No, so a bare Enter deletes nothing.
    EXPECT_EQ(shown.type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));

    const size_t points = doc.GetUndoList().size();
    prompts.ExpectMessageBox(QStringLiteral("will be deleted"), IDYES);
    view->OnCommand(ID_INTERVAL_DELETE);
    EXPECT_EQ(Names(), (QStringList{"C"}));
    // Two entries in the undo list for each of the two deleted intervals, yet one OnEditUndo below
    // brings back a whole interval.
    EXPECT_EQ(doc.GetUndoList().size(), points + 4);
    EXPECT_TRUE(view->GetSelectedIntervals().empty());
    EXPECT_FALSE(view->HasSelection());
    // Undo runs backwards: B, deleted last, returns first and takes its old place before C.
    doc.OnEditUndo();
    EXPECT_EQ(Names(), (QStringList{"B", "C"}));
    doc.OnEditUndo();
    EXPECT_EQ(Names(), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST_F(ViewIntervalsTest, OnlyTheUsersOwnChoiceInTheListSelects)
{
    AddInterval("A", 2, 3);
    Rows();
    // The second argument says whether the user made the choice. With false, neither the time
    // selection nor the selected intervals may change.
    view->OnIntervalRowsSelected({0}, false);
    EXPECT_FALSE(view->HasSelection());
    EXPECT_TRUE(view->GetSelectedIntervals().empty());
    view->OnIntervalRowsSelected({0}, true);
    ASSERT_EQ(view->GetSelectionRanges().GetSize(), 1);
    EXPECT_EQ(view->GetSelectionRanges().GetAt(0).m_nBegin, 200);
    EXPECT_EQ(view->GetSelectionRanges().GetAt(0).m_nEnd, 300);
    // A new drag makes the interval no longer the selected one.
    view->StartSelection(700, true);
    EXPECT_TRUE(view->GetSelectedIntervals().empty());
}

TEST_F(ViewIntervalsTest, RenameIsAnUndoStepAndNothingDanglesAfterIt)
{
    ARange* a = AddInterval("A", 2, 3);
    Rows();
    view->OnIntervalRowsSelected({0}, true);
    ASSERT_TRUE(Enabled(ID_INTERVAL_RENAME));
    // The command alone only marks the interval; the signal is connected after it and still
    // arrives, with the next refresh.
    view->OnCommand(ID_INTERVAL_RENAME);
    int edited = -1;
    QObject::connect(view->GetIntervalListModel(), &IntervalListModel::editRequested, [&](int row) { edited = row; });
    Rows();
    EXPECT_EQ(edited, 0);

    IntervalListModel* model = view->GetIntervalListModel();
    EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("A"))) << "an unchanged name is no step";
    ASSERT_TRUE(model->setData(model->index(0, 0), QStringLiteral("Spikes")));
    // Renaming changes the existing object, so the pointer kept from AddInterval sees the new
    // name.
    EXPECT_EQ(a->m_strName, QStringLiteral("Spikes"));
    EXPECT_EQ(Rows(), (QStringList{"Spikes 10:00:02 00:01"}));

    // Undo replaces the record's intervals: the view lets go of the old one.
    doc.OnEditUndo();
    EXPECT_EQ(Names(), (QStringList{"A"}));
    EXPECT_TRUE(view->GetSelectedIntervals().empty());
    EXPECT_EQ(Rows(), (QStringList{"A 10:00:02 00:01"}));
    // The old pointer must be refused because it is not in the document's list any more, even
    // though an interval named "A" is there again.
    EXPECT_FALSE(view->RenameInterval(a, QStringLiteral("gone"))) << "an interval the record no longer has";
    // The refused rename must leave the redo step in place for this to bring "Spikes" back.
    doc.OnEditRedo();
    EXPECT_EQ(Names(), (QStringList{"Spikes"}));
}

TEST_F(ViewIntervalsTest, TheListWritesOnlyChangedTextsAndSortsByColumn)
{
    AddInterval("b", 1, 4);
    AddInterval("A", 2, 3);
    EXPECT_EQ(Rows(), (QStringList{"b 10:00:01 00:03", "A 10:00:02 00:01"}));
    // The first click on a column sorts it ascending, the second turns the order round.
    view->OnIntervalColumnClick(0);
    EXPECT_EQ(Rows(), (QStringList{"A 10:00:02 00:01", "b 10:00:01 00:03"}));
    view->OnIntervalColumnClick(0);
    EXPECT_EQ(Rows(), (QStringList{"b 10:00:01 00:03", "A 10:00:02 00:01"}));
    view->OnIntervalColumnClick(2);
    // Takes up the new sort order first, so that the refresh measured below has nothing left to
    // write. The counter covers that refresh, not the writes of earlier ones.
    Rows();
    view->OnUpdate(nullptr, 6, nullptr);
    view->UpdateIntervalList();
    EXPECT_EQ(view->GetIntervalListModel()->m_nTextsWritten, 0) << "nothing changed";
    // 3725 s is 1 h, 2 min and 5 s. The hours appear here, while the short intervals above show
    // minutes and seconds only.
    EXPECT_EQ(IntervalListModel::DurationText(COleDateTimeSpan(3725 / 86400.0)), QStringLiteral("01:02:05"));

    // The column titles in the interface's language.
    const auto titles = [this] {
        QStringList texts;
        for (int c = 0; c < 3; ++c)
            texts << view->GetIntervalListModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return texts;
    };
    EXPECT_EQ(titles(), (QStringList{"Intertval", "Time", "Duration"}));
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    EXPECT_EQ(titles(), (QStringList{"Интервал", "Время", "Длительность"}));
    // The language is not part of the fixture, so it is put back for the tests that follow.
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
}

TEST_F(ViewIntervalsTest, ADoubleClickInThePanePicksTheIntervalUnderIt)
{
    AddInterval("A", 2, 3);
    AddInterval("B", 2.5, 6);
    EEGWnd* pane = view->GetEegWnd();
    // sendEvent delivers the event before it returns, so the selection can be checked right after
    // the call.
    const auto doubleClick = [&](int x) {
        const QPointF at(x, 60);
        QMouseEvent event(QEvent::MouseButtonDblClick, at, pane->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(pane, &event);
    };
    // A covers 200 to 300 and B 250 to 600, so 270 lies in both, while 400 below lies in B alone.
    doubleClick(270);
    ASSERT_EQ(view->GetSelectedIntervals().size(), 1u);
    EXPECT_EQ(view->GetSelectedIntervals()[0]->m_strName, QStringLiteral("A")) << "the first in list order";
    doubleClick(400);
    EXPECT_EQ(view->GetSelectedIntervals()[0]->m_strName, QStringLiteral("B"));
    const CRect rect = view->GetIntervalRect(view->GetSelectedIntervals()[0].get());
    EXPECT_EQ(rect.left, 250);
    EXPECT_EQ(rect.right, 600);
    // The interval's rectangle ends where the traces begin, so it lies above them.
    EXPECT_EQ(rect.bottom, view->GetTraceArea().top);
}
