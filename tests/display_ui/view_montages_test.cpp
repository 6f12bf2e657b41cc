// The view's montage list: its start from library and record, the montage
// commands and their states, two views that share the library through
// update hint 8, and the editors reached from the label column.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "display/ui/CVmView.h"
#include "model/AppServices.h"
#include "model/MontageDialogs.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/model/MontageTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace displaytest;

namespace {

// The application as far as the montage list reaches it: hints go to the
// views of every record, as the document template sends them.
class TestApp final : public AppServices
{
public:
    TestApp() { SetAppServices(this); }
    ~TestApp() override { SetAppServices(nullptr); }
    CPoint GetElectrodePlace(const QString&) const override { return {}; }
    bool IsMasterMode() const override { return false; }
    void UpdateAllDocViews(QObject* sender, int hint) override
    {
        hints.push_back(hint);
        for (CVmDoc* doc : docs)
            doc->UpdateAllViews(qobject_cast<CVmView*>(sender), UINT(hint));
    }
    MontageDialogs* GetMontageDialogs() const override { return dialogs; }

    std::vector<CVmDoc*> docs;
    std::vector<int> hints;
    MontageDialogs* dialogs = nullptr;
};

// A trace dialog that renames the trace it is given.
class RenamingDialogs final : public MontageDialogs
{
public:
    int EditMontage(CMontage&, const QStringList&) override { return IDCANCEL; }
    bool EditTrace(TraceProperties& fields) override
    {
        edited = fields.first;
        fields.name = QStringLiteral("renamed");
        return true;
    }
    QString edited;
};

class ViewMontagesTest : public ::testing::Test, public PaneFixture
{
protected:
    void SetUp() override
    {
        AddChunk(1000, 4, 500, [](int, std::int64_t) { return 0.0; });
        AddMonopolarMontage(4);
        app.docs = {&doc, &otherDoc};
        view = MakeView(doc);
    }
    std::unique_ptr<CVmView> MakeView(CVmDoc& record)
    {
        auto made = std::make_unique<CVmView>(&record);
        made->resize(800, 400);
        made->GetMontageLibrary().SetExchangeFolder(folder);
        made->OnInitialUpdate();
        made->RecalcLayout();
        return made;
    }
    // The command's enabled state as its update handler gives it (-1: not
    // said).
    int Enabled(UINT id)
    {
        CCmdUI ui(id);
        EXPECT_TRUE(view->OnUpdateCommand(id, ui)) << id;
        return ui.Enabled().has_value() ? int(*ui.Enabled()) : -1;
    }
    QStringList Names(CVmView& v)
    {
        QStringList names;
        for (int i = 0; i < v.GetMontageLibrary().GetSize(); ++i)
            names << v.GetMontageLibrary().GetAt(i)->m_strName;
        return names;
    }

    montagetest::ScopedMontageLibrary library;
    TestApp app;
    CScriptedPrompts prompts{[](const QString& failure) { ADD_FAILURE() << failure.toStdString(); }};
    CVmDoc otherDoc;
    std::unique_ptr<CVmView> view;
};

} // namespace

