// Events in the EEG view: the states a text names and their warnings, the
// insertion at the pane's centre and taking it back, templates copied, the
// label stacking, dragging, editing, renaming and deleting as undo steps,
// pointers of other views after a deletion, the events list's rows, and
// live: hyperventilation minutes, the state commands and taking back an
// event of the recording.

#include "core/messages/CCmdUI.h"
#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/strings/StringTable.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "display/ui/EventListModel.h"
#include "model/EventClassification.h"
#include "model/EventStringIds.h"
#include "model/ui/CEventDlg.h"
#include "model/ui/CScriptedDialogs.h"
#include "storage/Recorder.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <cmath>

using namespace displaytest;
using namespace storagetest;

namespace {

CVmEvent* MakeEvent(const QString& text, const COleDateTime& t, int group = CVmEvent::kLabel, int value = -1)
{
    auto* e = new CVmEvent;
    e->m_strLabel = text;
    e->m_time = t;
    e->m_nStateGroup = group;
    e->m_nStateValue = value;
    return e;
}

class ViewEventsTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        // 20 s at 100 px/s: 2000 px, the pane 730 px wide.
        AddChunk(5000, 2, 250, [](int, std::int64_t) { return 0.0; });
        view = MakeView();
    }
    std::unique_ptr<CVmView> MakeView()
    {
        auto v = std::make_unique<CVmView>(&doc);
        v->resize(800, 400);
        v->OnInitialUpdate();
        v->RecalcLayout();
        return v;
    }
    static COleDateTime At(double seconds) { return kStart + COleDateTimeSpan(seconds / 86400.0); }
    // Adds events straight to the record, sorted and linked.
    void AddEvents(std::initializer_list<std::pair<const char*, double>> events)
    {
        for (const auto& [text, s] : events)
            doc.m_Events.InsertSorted(MakeEvent(QString::fromUtf8(text), At(s)));
        view->GetDisplay().SortEvents();
        view->m_nEventsDirty = 1;
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (qsizetype i = 0; i < doc.m_Events.GetSize(); ++i)
            texts << doc.m_Events[i]->GetText();
        return texts;
    }
    void Insert(const QString& text, const COleDateTime& t = COleDateTime())
    {
        CVmEvent e;
        e.m_strLabel = text;
        e.m_time = t;
        view->InsertEvent(&e);
    }
    bool Enabled(UINT id)
    {
        CCmdUI ui(id);
        view->OnUpdateCommand(id, ui);
        return ui.Enabled().value_or(false);
    }
    size_t UndoPoints() const { return doc.GetUndoList().size(); }

    FakeApp app;
    montagetest::ScopedMontageLibrary library;
    CScriptedPrompts prompts{vmtest::FailTest};
    std::unique_ptr<CVmView> view;
};

} // namespace

TEST(EventClassification, StateTextsInBothLanguagesIgnoringCase)
{
    struct Case {
        const char* text;
        int group, value;
    };
    const Case cases[] = {
        {"eo", CVmEvent::kEyes, 1},          {"EC", CVmEvent::kEyes, 0},
        {"Hv", CVmEvent::kHyperventilation, 1}, {"awake", CVmEvent::kVigilance, 0},
        {"DROWSY", CVmEvent::kVigilance, 1}, {"Sleep", CVmEvent::kVigilance, 2},
        {"глаза ОТКРЫТЫ", CVmEvent::kEyes, 1}, {"Гипервентиляция", CVmEvent::kHyperventilation, 1},
        {"сон", CVmEvent::kVigilance, 2},
    };
    for (const Case& c : cases) {
        int group = -5, value = -5;
        EXPECT_TRUE(ClassifyEventText(QString::fromUtf8(c.text), &group, &value)) << c.text;
        EXPECT_EQ(std::make_pair(group, value), std::make_pair(c.group, c.value)) << c.text;
    }
    int group = -5, value = -5;
    for (const char* other : {"", "eo ", "Eyes", "HV 1 min"})
        EXPECT_FALSE(ClassifyEventText(QString::fromUtf8(other), &group, &value)) << other;
    EXPECT_EQ(std::make_pair(group, value), std::make_pair(-5, -5));

    // Each repeated state has a warning in both languages; hyperventilation
    // and labels have none.
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(RepeatedStateWarning(CVmEvent::kVigilance, v), IDS_AWAKE_TWICE + UINT(v));
    EXPECT_EQ(RepeatedStateWarning(CVmEvent::kEyes, 1), IDS_EYES_ALREADY_OPEN);
    EXPECT_EQ(RepeatedStateWarning(CVmEvent::kEyes, 0), IDS_EYES_ALREADY_CLOSED);
    EXPECT_EQ(RepeatedStateWarning(CVmEvent::kHyperventilation, 1), 0u);
    EXPECT_EQ(RepeatedStateWarning(CVmEvent::kLabel, -1), 0u);
    for (UINT id = IDS_EYES_ALREADY_CLOSED; id <= IDS_AWAKE_TWICE + 2; ++id) {
        EXPECT_TRUE(LoadStrIn(UILanguage::English, id).contains(QStringLiteral("Ctrl + Z"))) << id;
        EXPECT_TRUE(LoadStrIn(UILanguage::Russian, id).contains(QStringLiteral("Ctrl + Z"))) << id;
    }
}

