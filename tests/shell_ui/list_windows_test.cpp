// The floating lists over a generated record: the template list's rows,
// its keys, renaming to "HV", reordering by dragging and dropping a
// template on the trace pane; the montage list's drag; and the events list
// showing a record of 100,000 events; the template list shown again at
// the next start.

#include "core/messages/CCmdUI.h"
#include "core/messages/CommandIds.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/strings/StringTable.h"
#include "core/ui/CListDragger.h"
#include "display/ui/CVmView.h"
#include "display/ui/EEGWnd.h"
#include "display/ui/EventListModel.h"
#include "model/CVmEvent.h"
#include "model/MontageListModel.h"
#include "shell/CAppSettings.h"
#include "shell/ShellStrings.h"
#include "shell/ui/AddEventListWnd.h"
#include "shell/ui/EventsList.h"
#include "shell/ui/FileList.h"
#include "shell/ui/MontageListWnd.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/shell_ui/FrameTestSupport.h"
#include "shell/ShellCommandIds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScopeGuard>
#include <QTest>
#include <QTreeView>

#include <cmath>

using namespace displaytest;

namespace {

CRefPtr<CVmEvent> Template(const QString& label, const QString& key = {})
{
    CRefPtr<CVmEvent> t(new CVmEvent);
    t->m_strLabel = label;
    t->m_strSpare = key;
    return t;
}

class ListWindowsTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        // 20 s at 250 Hz.
        AddChunk(5000, 2, 250, [](int, std::int64_t k) { return double(k % 40); });
        settings.m_EventTemplates = {Template("Spike"), Template("Artefact", "F5"), Template("Marker")};
        owner.show();
    }
    void TearDown() override
    {
        for (const char* section : {"AddEventListWnd", "MontageListWnd", "MontageListWndList", "EventsList",
                                    "EventsListList", "EventTemplatesList"})
            RegistryStore::Instance().DeleteKey(GetApplicationKey(), QString::fromLatin1(section));
    }
    std::unique_ptr<CVmView> MakeView()
    {
        auto v = std::make_unique<CVmView>(&doc);
        v->resize(800, 400);
        v->OnInitialUpdate();
        v->RecalcLayout();
        v->move(0, 0);
        v->show();
        return v;
    }
    QStringList Rows(const QTreeView* list) const
    {
        QStringList rows;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            rows << list->model()->index(r, 0).data().toString();
        return rows;
    }

    storagetest::FakeApp app;
    montagetest::ScopedMontageLibrary library;
    CAppSettings settings;
    QWidget owner;
    QList<std::pair<UINT, CVmEvent*>> notes;
};

} // namespace

TEST_F(ListWindowsTest, TemplateRowsRenamingAndKeys)
{
    AddEventListWnd wnd(settings, &owner);
    wnd.SetNotify([this](UINT code, CVmEvent* t) { notes.append({code, t}); });
    QTreeView* list = wnd.GetList();
    EXPECT_EQ(Rows(list), QStringList({"Spike", "Artefact (F5)", "Marker"}));
    EXPECT_EQ(list->model()->index(1, 0).data(Qt::EditRole).toString(), QStringLiteral("Artefact"))
        << "the label alone is edited";

    // Renamed to "HV" it takes the view's hyperventilation key; renamed
    // away it loses it. Each change is kept at once.
    ASSERT_TRUE(list->model()->setData(list->model()->index(0, 0), QStringLiteral("HV"), Qt::EditRole));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("HV (Ctrl + H)"));
    EXPECT_EQ(GetProfileString(QStringLiteral("EventTemplatesList"), QStringLiteral("Shortcuts")),
              QStringLiteral("Ctrl + H\nF5\n\n"));
    ASSERT_TRUE(list->model()->setData(list->model()->index(0, 0), QStringLiteral("Spike"), Qt::EditRole));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Spike"));
    EXPECT_FALSE(list->model()->setData(list->model()->index(0, 0), QString(), Qt::EditRole)) << "empty: nothing";

    // Keys while the list has the focus: Enter without a selection does
    // nothing, Ctrl + Z always asks the view to undo, Enter inserts the
    // selected template.
    wnd.show();
    wnd.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wnd));
    list->setFocus();
    list->selectionModel()->clearSelection();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(notes.isEmpty());
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0], std::make_pair(UINT(NM_ADD_EVENT_UNDO), static_cast<CVmEvent*>(nullptr)));
    wnd.SelectRow(2);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[1], std::make_pair(UINT(NM_ADD_EVENT_INSERT), settings.m_EventTemplates[2].get()));

    // Delete asks nothing; Insert makes "New event".
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(settings.m_EventTemplates.size(), 2u);
    EXPECT_TRUE(wnd.OnCommand(AddEventListWnd::ID_NEW));
    EXPECT_EQ(settings.m_EventTemplates.back()->m_strLabel, QStringLiteral("New event"));
    EXPECT_EQ(wnd.GetSelectedRow(), 2);
}

