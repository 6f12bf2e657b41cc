// The montage editor's model: where the head scheme puts electrodes and
// pseudo-electrodes, which node a click hits, traces drawn from node to
// node, rows moved, pseudo-electrodes named and composed, and the list's
// rows.

#include "core/messages/CScriptedPrompts.h"
#include "core/strings/StringTable.h"
#include "model/MontageEditorListModel.h"
#include "model/MontageEditorModel.h"
#include "model/MontageStringIds.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <numbers>

namespace {

// Fp1, A2, Cz and O1 placed; the picture 400 x 400 at (10, 20): the node
// radius is 10.
struct Editor {
    MontageEditorModel model;

    explicit Editor(const QStringList& extra = {})
    {
        const QHash<QString, CPoint> places = {{"Fp1", {35, 13}}, {"A2", {100, 45}},
                                               {"Cz", {50, 53}},  {"O1", {35, 93}}};
        // The names keep this order as indices: Fp1 0, A2 1, Cz 2, O1 3, and extra names from 4
        // on. The lambda holds its own copy of the hash, so it does not depend on the
        // constructor's local; a name missing from the hash yields the default point, which the
        // model takes to mean "no place".
        model.SetElectrodes(QStringList{"Fp1", "A2", "Cz", "O1"} + extra,
                            [places](const QString& name) { return places.value(name); });
        model.SetPictureRect(CRect(10, 20, 410, 420));
    }
    // Pass names of listed electrodes: an unknown one makes indexOf return -1, which goes to the
    // model as the index. Pseudo-electrodes are not found this way.
    CPoint At(const QString& name) const
    {
        return model.GetElectrodePoint(int(model.GetElectrodes().indexOf(name)));
    }
    // Fills the montage directly instead of through an editor command, so the cached points have
    // to be refreshed by hand afterwards; without UpdatePseudoPoints the model would not learn of
    // the addition. The new object is handed to the montage and not deleted here.
    void AddPseudo(const QString& name, const QStringList& members)
    {
        auto* pseudo = new PseudoEl;
        pseudo->m_strName = name;
        pseudo->m_electrodes = members;
        model.GetMontage().AddPseudoEl(pseudo);
        model.UpdatePseudoPoints();
    }
    // Traces are told apart by m_strFirst, set to "0", "1", "2" and so on, which lets TraceOrder
    // show where each one went.
    void AddTraces(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* trace = new CVmTrace;
            trace->m_strFirst = QString::number(i);
            model.GetMontage().AddTrace(trace);
        }
    }
    QStringList TraceOrder() const
    {
        QStringList order;
        for (qsizetype i = 0; i < model.GetMontage().m_traces.GetSize(); ++i)
            order << model.GetMontage().m_traces[i]->m_strFirst;
        return order;
    }
};

} // namespace

TEST(MontageEditor, NamesWithoutAPlaceFillRowsOfElevenBelowTheHead)
{
    // X1 to X12 get indices 4 to 15 behind the four placed names. Columns are 10 percent apart
    // from 0 to 100, hence eleven a row: index 14 ends the first row at (100, 110), and index 15
    // opens the next one 8 percent lower, at (0, 118).
    QStringList unplaced;
    for (int i = 1; i <= 12; ++i)
        unplaced << QStringLiteral("X%1").arg(i);
    Editor e(unplaced);
    EXPECT_EQ(e.model.GetElectrodePlace(0), CPoint(35, 13));
    EXPECT_EQ(e.model.GetElectrodePlace(4), CPoint(0, 110));
    EXPECT_EQ(e.model.GetElectrodePlace(5), CPoint(10, 110));
    EXPECT_EQ(e.model.GetElectrodePlace(14), CPoint(100, 110));
    EXPECT_EQ(e.model.GetElectrodePlace(15), CPoint(0, 118));
    EXPECT_EQ(e.model.GetLowestPlace(), 118);
    // O1 at 93 is the lowest place here, yet the answer is 100: the head's full height counts as a
    // minimum.
    EXPECT_EQ(Editor().model.GetLowestPlace(), 100);
    // Percent to client pixels with integer division.
    EXPECT_EQ(e.At("Fp1"), CPoint(10 + 35 * 400 / 100, 20 + 13 * 400 / 100));
    // Fp1 lies at (150, 72) and the radius is 10, so the rectangle starts at 140 and 62. Its right
    // and bottom edges are exclusive, so they are 150 + 10 + 1 = 161 and 72 + 10 + 1 = 83.
    EXPECT_EQ(e.model.GetElectrodeRect(0), CRect(140, 62, 161, 83));
}