TEST_F(ViewEventsTest, RepeatedStatesWarnAndEveryInsertionGoesIn)
{
    prompts.ExpectMessageBox(LoadStr(IDS_EYES_ALREADY_OPEN), IDOK);
    Insert(QStringLiteral("eo"));
    Insert(QStringLiteral("eo"));
    EXPECT_TRUE(prompts.AllAnswered());
    // Another value of the group, or a label between, warns not.
    Insert(QStringLiteral("EC"));
    Insert(QStringLiteral("EO"));
    Insert(QStringLiteral("note"));
    Insert(QStringLiteral("EO"));
    EXPECT_EQ(doc.m_Events.GetSize(), 6);
    EXPECT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(doc.m_Events[0]->m_nStateGroup, CVmEvent::kEyes);
}

TEST_F(ViewEventsTest, InsertionAtTheCentreIsTakenBackExactlyOnce)
{
    AddEvents({{"early", 1.0}, {"late", 15.0}});
    // The pane's centre is at 365 px: 3.65 s.
    const size_t points = UndoPoints();
    Insert(QStringLiteral("mine"));
    ASSERT_EQ(Texts(), (QStringList{"early", "mine", "late"}));
    EXPECT_NEAR((doc.m_Events[1]->m_time - kStart).GetTotalSeconds(), 3.65, 0.011);
    EXPECT_EQ(view->GetSelectedEvents(), std::vector<CVmEvent*>{doc.m_Events[1]});
    EXPECT_EQ(UndoPoints(), points + 2);
    EXPECT_TRUE(doc.IsModified());

    // The add-event list's undo takes exactly that one back, as an undo
    // step, and only once: "late", last in time, stays.
    view->OnAddEventNotify(NM_ADD_EVENT_UNDO, nullptr);
    EXPECT_EQ(Texts(), (QStringList{"early", "late"}));
    EXPECT_TRUE(view->GetSelectedEvents().empty());
    EXPECT_EQ(UndoPoints(), points + 4);
    view->OnAddEventNotify(NM_ADD_EVENT_UNDO, nullptr);
    EXPECT_EQ(Texts(), (QStringList{"early", "late"}));
    EXPECT_EQ(UndoPoints(), points + 4);

    // Undo brings it back; redo takes it again.
    doc.OnEditUndo();
    EXPECT_EQ(Texts(), (QStringList{"early", "mine", "late"}));
    doc.OnEditRedo();
    EXPECT_EQ(Texts(), (QStringList{"early", "late"}));

    // After the journal's undo of an insertion, the list's undo finds
    // nothing of its own to take.
    Insert(QStringLiteral("again"), At(10));
    doc.OnEditUndo();
    view->OnAddEventNotify(NM_ADD_EVENT_UNDO, nullptr);
    EXPECT_EQ(Texts(), (QStringList{"early", "late"}));
}