TEST_F(ListWindowsTest, DraggingTemplatesReordersOrDropsThemOnThePane)
{
    AddEventListWnd wnd(settings, &owner);
    wnd.show();
    std::unique_ptr<CVmView> view = MakeView();
    wnd.SetActiveViewSource([&view] { return view.get(); });
    CListDragger* drag = wnd.GetDragger();
    QTreeView* list = wnd.GetList();
    const auto rowPoint = [list](int row) {
        return list->viewport()->mapToGlobal(list->visualRect(list->model()->index(row, 0)).center());
    };
    const QPoint belowRows = list->viewport()->mapToGlobal(QPoint(3, list->viewport()->height() - 2));
    // Far from the list and from the pane.
    const QPoint nowhere = view->mapToGlobal(QPoint(400, 1200));

    // Below the last row: to the end.
    wnd.SelectRow(0);
    drag->Begin(0);
    drag->Move(belowRows);
    EXPECT_EQ(drag->GetTarget(), 3);
    drag->Release(belowRows);
    EXPECT_EQ(Rows(list), QStringList({"Artefact (F5)", "Marker", "Spike"}));
    EXPECT_EQ(wnd.GetSelectedRow(), 2);
    EXPECT_EQ(GetProfileString(QStringLiteral("EventTemplatesList"), QStringLiteral("Names")),
              QStringLiteral("Artefact\nMarker\nSpike\n"));
    // Onto its own place: unchanged.
    drag->Begin(1);
    drag->Move(rowPoint(1));
    drag->Release(rowPoint(1));
    EXPECT_EQ(Rows(list), QStringList({"Artefact (F5)", "Marker", "Spike"}));
    // Released outside the list and the pane: nothing.
    drag->Begin(0);
    drag->Move(rowPoint(2));
    drag->Move(nowhere);
    drag->Release(nowhere);
    EXPECT_EQ(Rows(list), QStringList({"Artefact (F5)", "Marker", "Spike"}));
    EXPECT_EQ(doc.m_Events.GetSize(), 0);

    // Onto the pane: the label follows the cursor, and the event lands at
    // the time under the label's left edge.
    wnd.SelectRow(1);
    const int x = 300;
    const QPoint onPane = view->GetEegWnd()->mapToGlobal(QPoint(x, 60));
    ASSERT_EQ(QApplication::widgetAt(onPane), view->GetEegWnd());
    drag->Begin(1);
    drag->Move(onPane);
    EXPECT_EQ(drag->GetState(), CListDragger::Outside);
    EXPECT_TRUE(wnd.GetDragLabel()->isVisible());
    EXPECT_EQ(wnd.GetDragLabel()->geometry().bottomLeft(), onPane - QPoint(0, 1));
    drag->Release(onPane);
    EXPECT_FALSE(wnd.GetDragLabel()->isVisible());
    ASSERT_EQ(doc.m_Events.GetSize(), 1);
    const CVmEvent* e = doc.m_Events[0];
    EXPECT_EQ(e->m_strLabel, QStringLiteral("Marker"));
    const double seconds = (e->m_time - kStart).GetTotalSeconds();
    const double expected = (double(view->GetDisplay().m_nScrollX) + x) / view->GetPixelsPerSecond();
    EXPECT_NEAR(seconds, expected, 1.0 / view->GetPixelsPerSecond());
    EXPECT_EQ(settings.m_EventTemplates[1]->m_time.m_dt, 0.0) << "the template stays timeless";
}

TEST_F(ListWindowsTest, MontageDragSendsTheLastTargetShown)
{
    for (int i = 0; i < 3; ++i) {
        AddMonopolarMontage(2);
        doc.m_Montages[i]->m_strName = QStringLiteral("Montage %1").arg(i);
    }
    std::unique_ptr<CVmView> view = MakeView();
    MontageListWnd wnd(&owner);
    QList<int> targets;
    wnd.SetNotify([&targets](UINT code, int target) {
        EXPECT_EQ(code, MontageListWnd::NM_MOVE_MONTAGE);
        targets << target;
    });
    MontageListModel* model = view->GetMontageListModel();
    wnd.SetModel(model);
    view->GetMontageLibrary().m_bListRefresh = true;
    model->Refresh();
    wnd.show();
    QTreeView* list = wnd.GetList();
    const int rows = list->model()->rowCount();
    ASSERT_GE(rows, 3);
    CListDragger* drag = wnd.GetDragger();
    const QPoint belowRows = list->viewport()->mapToGlobal(QPoint(3, list->viewport()->height() - 2));
    drag->Begin(0);
    drag->Move(belowRows);
    drag->Release(belowRows);
    EXPECT_EQ(targets, QList<int>({rows}));
    // Out of the list after showing row 1, and released there.
    const QPoint row1 = list->viewport()->mapToGlobal(list->visualRect(list->model()->index(1, 0)).center());
    const QPoint outside = wnd.mapToGlobal(QPoint(-400, 20));
    drag->Begin(2);
    drag->Move(row1);
    drag->Move(outside);
    drag->Release(outside);
    EXPECT_EQ(targets, QList<int>({rows, 1}));
    // Never shown a target: nothing.
    drag->Begin(0);
    drag->Move(outside);
    drag->Release(outside);
    EXPECT_EQ(targets.size(), 2);
}