TEST(MontageEditor, AClickHitsTheNearestNodeWithinTheRadius)
{
    Editor e;
    e.AddPseudo("Mid", {"Fp1", "Cz"});
    ASSERT_EQ(e.model.GetNodeRadius(), 10);
    const CPoint cz = e.At("Cz");
    // Offsets from Cz. The distance is Euclidean and the limit inclusive: (6, 8) is exactly 10
    // away and hits, while (6, 9) is about 10.8 away and misses, so the distance may not be cut
    // down to a whole number before it is compared.
    const struct {
        int dx, dy;
        const char* hit;
    } cases[] = {
        {0, 0, "Cz"}, {10, 0, "Cz"}, {0, -10, "Cz"}, {6, 8, "Cz"}, // exactly r away
        {11, 0, ""},  {0, 11, ""},   {6, 9, ""},                   // r + 1, and 10.8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(e.model.HitTest(CPoint(cz.x + c.dx, cz.y + c.dy), false, false),
                  QString::fromLatin1(c.hit));
    }
    // The second argument lifts the radius limit. The point (410, 232) is 32 below A2 at (410,
    // 200), far outside the radius, but A2 is still the nearest node.
    EXPECT_EQ(e.model.HitTest(CPoint(cz.x + 200, cz.y), true, false), QStringLiteral("A2"));
    // A pseudo-electrode on a node's point loses the tie to the electrode,
    // and is not looked at when electrodes alone count.
    const CPoint mid = e.model.GetPseudoPoint(0);
    EXPECT_EQ(e.model.HitTest(mid, false, false), QStringLiteral("Mid"));
    EXPECT_EQ(e.model.HitTest(mid, false, true), QString());
    // With Cz as its one member the pseudo-electrode lands on Cz's own point, so both are at
    // distance 0 from the click.
    e.AddPseudo("OnCz", {"Cz"});
    EXPECT_EQ(e.model.HitTest(cz, false, false), QStringLiteral("Cz"));
}

TEST(MontageEditor, APseudoElectrodeSitsAtTheMeanOfItsMembers)
{
    Editor e;
    // "Nowhere" is no known node. It must drop out of the divisor as well as the sum: Fp1 (150,
    // 72) and A2 (410, 200) give (280, 136), a division by two and not by three.
    e.AddPseudo("Front", {"Fp1", "A2", "Nowhere"});
    e.AddPseudo("Both", {"Front", "O1"}); // another pseudo-electrode counts
    e.AddPseudo("Empty", {});
    const CPoint fp1 = e.At("Fp1"), a2 = e.At("A2"), o1 = e.At("O1");
    const CPoint front((fp1.x + a2.x) / 2, (fp1.y + a2.y) / 2);
    EXPECT_EQ(e.model.GetPseudoPoint(0), front);
    EXPECT_EQ(e.model.GetPseudoPoint(1), CPoint((front.x + o1.x) / 2, (front.y + o1.y) / 2));
    // No members means no mean to take; the point stays at the origin instead of dividing by zero.
    EXPECT_EQ(e.model.GetPseudoPoint(2), CPoint());
    EXPECT_EQ(e.model.GetNodeRect("Front"), e.model.GetPseudoRect(0));
    EXPECT_EQ(e.model.GetNodeRect("Nowhere"), CRect());
    // They follow the picture.
    e.model.SetPictureRect(CRect(0, 0, 800, 800));
    EXPECT_EQ(e.model.GetElectrodePoint(2), CPoint(400, 424));
    // No UpdatePseudoPoints is called here, so SetPictureRect has to recompute the points itself.
    // In the 800 pixel picture Fp1, A2 and O1 have y 104, 360 and 744; "Front" gets 232 and "Both"
    // (232 + 744) / 2 = 488, with integer division at both steps.
    EXPECT_EQ(e.model.GetPseudoPoint(1).y, (((104 + 360) / 2) + 744) / 2);
}