TEST_F(ViewEventsTest, TemplatesAreCopiedAndTheMenuListsTwenty)
{
    std::vector<CRefPtr<CVmEvent>> templates;
    for (int i = 0; i < 25; ++i) {
        templates.emplace_back(MakeEvent(QStringLiteral("T%1").arg(i), COleDateTime()));
        templates.back()->m_strSpare = i == 0 ? QStringLiteral("F5") : QString();
        services.templates.push_back(templates.back().get());
    }
    QMenu menu;
    view->AddTemplateItems(&menu);
    ASSERT_EQ(menu.actions().size(), 20);
    EXPECT_EQ(menu.actions().front()->text(), QStringLiteral("T0\t(F5)"));
    EXPECT_EQ(menu.actions().back()->text(), QStringLiteral("T19"));

    // A template's item inserts a copy where the menu opened; a key
    // (InsertEvent with the template) a copy at the centre. The template
    // keeps its time and is in no record.
    templates[19]->m_strLabel = QStringLiteral("eo");
    view->m_InsertTime = At(2);
    view->OnCommand(ID_EVENT_TEMPLATE_LAST);
    view->InsertEvent(templates[0].get());
    ASSERT_EQ(Texts(), (QStringList{"EO", "T0"}));
    EXPECT_EQ(doc.m_Events[0]->m_time, At(2));
    EXPECT_EQ(templates[19]->m_nStateGroup, CVmEvent::kLabel);
    EXPECT_EQ(templates[0]->m_time.m_dt, 0.0);
    EXPECT_NE(doc.m_Events[1], templates[0].get());
    EXPECT_FALSE(view->OnCommand(ID_EVENT_TEMPLATE_LAST + 1));
}

TEST_F(ViewEventsTest, LabelsStackOverAtMostThreeOlderOnes)
{
    AddEvents({{"Label", 1.00}, {"Label", 1.01}, {"Label", 1.02}, {"Label", 1.03}, {"Label", 1.04}});
    // Sorting links each event to its neighbours.
    EXPECT_EQ(doc.m_Events[0]->m_pPrev, nullptr);
    EXPECT_EQ(doc.m_Events[0]->m_pNext, doc.m_Events[1]);
    EXPECT_EQ(doc.m_Events[1]->m_pPrev, doc.m_Events[0]);
    EXPECT_EQ(doc.m_Events[4]->m_pNext, nullptr);
    CEegDisplay& display = view->GetDisplay();
    const int top = display.GetTraceArea().top;
    std::vector<int> tops;
    for (int i = 0; i < 5; ++i)
        tops.push_back(display.GetEventRect(doc.m_Events[i]).top);
    const int h = display.GetEventRect(doc.m_Events[0]).Height();
    // The fifth sees only three predecessors, so it lands on the fourth's row.
    EXPECT_EQ(tops, (std::vector<int>{top, top + h, top + 2 * h, top + 3 * h, top + 3 * h}));
}

TEST_F(ViewEventsTest, DragMovesOnlyAfterThreeHundredMillisecondsAsOneStep)
{
    AddEvents({{"drag me", 2.0}});
    view->UpdateEventList();
    EEGWnd* pane = view->GetEegWnd();
    CVmEvent* e = doc.m_Events[0];
    const QPoint label = QRect(QPoint(200, view->GetDisplay().GetTraceArea().top), QSize(1, 1)).center() + QPoint(2, 2);
    const size_t points = UndoPoints();

    QTest::mousePress(pane, Qt::LeftButton, {}, label);
    QTest::mouseMove(pane, label + QPoint(100, 0), 100);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, label + QPoint(100, 0), 100);
    EXPECT_EQ(view->GetSelectedEvents(), std::vector<CVmEvent*>{e});
    EXPECT_EQ(e->m_time, At(2));
    EXPECT_EQ(UndoPoints(), points);

    QTest::mousePress(pane, Qt::LeftButton, {}, label);
    QTest::mouseMove(pane, label + QPoint(50, 0), 400);
    QTest::mouseMove(pane, label + QPoint(100, 0), 10);
    QTest::mouseRelease(pane, Qt::LeftButton, {}, label + QPoint(100, 0), 10);
    // The label's left edge follows the mouse: 1 s further at 100 px/s.
    EXPECT_NEAR((e->m_time - kStart).GetTotalSeconds(), 3.0, 0.011);
    EXPECT_EQ(UndoPoints(), points + 2);
    doc.OnEditUndo();
    ASSERT_EQ(doc.m_Events.GetSize(), 1);
    EXPECT_EQ(doc.m_Events[0]->m_time, At(2));
}