TEST_F(ListWindowsTest, EventsListOfAHundredThousandEvents)
{
    for (int i = 0; i < 100000; ++i) {
        auto* e = new CVmEvent;
        e->m_strLabel = QStringLiteral("E%1").arg(i);
        e->m_time = kStart + COleDateTimeSpan(i * 0.0002 / 86400.0);
        doc.m_Events.InsertSorted(e);
    }
    std::unique_ptr<CVmView> view = MakeView();
    EventsList wnd(&owner);
    wnd.SetModel(view->GetEventListModel());
    view->m_nEventsDirty = 1;
    view->UpdateEventList();
    wnd.show();
    QTreeView* list = wnd.GetList();
    ASSERT_EQ(list->model()->rowCount(), 100000);
    EXPECT_EQ(list->model()->index(99999, 0).data().toString(), QStringLiteral("E99999"));
    // The view selects the last event: the list shows it.
    view->SelectEvent(doc.m_Events[99999], false);
    view->UpdateEventList();
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), 99999);
    // Without a view the list is empty, with its columns.
    wnd.SetModel(nullptr);
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(list->model()->columnCount(), 3);
}

// The events list opens wide enough to show whole every name the program
// gives an event, beside the current event's picture, and its times, in
// either language: the widths a first start keeps serve the other language
// too.
TEST_F(ListWindowsTest, TheEventsListOpensWideEnoughForItsNamesInEitherLanguage)
{
    const auto restore = qScopeGuard([] { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); });
    const std::pair<int, int> states[] = {{CVmEvent::kVigilance, 0}, {CVmEvent::kVigilance, 1},
                                          {CVmEvent::kVigilance, 2}, {CVmEvent::kHyperventilation, 1},
                                          {CVmEvent::kHyperventilation, -1}, {CVmEvent::kEyes, 1},
                                          {CVmEvent::kEyes, 0},      {CVmEvent::kPhotic, 1},
                                          {CVmEvent::kPhotic, -1},   {CVmEvent::kSound, 1},
                                          {CVmEvent::kSound, -1}};
    double seconds = 1;
    for (const auto& [group, value] : states) {
        auto* e = new CVmEvent;
        e->m_nStateGroup = group;
        e->m_nStateValue = value;
        e->m_time = At(seconds++);
        doc.m_Events.InsertSorted(e);
    }
    auto* button = new CVmEvent;
    button->m_time = At(seconds);
    doc.m_Events.InsertSorted(button);
    std::unique_ptr<CVmView> view = MakeView();

    const WORD orders[][2] = {{LANG_ENGLISH, LANG_RUSSIAN}, {LANG_RUSSIAN, LANG_ENGLISH}};
    for (const auto& order : orders) {
        RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("EventsListList"));
        for (const WORD language : order) {
            SetUILanguage(language, SUBLANG_DEFAULT);
            button->m_strLabel = LoadStr(IDS_PATIENT_BUTTON);
            EventsList wnd(&owner);
            wnd.SetModel(view->GetEventListModel());
            view->m_nEventsDirty = 1;
            view->UpdateEventList();
            wnd.show();
            // (The row measures are the view's own.)
            const QAbstractItemView* list = wnd.GetList();
            const QHeaderView* header = wnd.GetList()->header();
            ASSERT_EQ(list->model()->rowCount(), int(std::size(states)) + 1);
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                view->m_pCurrentEvent = view->GetEventListModel()->EventAt(row);
                view->m_nCurrentEventSide = 1;
                const QModelIndex name = list->model()->index(row, 0);
                EXPECT_GE(header->sectionSize(0), list->sizeHintForIndex(name).width())
                    << name.data().toString().toStdString() << (order[0] == LANG_ENGLISH ? ", English" : ", Russian")
                    << " first";
            }
            EXPECT_GE(header->sectionSize(1), list->sizeHintForColumn(1))
                << list->model()->index(0, 1).data().toString().toStdString();
            for (int c = 0; c < header->count(); ++c)
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                    << list->model()->headerData(c, Qt::Horizontal).toString().toStdString();
        }
    }
}