TEST(MontageEditor, ADragFromNodeToNodeMakesATraceFromTheEndToTheStart)
{
    Editor e;
    // From Fp1 to A2: first A2, second Fp1.
    ASSERT_TRUE(e.model.BeginNewTrace(e.At("Fp1")));
    e.model.MoveNewTrace(CPoint(e.At("A2").x - 40, e.At("A2").y)); // nearest, at any distance
    ASSERT_NE(e.model.GetNewTrace(), nullptr);
    EXPECT_EQ(e.model.GetNewTrace()->m_strFirst, QStringLiteral("A2"));
    // The result is the index of the added trace, or -1 when the drag made none.
    EXPECT_EQ(e.model.EndNewTrace(), 0);
    const CVmTrace* trace = e.model.GetMontage().m_traces[0];
    EXPECT_EQ(trace->m_strFirst, QStringLiteral("A2"));
    EXPECT_EQ(trace->m_strSecond, QStringLiteral("Fp1"));
    EXPECT_EQ(e.model.GetNewTrace(), nullptr);

    // Released where it began, or never moved: nothing.
    ASSERT_TRUE(e.model.BeginNewTrace(e.At("Cz")));
    e.model.MoveNewTrace(e.At("Cz"));
    EXPECT_EQ(e.model.EndNewTrace(), -1);
    ASSERT_TRUE(e.model.BeginNewTrace(e.At("Cz")));
    EXPECT_EQ(e.model.EndNewTrace(), -1);
    // A press away from every node starts none.
    EXPECT_FALSE(e.model.BeginNewTrace(CPoint(0, 0)));
    EXPECT_EQ(e.model.GetMontage().m_traces.GetSize(), 1);
}

TEST(MontageEditor, AnArrowRunsFromTheSecondToTheFirstBentByItsSide)
{
    Editor e;
    CVmTrace t;
    CPoint from, to;
    double angle = 0;
    t.m_strFirst = QStringLiteral("A2");
    t.m_strSecond = QStringLiteral("Fp1");
    ASSERT_TRUE(e.model.GetTraceChord(t, from, to, angle));
    EXPECT_EQ(from, e.At("Fp1"));
    EXPECT_EQ(to, e.At("A2"));
    EXPECT_DOUBLE_EQ(angle, std::numbers::pi / 4);
    // Swapping the ends reverses the direction of the arrow, and with it the sign of the bend.
    std::swap(t.m_strFirst, t.m_strSecond);
    ASSERT_TRUE(e.model.GetTraceChord(t, from, to, angle));
    EXPECT_DOUBLE_EQ(angle, -std::numbers::pi / 4);
    // No arrow to an unknown node, to nothing, or to itself.
    for (const char* second : {"Nowhere", "", "A2"}) {
        t.m_strFirst = QStringLiteral("A2");
        t.m_strSecond = QString::fromLatin1(second);
        EXPECT_FALSE(e.model.GetTraceChord(t, from, to, angle)) << second;
    }
}