TEST_F(ViewEventsTest, EditRenameAndDeleteAreUndoStepsAndStimuliAreLeftAlone)
{
    AddEvents({{"a", 1.0}, {"b", 2.0}});
    doc.m_Events.InsertSorted(MakeEvent(QString(), At(3), CVmEvent::kPhotic, 1));
    view->GetDisplay().SortEvents();
    CVmEvent* a = doc.m_Events[0];
    CVmEvent* photic = doc.m_Events[2];
    const size_t points = UndoPoints();

    // Nothing selected, or a stimulus among the selected: nothing to do.
    EXPECT_FALSE(Enabled(ID_EVENT_EDIT));
    EXPECT_FALSE(Enabled(ID_EVENT_DELETE));
    view->SelectEvent(a, false);
    view->SelectEvent(photic, true);
    EXPECT_FALSE(Enabled(ID_EVENT_DELETE));
    EXPECT_FALSE(Enabled(ID_EVENT_EDIT));
    view->OnCommand(ID_EVENT_DELETE);
    EXPECT_EQ(doc.m_Events.GetSize(), 3);

    // The dialog's edit.
    view->SelectEvent(a, false);
    ASSERT_TRUE(Enabled(ID_EVENT_EDIT));
    CScriptedDialogs dialogs(vmtest::FailTest);
    dialogs.Expect(CEventDlg::IDD, [](QDialog& d) {
        auto& dlg = static_cast<CEventDlg&>(d);
        dlg.findChild<QLineEdit*>(QString::number(CEventDlg::IDC_COMMENT))->setText(QStringLiteral("note"));
        dlg.accept();
    });
    view->OnCommand(ID_EVENT_EDIT);
    EXPECT_TRUE(dialogs.AllRun());
    EXPECT_EQ(a->m_strComment, QStringLiteral("note"));
    EXPECT_EQ(UndoPoints(), points + 2);

    // The list's rename.
    view->OnCommand(ID_EVENT_RENAME);
    EventListModel* list = view->GetEventListModel();
    int editRow = -1;
    QObject::connect(list, &EventListModel::editRequested, [&](int row) { editRow = row; });
    view->UpdateEventList();
    ASSERT_EQ(editRow, 0);
    EXPECT_TRUE(list->flags(list->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(list->setData(list->index(0, 0), QStringLiteral("renamed")));
    view->UpdateEventList();
    EXPECT_FALSE(list->setData(list->index(0, 0), QStringLiteral("renamed")));
    EXPECT_EQ(a->m_strLabel, QStringLiteral("renamed"));
    EXPECT_EQ(UndoPoints(), points + 4);

    // Delete, seen from a second view that had the event selected.
    auto other = MakeView();
    other->SelectEvent(doc.m_Events[1], false);
    other->UpdateEventList();
    view->SelectEvent(doc.m_Events[1], false);
    view->OnCommand(ID_EVENT_DELETE);
    EXPECT_EQ(Texts(), (QStringList{"renamed", LoadStr(IDS_EVENT_PHOTIC_ON)}));
    EXPECT_EQ(UndoPoints(), points + 6);
    EXPECT_TRUE(other->GetSelectedEvents().empty());
    for (CVmEvent* shown : other->m_ShownEvents)
        EXPECT_TRUE(shown == doc.m_Events[0] || shown == doc.m_Events[1]);

    doc.OnEditUndo();
    EXPECT_EQ(Texts(), (QStringList{"renamed", "b", LoadStr(IDS_EVENT_PHOTIC_ON)}));
    doc.OnEditUndo();
    doc.OnEditUndo();
    EXPECT_EQ(Texts(), (QStringList{"a", "b", LoadStr(IDS_EVENT_PHOTIC_ON)}));
    EXPECT_EQ(doc.m_Events[0]->m_strComment, QString());
    // Redone to the end, saved and reopened: the same events.
    for (int i = 0; i < 3; ++i)
        doc.OnEditRedo();
    const QString path = folder + QStringLiteral("/events.tarvik_eeg");
    ASSERT_TRUE(doc.OnSaveDocument4(path));
    CVmDoc reopened;
    reopened.m_bQuiet = 1; // this record still holds the file
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    ASSERT_EQ(reopened.m_Events.GetSize(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(reopened.m_Events[i]->GetText(), doc.m_Events[i]->GetText());
        EXPECT_EQ(reopened.m_Events[i]->m_strComment, doc.m_Events[i]->m_strComment);
        EXPECT_EQ(reopened.m_Events[i]->m_time, doc.m_Events[i]->m_time);
    }
    EXPECT_EQ(reopened.m_Events[0]->m_strComment, QStringLiteral("note"));
}

// A state shows its fixed text whatever its label says: the list offers
// no renaming of it, while a free label takes the text typed and shows it.
TEST_F(ViewEventsTest, AStateKeepsItsTextAndOnlyAFreeLabelIsRenamed)
{
    struct Case {
        const char* label;
        int group;
        int value;
    } cases[] = {
        {"a", CVmEvent::kLabel, -1},
        {"EO", CVmEvent::kEyes, 1},
        {"EC", CVmEvent::kEyes, 0},
        {"Awake", CVmEvent::kVigilance, 0},
        {"Sleep", CVmEvent::kVigilance, 2},
        {"HV", CVmEvent::kHyperventilation, 1},
        {"HV end", CVmEvent::kHyperventilation, -1},
    };
    double at = 1;
    for (const Case& c : cases)
        doc.m_Events.InsertSorted(MakeEvent(QString::fromLatin1(c.label), At(at++), c.group, c.value));
    view->GetDisplay().SortEvents();
    view->m_nEventsDirty = 1;
    EventListModel* list = view->GetEventListModel();
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const Case& c = cases[row];
        CVmEvent* e = doc.m_Events[row];
        view->SelectEvent(e, false);
        view->UpdateEventList();
        ASSERT_EQ(list->EventAt(row), e);
        const bool free = c.group == CVmEvent::kLabel;
        const QString shown = e->GetText();
        const size_t points = UndoPoints();

        EXPECT_EQ(Enabled(ID_EVENT_RENAME), free) << c.label;
        EXPECT_EQ(bool(list->flags(list->index(row, 0)) & Qt::ItemIsEditable), free) << c.label;
        EXPECT_EQ(list->setData(list->index(row, 0), QStringLiteral("typed")), free) << c.label;
        view->UpdateEventList();
        EXPECT_EQ(list->data(list->index(row, 0)).toString(), free ? QStringLiteral("typed") : shown) << c.label;
        EXPECT_EQ(e->m_strLabel, free ? QStringLiteral("typed") : QString::fromLatin1(c.label)) << c.label;
        EXPECT_EQ(UndoPoints(), points + (free ? 2 : 0)) << c.label;
    }
}

TEST_F(ViewEventsTest, TheListSortsShowsTheCurrentSideAndCopiesAsText)
{
    AddEvents({{"b", 1.0}, {"C", 3.0}, {"a", 12.0}});
    doc.m_Events[1]->m_strComment = QStringLiteral("x");
    EventListModel* list = view->GetEventListModel();
    view->UpdateEventList();
    ASSERT_EQ(list->rowCount(), 3);
    const auto column = [&](int c) {
        QStringList texts;
        for (int row = 0; row < list->rowCount(); ++row)
            texts << list->data(list->index(row, c)).toString();
        return texts;
    };
    EXPECT_EQ(column(1), (QStringList{"10:00:01", "10:00:03", "10:00:12"}));
    EXPECT_EQ(column(2), (QStringList{"", "x", ""}));
    // The centre (3.65 s) is nearest to "C", whose label lies on the pane.
    EXPECT_EQ(list->data(list->index(1, 0), EventListModel::SideImageRole).toInt(), 1);
    EXPECT_EQ(list->data(list->index(0, 0), EventListModel::SideImageRole).toInt(), -1);

    list->sort(0);
    view->UpdateEventList();
    EXPECT_EQ(column(0), (QStringList{"a", "b", "C"}));
    list->sort(0);
    view->UpdateEventList();
    EXPECT_EQ(column(0), (QStringList{"C", "b", "a"}));

    // Scrolled to the end, the current one is "a", left of the pane's
    // middle but still on it; scrolled past it, its label lies left.
    view->ScrollTo(1200);
    view->UpdateEventList();
    EXPECT_EQ(view->m_pCurrentEvent, doc.m_Events[2]);
    EXPECT_EQ(view->m_nCurrentEventSide, 1);

    // The user's rows select their events.
    list->SelectRows({0, 2});
    EXPECT_EQ(view->GetSelectedEvents().size(), 2u);

    EXPECT_EQ(view->EventListText(), QStringLiteral("24-03-05 10:00:01\tb\t\r\n"
                                                    "24-03-05 10:00:03\tC\tx\r\n"
                                                    "24-03-05 10:00:12\ta\t\r\n"));
}

// Refills that keep or change the rows, whatever the order of the list
// and of the record: the rows stay right, the list is laid out again only
// when they changed, and the current event is the one nearest the pane's
// centre, the first of the rows equally near.
TEST_F(ViewEventsTest, TheListFollowsEveryChangeAndMarksTheNearestEvent)
{
    AddEvents({{"a", 1.0}, {"b", 4.0}, {"c", 4.0}, {"d", 9.0}, {"e", 15.0}});
    EventListModel* list = view->GetEventListModel();
    int resets = 0;
    QObject::connect(list, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const auto rows = [&] {
        QStringList texts;
        for (int row = 0; row < list->rowCount(); ++row)
            texts << list->data(list->index(row, 0)).toString();
        return texts;
    };
    // Every scroll position against the first row of least distance.
    const auto expectNearestEverywhere = [&](const char* when) {
        for (std::int64_t x = 0; x <= 1300; x += 25) {
            view->ScrollTo(x);
            view->UpdateEventList();
            const double centre =
                view->XToTime(view->GetDisplay().m_nScrollX + view->GetEegWnd()->width() / 2).m_dt;
            CVmEvent* expected = nullptr;
            for (int row = 0; row < list->rowCount(); ++row) {
                CVmEvent* e = list->EventAt(row);
                if (!expected || std::abs(e->m_time.m_dt - centre) < std::abs(expected->m_time.m_dt - centre))
                    expected = e;
            }
            ASSERT_EQ(view->m_pCurrentEvent, expected) << when << " at " << x;
        }
    };
    view->UpdateEventList();
    EXPECT_EQ(rows(), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(resets, 1);
    expectNearestEverywhere("in time order");

    // Nothing changed, or only a text: the same layout, the new text.
    doc.m_Events[3]->m_strLabel = QStringLiteral("D");
    view->m_nEventsDirty = 1;
    view->UpdateEventList();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(rows(), (QStringList{"a", "b", "c", "D", "e"}));

    AddEvents({{"f", 6.0}});
    view->UpdateEventList();
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(rows(), (QStringList{"a", "b", "c", "f", "D", "e"}));

    // Retimed where it stands: the record is no longer in time order.
    doc.m_Events[0]->m_time = At(12);
    view->m_nEventsDirty = 1;
    view->UpdateEventList();
    EXPECT_EQ(rows(), (QStringList{"b", "c", "f", "D", "a", "e"}));
    expectNearestEverywhere("retimed");

    list->sort(1);
    view->UpdateEventList();
    EXPECT_EQ(rows(), (QStringList{"e", "a", "D", "f", "c", "b"}));
    expectNearestEverywhere("in reverse");

    // Removed by another view: the rows that the list still counts are
    // dropped before the refill.
    doc.m_Events.RemoveAt(3);
    view->OnUpdate(nullptr, HINT_EVENTS, nullptr);
    view->UpdateEventList();
    EXPECT_EQ(rows(), (QStringList{"e", "a", "D", "c", "b"}));
    expectNearestEverywhere("after a removal");

    // Before the epoch the stored value no longer orders as the time does:
    // 06:00 on the day before it comes before 18:00.
    doc.m_Events.InsertSorted(MakeEvent(QStringLiteral("evening"), COleDateTime(-1.75)));
    doc.m_Events.InsertSorted(MakeEvent(QStringLiteral("morning"), COleDateTime(-1.25)));
    view->m_nEventsDirty = 1;
    list->sort(1);
    view->UpdateEventList();
    EXPECT_EQ(rows(), (QStringList{"morning", "evening", "b", "c", "D", "a", "e"}));
    expectNearestEverywhere("before the epoch");
}

// --- live ---

namespace {

class ViewLiveEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver = new FakeDriver(app.clock, 2, 250);
        app.driver = driver;
        app.recorder = &recorder;
        driver->SetReady(true);
        driver->PushFrames(150);
        doc.OnNewDocument();
        view = std::make_unique<CVmView>(&doc);
        view->resize(800, 400);
        view->OnInitialUpdate();
        view->RecalcLayout();
        view->OnCommand(ID_EEG_RECORD);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->IsRecording(); }, 3000));
    }
    void TearDown() override
    {
        view.reset();
        driver->Release();
    }
    void Frames(int count)
    {
        driver->PushFrames(count);
        recorder.Poll();
        QCoreApplication::sendPostedEvents(view.get());
    }
    QStringList RecordedTexts() const
    {
        QStringList texts;
        for (qsizetype i = 0; i < recorder.GetEvents().GetSize(); ++i)
            texts << recorder.GetEvents()[i]->GetText();
        return texts;
    }
    int HvState() const { return recorder.GetEventStates().GetStateValue(CVmEvent::kHyperventilation); }
    bool Enabled(UINT id)
    {
        CCmdUI ui(id);
        view->OnUpdateCommand(id, ui);
        return ui.Enabled().value_or(false);
    }

    montagetest::ScopedMontageLibrary library;
    TestViewServices services;
    FakeApp app;
    CScriptedPrompts prompts{vmtest::FailTest};
    FakeDriver* driver = nullptr;
    Recorder recorder;
    CVmDoc doc;
    std::unique_ptr<CVmView> view;
};

} // namespace