TEST_F(ViewMontagesTest, TheRecordsMontageAmongTheLibrarysAndTheCommandsStates)
{
    // The library was empty: it gets its "mono" again. The record brought
    // a montage of that name too, listed under a name of its own; it stays
    // current, and it is the record's only, so it can be saved.
    EXPECT_EQ(Names(*view), (QStringList{QStringLiteral("mono"), QStringLiteral("mono 1")}));
    EXPECT_EQ(view->GetCurrentMontage()->GetTraceCount(), 4);
    EXPECT_EQ(view->GetCurrentMontage()->m_bLibrary, 0);
    EXPECT_EQ(Enabled(ID_MONTAGE_SAVE), 1);
    EXPECT_EQ(Enabled(ID_MONTAGE_SET_DEFAULT), 0);
    EXPECT_EQ(Enabled(ID_MONTAGE_IMPORT), 0);
    EXPECT_EQ(Enabled(ID_MONTAGE_NEW), 1);
    EXPECT_EQ(Enabled(ID_NEXT_MONTAGE), 0);
    EXPECT_EQ(Enabled(ID_PREV_MONTAGE), 0);
    EXPECT_EQ(Enabled(ID_MONTAGE_EDIT), 0) << "no editor yet";

    ASSERT_TRUE(view->OnCommand(ID_MONTAGE_SAVE));
    EXPECT_EQ(Enabled(ID_MONTAGE_SAVE), 0);
    EXPECT_EQ(Enabled(ID_MONTAGE_SET_DEFAULT), 1);
    ASSERT_TRUE(view->OnCommand(ID_MONTAGE_COPY));
    EXPECT_EQ(view->GetCurrentMontage()->m_strName, QStringLiteral("Copy of mono 1"));
    EXPECT_EQ(Enabled(ID_PREV_MONTAGE), 1);
    ASSERT_TRUE(view->OnCommand(ID_PREV_MONTAGE));
    EXPECT_EQ(view->GetCurrentMontage()->m_strName, QStringLiteral("mono 1"));
    EXPECT_EQ(Enabled(ID_NEXT_MONTAGE), 1);
    // The record holds what the view shows, and the view's current one.
    ASSERT_EQ(doc.m_Montages.GetSize(), 3);
    EXPECT_EQ(doc.m_nCurMontage, 1);

    ASSERT_TRUE(view->OnCommand(ID_NEXT_MONTAGE));
    ASSERT_TRUE(view->OnCommand(ID_MONTAGE_SET_DEFAULT));
    ASSERT_TRUE(view->OnCommand(ID_MONTAGE_EXPORT));
    EXPECT_EQ(Enabled(ID_MONTAGE_IMPORT), 1);
    // A library montage leaves the library and the other views; storing in
    // the record tells every view of every record to start its live data
    // again.
    app.hints.clear();
    prompts.ExpectMessageBox(QStringLiteral("You are deleteing montage Copy of mono 1"), IDYES);
    ASSERT_TRUE(view->OnCommand(ID_MONTAGE_DELETE));
    EXPECT_EQ(app.hints, (std::vector<int>{int(HINT_MONTAGE_LIBRARY), int(HINT_RESET_LIVE_CACHE)}));
    EXPECT_TRUE(prompts.AllAnswered());
}

TEST_F(ViewMontagesTest, ASaveInOneViewReachesTheOtherThroughHint8)
{
    auto other = MakeView(otherDoc); // an empty record: the library's "mono"
    ASSERT_EQ(Names(*other), QStringList{QStringLiteral("mono")});
    ASSERT_EQ(Names(*view), (QStringList{QStringLiteral("mono"), QStringLiteral("mono 1")}));
    view->GetMontageLibrary().GetCurrentMontage()->m_strName = QStringLiteral("four");
    ASSERT_TRUE(view->OnCommand(ID_MONTAGE_SAVE));
    EXPECT_EQ(Names(*other), (QStringList{QStringLiteral("mono"), QStringLiteral("four")}));
    EXPECT_EQ(other->GetCurrentMontage()->m_strName, QStringLiteral("mono"));
    EXPECT_EQ(Names(*view), (QStringList{QStringLiteral("mono"), QStringLiteral("four")}))
        << "the saving view does not load again";
}

TEST_F(ViewMontagesTest, TheLabelColumnReachesTheTraceDialog)
{
    RenamingDialogs dialogs;
    // Without the dialog the commands are greyed and a double click does
    // nothing.
    view->m_nMenuTrace = 1;
    EXPECT_EQ(Enabled(ID_TRACE_EDIT), 0);
    EXPECT_EQ(Enabled(ID_TRACE_EDIT_MONTAGE), 0);
    const QPoint trace2(20, view->GetTraceRect(2).top + 2);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, trace2);
    EXPECT_TRUE(dialogs.edited.isEmpty());

    app.dialogs = &dialogs;
    EXPECT_EQ(Enabled(ID_TRACE_EDIT), 1);
    EXPECT_EQ(Enabled(ID_TRACE_EDIT_MONTAGE), 1);
    ASSERT_TRUE(view->OnCommand(ID_TRACE_EDIT));
    EXPECT_EQ(dialogs.edited, QStringLiteral("E2"));
    EXPECT_EQ(view->GetCurrentMontage()->TraceAt(1)->m_strName, QStringLiteral("renamed"));
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, trace2);
    EXPECT_EQ(dialogs.edited, QStringLiteral("E3"));
    EXPECT_EQ(doc.m_Montages[doc.m_nCurMontage]->TraceAt(2)->m_strName, QStringLiteral("renamed"));
}