TEST(MontageEditor, MovedRowsFormOneBlockAtTheDropIndexOnBothTabs)
{
    // The drop index counts rows before the move, so moved rows above it are taken off: {1, 3}
    // dropped at 5 start at 5 - 2 = 3, and {0, 4} dropped at 2 start at 2 - 1 = 1. The block keeps
    // list order whatever order the rows are given in, and the result of MoveRows is the new index
    // of its first row.
    const struct {
        std::vector<int> rows;
        int drop;
        const char* order;
        int first;
    } cases[] = {
        {{1, 3}, 5, "0 2 4 1 3", 3},
        {{3, 1}, 0, "1 3 0 2 4", 0},
        {{0, 4}, 2, "1 0 4 2 3", 1},
        {{2}, 3, "0 1 2 3 4", 2},
        {{1, 9, -1}, 99, "0 2 3 4 1", 4}, // rows past the end and the drop held in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        Editor traces;
        traces.AddTraces(5);
        EXPECT_EQ(traces.model.MoveRows(MontageEditorModel::kTracesTab, c.rows, c.drop), c.first);
        EXPECT_EQ(traces.TraceOrder().join(' '), QString::fromLatin1(c.order));

        Editor pseudos;
        // One trace beside the pseudo-electrodes shows, at the end of the loop, that a move on
        // this tab leaves the other list alone.
        pseudos.AddTraces(1);
        // Odd names sit on Fp1 and even ones on O1, so the position of a row's point reveals which
        // pseudo-electrode it was computed for.
        for (int i = 0; i < 5; ++i)
            pseudos.AddPseudo(QString::number(i), {i % 2 ? "Fp1" : "O1"});
        EXPECT_EQ(pseudos.model.MoveRows(MontageEditorModel::kPseudoTab, c.rows, c.drop), c.first);
        QStringList order;
        for (int i = 0; i < 5; ++i) {
            order << pseudos.model.GetMontage().m_pseudoEls[i]->m_strName;
            // Their points moved with them.
            EXPECT_EQ(pseudos.model.GetPseudoPoint(i), pseudos.At(order.back().toInt() % 2 ? "Fp1" : "O1"));
        }
        EXPECT_EQ(order.join(' '), QString::fromLatin1(c.order));
        EXPECT_EQ(pseudos.TraceOrder(), QStringList{"0"});
    }
}

TEST(MontageEditor, NewPseudoElectrodesTakeTheFirstFreeName)
{
    Editor e;
    EXPECT_EQ(e.model.AddPseudo(), 0);
    EXPECT_EQ(e.model.GetMontage().m_pseudoEls[0]->m_strName, QStringLiteral("Pseudo"));
    // The plain name comes first and numbering starts at 2, so with "Pseudo" and "Pseudo 2" taken
    // the next is "Pseudo 3". Once row 0 is deleted the plain name is free again, though "Pseudo
    // 2" remains.
    e.AddPseudo("Pseudo 2", {});
    EXPECT_EQ(MontageEditorModel::MakeUniquePseudoName(e.model.GetMontage()), QStringLiteral("Pseudo 3"));
    e.model.DeleteRow(MontageEditorModel::kPseudoTab, 0);
    EXPECT_EQ(MontageEditorModel::MakeUniquePseudoName(e.model.GetMontage()), QStringLiteral("Pseudo"));
}