TEST_F(ViewLiveEventsTest, HyperventilationIsTimedInMinutes)
{
    view->OnCommand(ID_EVENT_HYPERVENTILATION);
    EXPECT_EQ(HvState(), 1);
    EXPECT_TRUE(view->IsHyperventilationTimed());
    for (int minute = 0; minute < 3; ++minute) {
        app.clock.Advance(60000);
        view->OnHyperventilationMinute();
    }
    view->OnCommand(ID_EVENT_HYPERVENTILATION);
    EXPECT_EQ(HvState(), -1);
    EXPECT_FALSE(view->IsHyperventilationTimed());
    const QString hv = LoadStr(IDS_EVENT_HV);
    EXPECT_EQ(RecordedTexts(), (QStringList{hv, hv + " 1 min", hv + " 2 min", hv + " 3 min", LoadStr(IDS_EVENT_HV_END)}));
    // A minute after the end adds nothing.
    view->OnHyperventilationMinute();
    EXPECT_EQ(recorder.GetEvents().GetSize(), 5);
    // The record takes them with its next data.
    Frames(250);
    EXPECT_EQ(doc.m_Events.GetSize(), 5);
}

TEST_F(ViewLiveEventsTest, StateCommandsRecordAndTheLastInsertionIsTakenBack)
{
    for (UINT id : {ID_EVENT_AWAKE, ID_EVENT_DROWSY, ID_EVENT_SLEEP, ID_EVENT_EYES_OPEN, ID_EVENT_EYES_CLOSED,
                    ID_EVENT_HYPERVENTILATION, ID_EVENT_INSERT})
        EXPECT_TRUE(Enabled(id)) << id;
    view->OnCommand(ID_EVENT_EYES_OPEN);
    view->OnCommand(ID_EVENT_DROWSY);
    CCmdUI ui(ID_EVENT_DROWSY);
    view->OnUpdateCommand(ID_EVENT_DROWSY, ui);
    EXPECT_EQ(ui.Check().value_or(0), 1);
    Frames(250);
    app.clock.Advance(1000);

    // An insertion, then another event arrives later in time (the patient
    // button); the undo takes back the inserted one from the recording
    // and the record, not the last one in time.
    CVmEvent note;
    note.m_strLabel = QStringLiteral("note");
    view->InsertEvent(&note);
    Frames(250);
    CVmEvent later;
    later.m_strLabel = LoadStr(275);
    app.clock.Advance(1000);
    recorder.AddEvent(&later);
    Frames(250);
    ASSERT_EQ(doc.m_Events.GetSize(), 4);
    view->OnAddEventNotify(NM_ADD_EVENT_UNDO, nullptr);
    EXPECT_EQ(RecordedTexts(), (QStringList{LoadStr(IDS_EVENT_EO), LoadStr(IDS_EVENT_DROWSY), LoadStr(275)}));
    ASSERT_EQ(doc.m_Events.GetSize(), 3);
    EXPECT_EQ(doc.m_Events[2]->GetText(), LoadStr(275));
    view->OnAddEventNotify(NM_ADD_EVENT_UNDO, nullptr);
    EXPECT_EQ(doc.m_Events.GetSize(), 3);
    EXPECT_EQ(recorder.GetEvents().GetSize(), 3);
}