TEST(ListWindowsApp, TheTemplateListShowsAgainAtTheNextStart)
{
    const auto templates = [](frametest::DemoApp& demo) {
        return qobject_cast<AddEventListWnd*>(demo.app.GetMainFrame()->GetToolWindow(ID_WINDOW_EVENT_TEMPLATES));
    };
    {
        frametest::DemoApp demo;
        ASSERT_TRUE(demo.started);
        AddEventListWnd* wnd = templates(demo);
        ASSERT_NE(wnd, nullptr);
        EXPECT_FALSE(wnd->isVisible()) << "a first start shows no list";
        EXPECT_TRUE(demo.Command(ID_WINDOW_EVENT_TEMPLATES));
        EXPECT_TRUE(wnd->isVisible());
    }
    {
        frametest::DemoApp demo;
        ASSERT_TRUE(demo.started);
        AddEventListWnd* wnd = templates(demo);
        ASSERT_NE(wnd, nullptr);
        EXPECT_TRUE(frametest::Spin(2000, [wnd] { return wnd->isVisible(); }));
    }
    RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("AddEventListWnd"));
}

// At a first start each list opens where its title bar lies under no other
// list, nor over the title bar of another, and the lists of the right edge
// as wide as their columns: they stood a sixth of the work area wide
// whatever their columns, each one's frame over the title bar of the one
// below, and the save history on the events list.
TEST(ListWindowsApp, TheListsFirstOpenShowingTheirColumnsAndEveryTitleBar)
{
    frametest::DemoApp demo;
    ASSERT_TRUE(demo.started);
    CMainFrame* frame = demo.app.GetMainFrame();
    ASSERT_TRUE(frametest::Spin(5000, [frame] { return frame->findChild<FileList*>() != nullptr; }));
    std::vector<CListToolWnd*> lists;
    for (const UINT id : {ID_WINDOW_EVENT_TEMPLATES, ID_WINDOW_EVENTS, ID_WINDOW_INTERVALS, ID_WINDOW_MONTAGES,
                          ID_SAVE_HISTORY, ID_FILES_INDEX}) {
        auto* list = qobject_cast<CListToolWnd*>(frame->GetToolWindow(id));
        ASSERT_NE(list, nullptr) << id;
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
        lists.push_back(list);
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const CListToolWnd* list : lists) {
        const std::string name = list->windowTitle().toStdString();
        const QRect outside = list->frameGeometry();
        EXPECT_TRUE(area.contains(outside)) << name;
        const QRect titleBar(outside.topLeft(), QPoint(outside.right(), list->geometry().top() - 1));
        ASSERT_FALSE(titleBar.isEmpty()) << "the platform frames its windows";
        for (const CListToolWnd* other : lists) {
            EXPECT_TRUE(other == list || !other->frameGeometry().intersects(titleBar))
                << name << " under " << other->windowTitle().toStdString();
        }
        // The file list's columns take more than the room the others leave.
        const QTreeView* view = list->GetList();
        if (!view->isHeaderHidden() && !qobject_cast<const FileList*>(list)) {
            EXPECT_GE(view->viewport()->width(), view->header()->length()) << name;
        }
    }
}

// The floating lists wait for the main window's first picture; their
// commands are offered before it and make them when chosen.
TEST(ListWindowsApp, TheListsComeAfterTheFirstPictureOrWhenAskedFor)
{
    {
        frametest::DemoApp demo;
        ASSERT_TRUE(demo.started);
        CMainFrame* frame = demo.app.GetMainFrame();
        EXPECT_EQ(frame->findChild<EventsList*>(), nullptr) << "made before the main window showed";
        CCmdUI ui(ID_WINDOW_EVENTS);
        frame->GetRouter().OnUpdateCommand(ID_WINDOW_EVENTS, ui);
        EXPECT_TRUE(ui.Enabled() && *ui.Enabled());
        EXPECT_TRUE(frametest::Spin(5000, [frame] { return frame->findChild<EventsList*>() != nullptr; }));
    }
    {
        frametest::DemoApp demo;
        ASSERT_TRUE(demo.started);
        EXPECT_TRUE(demo.Command(ID_WINDOW_EVENTS));
        auto* events = demo.app.GetMainFrame()->findChild<EventsList*>();
        ASSERT_NE(events, nullptr);
        EXPECT_TRUE(events->isVisible());
        EXPECT_TRUE(demo.Command(ID_WINDOW_EVENTS));
    }
    RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("EventsList"));
}