TEST(MontageEditor, TypedMembersLeaveOutSeparatorsAndKeepQuotedNames)
{
    Editor e;
    e.AddPseudo("Pseudo 2", {"Fp1"});
    e.AddPseudo("P", {"O1"});
    // Comma, semicolon, equals sign and blank all separate members, and quotes keep a name with a
    // blank whole. Members need not be known electrodes: Fp2 is accepted although the editor has
    // none. An empty result string means the text was taken.
    const struct {
        const char* typed;
        QStringList members;
    } cases[] = {
        {"Fp1, Fp2", {"Fp1", "Fp2"}},
        {"Fp1;A2 = Cz", {"Fp1", "A2", "Cz"}},
        {"\"Pseudo 2\" Cz", {"Pseudo 2", "Cz"}},
        {",", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(e.model.SetPseudoMembers(1, QString::fromLatin1(c.typed)), QString()) << c.typed;
        EXPECT_EQ(e.model.GetMontage().m_pseudoEls[1]->m_electrodes, c.members) << c.typed;
    }
    // What the dialog shows reads back as the same members.
    e.model.SetPseudoMembers(1, QStringLiteral("\"Pseudo 2\" Cz"));
    // Each member is followed by a blank, the last one included, and a name containing a blank is
    // put back in quotes so that it reads back as one member.
    EXPECT_EQ(e.model.GetPseudoMembersText(1), QStringLiteral("\"Pseudo 2\" Cz "));
    // "Pseudo 2" has Fp1 as its one member and so shares its point, which makes this the mean of
    // Fp1 and Cz. SetPseudoMembers refreshes the points without further calls.
    EXPECT_EQ(e.model.GetPseudoPoint(1), CPoint((e.At("Fp1").x + e.At("Cz").x) / 2,
                                                (e.At("Fp1").y + e.At("Cz").y) / 2));
    // A member the montage text cannot carry is refused; nothing changes.
    EXPECT_NE(e.model.SetPseudoMembers(1, QStringLiteral("Fp1 \"a,b\"")), QString());
    EXPECT_EQ(e.model.GetMontage().m_pseudoEls[1]->m_electrodes, (QStringList{"Pseudo 2", "Cz"}));
}

TEST(MontageEditor, RenamingRefusesDuplicateAndEmptyPseudoElectrodeNames)
{
    Editor e;
    e.AddTraces(1);
    e.AddPseudo("A", {});
    e.AddPseudo("B", {});
    const int pseudo = MontageEditorModel::kPseudoTab;
    // RenameRow reports through its result: an empty string for success, otherwise the message to
    // show, with the old name kept.
    EXPECT_EQ(e.model.RenameRow(pseudo, 1, "A"), LoadStr(IDS_PSEUDO_EXISTS));
    EXPECT_EQ(e.model.RenameRow(pseudo, 1, ""), LoadStr(IDS_PSEUDO_NAME_EMPTY));
    EXPECT_NE(e.model.RenameRow(pseudo, 1, "B,C"), QString());
    EXPECT_EQ(e.model.GetMontage().m_pseudoEls[1]->m_strName, QStringLiteral("B"));
    EXPECT_EQ(e.model.RenameRow(pseudo, 1, "B"), QString()); // its own name
    EXPECT_EQ(e.model.RenameRow(pseudo, 1, "a"), QString()); // compared exactly
    EXPECT_EQ(e.model.GetMontage().m_pseudoEls[1]->m_strName, QStringLiteral("a"));
    // A trace may lose its name; it may not take a comma.
    EXPECT_EQ(e.model.RenameRow(MontageEditorModel::kTracesTab, 0, "Eye"), QString());
    EXPECT_EQ(e.model.GetMontage().m_traces[0]->m_strName, QStringLiteral("Eye"));
    EXPECT_NE(e.model.RenameRow(MontageEditorModel::kTracesTab, 0, "x,y"), QString());
    EXPECT_EQ(e.model.RenameRow(MontageEditorModel::kTracesTab, 0, ""), QString());
    EXPECT_EQ(e.model.GetMontage().m_traces[0]->m_strName, QString());
}

TEST(MontageEditor, MakeTestGivesOneTracePerElectrode)
{
    Editor e;
    e.AddTraces(3);
    e.AddPseudo("P", {"Cz"});
    // MakeTest replaces the montage's contents: the three old traces and the pseudo-electrode go,
    // and each electrode, in list order, becomes the first name of a trace without a second.
    e.model.MakeTest();
    EXPECT_EQ(e.TraceOrder(), (QStringList{"Fp1", "A2", "Cz", "O1"}));
    EXPECT_EQ(e.model.GetMontage().m_pseudoEls.GetSize(), 0);
    EXPECT_EQ(e.model.GetMontage().m_traces[0]->m_strSecond, QString());
}

TEST(MontageEditor, ListRowsShowNamesPropertiesAndMembers)
{
    Editor e;
    auto* trace = new CVmTrace;
    trace->m_strFirst = QStringLiteral("Fp1");
    trace->m_strSecond = QStringLiteral("A2");
    trace->m_dSensitivity = 7;
    trace->m_dLowPass = 70;
    trace->m_dHighPass = 0.53;
    trace->m_nColor = 5;
    e.model.GetMontage().AddTrace(trace);
    auto* plain = new CVmTrace;
    plain->m_strFirst = QStringLiteral("Cz");
    plain->m_strName = QStringLiteral("Vertex");
    e.model.GetMontage().AddTrace(plain);
    e.AddPseudo("Ears", {"A1", "A2"});

    MontageEditorListModel list(e.model);
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.data(list.index(0, 0)).toString(), QStringLiteral("Fp1-A2"));
    // The order is sensitivity, low pass, high pass, each with its unit and a trailing blank.
    // Values that were not set are left out, so the plain trace below shows an empty text.
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), QStringLiteral("7 uV/mm 70 Hz 0.53 Hz "));
    EXPECT_EQ(list.data(list.index(0, 0), MontageEditorListModel::ColorRole).toInt(), 5);
    EXPECT_EQ(list.data(list.index(1, 0)).toString(), QStringLiteral("Vertex"));
    EXPECT_EQ(list.data(list.index(1, 1)).toString(), QString());
    EXPECT_EQ(list.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("name"));
    // Switching the tab changes what the same model lists: the two traces give way to the one
    // pseudo-electrode.
    list.SetTab(MontageEditorModel::kPseudoTab);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.data(list.index(0, 0)).toString(), QStringLiteral("Ears"));
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), QStringLiteral("A1 A2 "));
    EXPECT_FALSE(list.flags(list.index(0, 1)) & Qt::ItemIsEditable);
}

TEST(MontageEditor, ARefusedRenameIsToldAfterTheEditAndKeepsTheName)
{
    Editor e;
    e.AddTraces(1);
    e.AddPseudo("A", {});
    e.AddPseudo("B", {});
    MontageEditorListModel list(e.model);
    int renamed = 0;
    QObject::connect(&list, &MontageEditorListModel::renamed, [&] { ++renamed; });
    list.SetTab(MontageEditorModel::kPseudoTab);
    CScriptedPrompts prompts(vmtest::FailTest);
    prompts.ExpectMessageBox(LoadStr(IDS_PSEUDO_EXISTS), IDOK);
    EXPECT_FALSE(list.setData(list.index(1, 0), QStringLiteral("A")));
    EXPECT_EQ(prompts.History().size(), 0u); // not while the editor closes
    // The message is queued by setData and shown when the event loop runs, so this call stands in
    // for the loop. Before it the prompt history has to be empty.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(prompts.AllAnswered());
    EXPECT_EQ(prompts.History().at(0).type & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(e.model.GetMontage().m_pseudoEls[1]->m_strName, QStringLiteral("B"));
    EXPECT_TRUE(list.setData(list.index(1, 0), QStringLiteral("C")));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(e.model.GetMontage().m_pseudoEls[1]->m_strName, QStringLiteral("C"));
    EXPECT_EQ(renamed, 1) << "the refused name changed nothing";
    // Confirming a trace's shown name gives it no name of its own.
    list.SetTab(MontageEditorModel::kTracesTab);
    // A trace without a name displays its two ends joined by a hyphen, here "0" and an empty
    // second. Storing that text would freeze it as a fixed name, so setData turns it down.
    EXPECT_FALSE(list.setData(list.index(0, 0), QStringLiteral("0-")));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(e.model.GetMontage().m_traces[0]->m_strName, QString());
}
