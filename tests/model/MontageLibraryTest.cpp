// The montage library over the process's settings store (a temporary
// file): the list a view builds from library and record, its commands, the
// exchange file, the editors' answers and the rows of the montage list
// window.

#include "core/messages/CScriptedPrompts.h"
#include "core/messages/UpdateHints.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "model/CHookup.h"
#include "model/MontageDialogs.h"
#include "model/MontageExchange.h"
#include "model/MontageListModel.h"
#include "model/MontageText.h"
#include "tests/model/ModelTestUtil.h"
#include "tests/model/MontageTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <functional>

namespace {

// Section and key of the setting that holds the default montage's name.
const QString kMain = QStringLiteral("Main");
const QString kDefault = QStringLiteral("sDefaultMontage");

// Writes to the store behind the library's back, so a test calls it before InitMontages, which
// reads the values into the list.
void StoreMontage(const QString& name, const QString& text)
{
    CRegistryKey(MontageLibrary::kLibraryKey).SetString(name, text);
}

QString Stored(const QString& name)
{
    return CRegistryKey(MontageLibrary::kLibraryKey).GetString(name);
}

// Lists the raw values in the order of the store. That covers montages the library leaves out of
// its list, and shows a renamed value moving to the end.
QStringList StoredNames()
{
    const CRegistryKey key(MontageLibrary::kLibraryKey);
    QStringList names;
    for (int i = 0; i < key.GetValueCount(); ++i)
        names << key.EnumValue(i);
    return names;
}

// Covers the whole list, library montages and those found in the record alone, in the order shown.
QStringList Names(const MontageLibrary& library)
{
    QStringList names;
    for (int i = 0; i < library.GetSize(); ++i)
        names << library.GetAt(i)->m_strName;
    return names;
}

// A montage text as the library writes it.
QString Ordered(int orderNumber, const char* traces = "Fp1,\tA1\t\n")
{
    // Ordered(4) gives "Fp1,\tA1\t\n[General]\nOrderNumber, 4\n". The tabs and line ends match
    // what ToText writes, so tests can compare it with a stored value directly. With empty traces
    // it yields the [General] section alone, to be appended to other text.
    return QString::fromUtf8(traces) + QStringLiteral("[General]\nOrderNumber, %1\n").arg(orderNumber);
}

// The name is not part of the montage text, so it is passed separately. The caller receives
// ownership, and the tests hand the result straight to a view's COwnedArray.
CMontage* NewMontage(const QString& name, const QString& text)
{
    auto* montage = new CMontage;
    montage->FromText(text);
    montage->m_strName = name;
    return montage;
}

// Descriptors of this process open on a file named \a fileName; counting
// them all would count what other threads open and close meanwhile.
int OpenFileCount(const QString& fileName)
{
    // Under Linux this folder holds one link per open descriptor. Links to sockets and pipes have
    // no file behind them, and QDir lists such entries when System is given. The target's file
    // name alone is compared, not its folder.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int open = 0;
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        open += QFileInfo(QFileInfo(fds.filePath(fd)).symLinkTarget()).fileName() == fileName ? 1 : 0;
    return open;
}

// A view of a record: what the list asks of it is noted, and a library
// change reaches the other views of the same bench as update hint 8.
class FakeView final : public MontageLibraryHost
{
public:
    // Views of one bench share this vector, which is how a library change in one finds the others.
    // It has to outlive each view, since the destructor removes the entry again.
    explicit FakeView(std::vector<FakeView*>& views) : m_views(views) { m_views.push_back(this); }
    ~FakeView() override { std::erase(m_views, this); }

    MontageRecord GetMontageRecord() override
    {
        // The library gets pointers, not copies: it adds montages to this view's array and writes
        // the current index, which is why tests can read both back from the view.
        return hasRecord ? MontageRecord{&montages, &current, title} : MontageRecord{};
    }
    const CHookup* GetMontageHookup() const override { return hookup; }
    bool IsHideHidden() const override { return hideHidden; }
    void OnCurrentMontageChanged() override { ++selections; }
    void OnMontageRenamed() override { ++renames; }
    void OnMontageTraceChanged() override { ++traceChanges; }
    // Notes every hint, then passes a library change on to the other views but not to the sender,
    // which made the change. The loop runs over a copy of the vector, so a view added or removed
    // meanwhile cannot invalidate the iteration.
    void UpdateAllDocViews(UINT hint) override
    {
        hints.push_back(hint);
        if (hint == HINT_MONTAGE_LIBRARY)
            for (FakeView* view : std::vector<FakeView*>(m_views))
                if (view != this)
                    view->library.OnLibraryChanged();
    }
    // Counts the hints this view sent, not those it received, so a test can demand one notice per
    // command however many values were rewritten.
    int LibraryHints() const { return int(std::count(hints.begin(), hints.end(), HINT_MONTAGE_LIBRARY)); }

    // Built before the members below it, so its constructor may keep the host pointer but must not
    // call back through it.
    MontageLibrary library{this};
    bool hasRecord = true;
    COwnedArray<CMontage> montages;
    int current = -1;
    QString title = QStringLiteral("patient");
    const CHookup* hookup = nullptr;
    bool hideHidden = false;
    int selections = 0;
    int renames = 0;
    int traceChanges = 0;
    std::vector<UINT> hints;

private:
    std::vector<FakeView*>& m_views;
};

// The editors as a test answers them.
class FakeDialogs final : public MontageDialogs
{
public:
    // Notes what was offered, then lets the test's function play the user. Without a function the
    // dialog counts as cancelled, which lets a test look at the offered names and change nothing.
    int EditMontage(CMontage& montage, const QStringList& electrodes) override
    {
        offered = electrodes;
        ++montageEdits;
        return editMontage ? editMontage(montage) : IDCANCEL;
    }
    // The fields are copied before the function may alter them, so "shown" holds what the dialog
    // opened with. An unset function means Cancel.
    bool EditTrace(TraceProperties& fields) override
    {
        shown = fields;
        ++traceEdits;
        return editTrace && editTrace(fields);
    }
    std::function<int(CMontage&)> editMontage;
    std::function<bool(TraceProperties&)> editTrace;
    QStringList offered;
    TraceProperties shown;
    int montageEdits = 0;
    int traceEdits = 0;
};

// Everything a test of the list needs, fresh: an empty library, a view with
// an empty record, scripted prompts and an exchange folder of its own.
struct Bench {
    // The folder is the last member declared; it is ready here because a constructor's body runs
    // after all members are built.
    Bench() { view.library.SetExchangeFolder(folder); }
    // Runs while the members still exist and fails the test if an expected prompt was not asked,
    // so the tests need no such check at their end.
    ~Bench() { EXPECT_TRUE(prompts.AllAnswered()); }

    MontageLibrary& Library() { return view.library; }
    QString ExchangeFile() const { return folder + u'/' + kMontageExchangeFileName; }
    // Replaces a file left from before. The file is closed when the function returns, so its bytes
    // are on disk before the library reads them.
    void WriteExchangeFile(const QByteArray& bytes) const
    {
        QFile file(ExchangeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The order of these members matters. The store's scope is entered first and left last, the
    // application services are set before the view exists and cleared after it is gone, and the
    // vector is there before the view registers in it.
    montagetest::ScopedMontageLibrary scope;
    modeltest::FakeApp app;
    // A prompt the test did not script is reported as a failure instead of waiting for an answer.
    CScriptedPrompts prompts{[](const QString& failure) { ADD_FAILURE() << failure.toStdString(); }};
    std::vector<FakeView*> views;
    FakeView view{views};
    QString folder = vmtest::MakeTempFolder(QStringLiteral("exchange"));
};

// Each case is a name for the trace and a function run on a bench of its own, so no montage,
// setting or expected prompt passes from one case to the next.
TEST(MontageLibrary, CasesOfTheLibrary)
{
    const struct {
        const char* name;
        std::function<void(Bench&)> run;
    } cases[] = {
        {"an empty store gives a current mono of 16 traces, then stored",
         [](Bench& b) {
             b.Library().InitMontages();
             ASSERT_EQ(Names(b.Library()), QStringList{QStringLiteral("mono")});
             const CMontage* mono = b.Library().GetCurrentMontage();
             ASSERT_EQ(mono->GetTraceCount(), 16);
             EXPECT_EQ(mono->TraceAt(15)->GetDisplayName(), QStringLiteral("O2-A2"));
             EXPECT_EQ(mono->m_bLibrary, 1);
             // The images are 0 for a montage of the record alone, 1 for one in the library and 2
             // for the default. The generated mono shows as default while the setting stays empty.
             EXPECT_EQ(b.Library().GetImage(0), 2); // the default, in memory only
             EXPECT_EQ(GetProfileString(kMain, kDefault), QString());
             EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("mono")});
             EXPECT_EQ(Stored(QStringLiteral("mono")), mono->ToText());
             ASSERT_EQ(b.view.montages.GetSize(), 1); // and the record holds a copy
             EXPECT_EQ(b.view.current, 0);
         }},
        {"OrderNumbers 1, 3, 2 are listed 3, 2, 1",
         [](Bench& b) {
             // A higher OrderNumber comes first in the list; the order in which the values were
             // stored is mixed here so that it cannot give the right answer by chance.
             StoreMontage(QStringLiteral("one"), Ordered(1));
             StoreMontage(QStringLiteral("three"), Ordered(3));
             StoreMontage(QStringLiteral("two"), Ordered(2));
             b.Library().InitMontages();
             EXPECT_EQ(Names(b.Library()), (QStringList{QStringLiteral("three"), QStringLiteral("two"),
                                                        QStringLiteral("one")}));
         }},
        {"equal OrderNumbers keep the order of the store",
         [](Bench& b) {
             // All three have the same number, and the names are stored against the alphabet: the
             // result z, y, x shows a stable sort with no fallback to names.
             for (const char* name : {"z", "y", "x"})
                 StoreMontage(QString::fromLatin1(name), Ordered(0));
             b.Library().InitMontages();
             EXPECT_EQ(Names(b.Library()),
                       (QStringList{QStringLiteral("z"), QStringLiteral("y"), QStringLiteral("x")}));
         }},
        {"a record whose current montage equals a library montage opens with that one current",
         [](Bench& b) {
             // The record's "b" is written without the tab and without an OrderNumber, yet counts
             // as equal to the library's, so the list has one "b" and not two. The record's
             // current montage outranks the stored default "a", which still shows image 2.
             StoreMontage(QStringLiteral("a"), Ordered(2));
             StoreMontage(QStringLiteral("b"), Ordered(1, "Cz\t\n"));
             WriteProfileString(kMain, kDefault, QStringLiteral("a"));
             b.view.montages.Add(NewMontage(QStringLiteral("b"), QStringLiteral("Cz\n")));
             b.view.current = 0;
             b.Library().InitMontages();
             EXPECT_EQ(Names(b.Library()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
             EXPECT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("b"));
             EXPECT_EQ(b.Library().GetCurrentMontage()->m_bLibrary, 1);
             EXPECT_EQ(b.Library().GetImage(0), 2);
         }},
        {"the second of four dragged to the end gives 4, 3, 2, 1 and rewrites every library value",
         [](Bench& b) {
             // The numbers run against the names: m1 gets 4 and m4 gets 1, so the list opens as
             // m1, m2, m3, m4.
             for (int i = 1; i <= 4; ++i)
                 StoreMontage(QStringLiteral("m%1").arg(i), Ordered(5 - i));
             b.Library().InitMontages();
             b.Library().SelectMontage(1, true);
             // The target counts positions before the move: index 4 is behind the last row, and
             // with m2 taken out it lands at 3. The numbers are then dealt anew from the top, 4,
             // 3, 2, 1, so values of montages that were not dragged change too.
             b.Library().OnMontageListMove(4);
             EXPECT_EQ(Names(b.Library()), (QStringList{QStringLiteral("m1"), QStringLiteral("m3"),
                                                        QStringLiteral("m4"), QStringLiteral("m2")}));
             EXPECT_EQ(b.Library().GetCurrentIndex(), 3);
             EXPECT_EQ(b.view.current, 3);
             for (int i = 0; i < 4; ++i) {
                 EXPECT_EQ(b.Library().GetAt(i)->OrderNumber, 4 - i);
                 EXPECT_EQ(Stored(b.Library().GetAt(i)->m_strName), Ordered(4 - i)) << i;
             }
             EXPECT_EQ(b.view.LibraryHints(), 1);
         }},
        {"a record-only montage saved under a library name and answered No changes nothing",
         [](Bench& b) {
             StoreMontage(QStringLiteral("mono"), Ordered(1));
             b.view.montages.Add(NewMontage(QStringLiteral("mine"), QStringLiteral("Cz\n")));
             b.view.current = 0;
             b.Library().InitMontages();
             ASSERT_EQ(b.Library().GetCurrentIndex(), 1);
             ASSERT_TRUE(b.Library().CanSave());
             // A montage of the record alone may take a library name without a question, since the
             // store is not touched yet. The clash comes up when it is saved.
             ASSERT_TRUE(b.Library().OnMontageEndLabelEdit(b.Library().GetCurrentMontage(), QStringLiteral("mono")));
             b.view.hints.clear();
             b.prompts.ExpectMessageBox(QStringLiteral("Montage mono alredy exits"), IDNO);
             b.Library().OnSaveMontage();
             // The second button, No, is the default, so a hasty Enter does not replace the
             // library's montage.
             EXPECT_EQ(b.prompts.History().back().type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
             ASSERT_EQ(b.Library().GetSize(), 2);
             EXPECT_EQ(b.Library().GetAt(0)->m_bLibrary, 1);
             EXPECT_EQ(b.Library().GetAt(1)->m_bLibrary, 0);
             EXPECT_EQ(Stored(QStringLiteral("mono")), Ordered(1));
             EXPECT_TRUE(b.view.hints.empty());
         }},
        {"renaming a montage to its own name changes nothing",
         [](Bench& b) {
             StoreMontage(QStringLiteral("a"), Ordered(0));
             StoreMontage(QStringLiteral("b"), Ordered(0, "Cz\t\n"));
             b.Library().InitMontages();
             b.view.hints.clear();
             // The rename counts as accepted, but it must not take the montage for its own
             // duplicate: no prompt is scripted, so a question would fail the case.
             EXPECT_TRUE(b.Library().OnMontageEndLabelEdit(b.Library().GetAt(0), QStringLiteral("a")));
             EXPECT_EQ(Names(b.Library()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
             EXPECT_EQ(StoredNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
             EXPECT_TRUE(b.view.hints.empty());
         }},
        {"an empty store keeps its mono beside a record's montages, which keep their names apart",
         [](Bench& b) {
             CHookup hookup;
             for (const char* name : {"Fp1", "Fp2", "Cz", "A1", "A2"}) {
                 auto* electrode = new CElectrode;
                 electrode->m_strName = QString::fromLatin1(name);
                 hookup.Add(electrode);
             }
             // The hookup's default montage is also called mono but is made from five electrodes,
             // so it differs from the 16 trace one the library generates. That forces two montages
             // of one name into the same list.
             hookup.MakeDefault();
             ASSERT_EQ(hookup.m_montage.m_strName, QStringLiteral("mono"));
             // Copy returns the montage it filled, so the address taken is that of the new object,
             // which the record's array then owns.
             b.view.montages.Add(&(new CMontage)->Copy(hookup.m_montage));
             b.view.current = 0;
             b.Library().InitMontages();
             EXPECT_EQ(Names(b.Library()), (QStringList{QStringLiteral("mono"), QStringLiteral("mono 1")}));
             EXPECT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("mono 1")) << "the record's";
             EXPECT_EQ(b.Library().GetCurrentMontage()->GetTraceCount(), hookup.m_montage.GetTraceCount());
             EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("mono")});
             EXPECT_EQ(b.Library().GetImage(0), 2);
             ASSERT_EQ(b.view.montages.GetSize(), 1) << "the record keeps its own until changed";
             EXPECT_EQ(b.view.montages.GetAt(0)->m_strName, QStringLiteral("mono"));
             EXPECT_EQ(b.view.LibraryHints(), 1);
         }},
        {"an imported duplicate is added as the name followed by \" 1\"",
         [](Bench& b) {
             StoreMontage(QStringLiteral("a"), Ordered(0));
             b.Library().InitMontages();
             b.WriteExchangeFile("[[tarvik_montages]]\r\na\r\nCz\t\r\n[[separator]]\r\n");
             // The script gives a part of the message; the box also names the file. No means add
             // to the library without erasing it.
             b.prompts.ExpectMessageBox(QStringLiteral("Do you want to ERASE"), IDNO);
             b.Library().OnImportMontages();
             EXPECT_EQ(Names(b.Library()), (QStringList{QStringLiteral("a"), QStringLiteral("a 1")}));
             // The imported text had no OrderNumber. It is stored in the library's own form, with
             // the number 0 written out.
             EXPECT_EQ(Stored(QStringLiteral("a 1")), QStringLiteral("Cz\t\n[General]\nOrderNumber, 0\n"));
         }},
        {"a new empty montage is stored but not listed after a restart",
         [](Bench& b) {
             b.Library().InitMontages();
             b.Library().OnNewMontage();
             const CMontage* added = b.Library().GetCurrentMontage();
             EXPECT_EQ(added->m_strName, QStringLiteral("New montage"));
             // The library marks the new montage by serial number as waiting for a name, and the
             // list window later turns this into a request to edit the row.
             EXPECT_EQ(b.Library().m_nPendingRename, added->GetSerial());
             EXPECT_EQ(b.view.montages.GetSize(), 2);
             // Reading the store again and opening a fresh view with an empty record imitates a
             // restart: what the new view lists can come from the store alone. The montage without
             // traces is kept there but skipped when the list is built.
             RegistryStore::Instance().Reload();
             FakeView restarted(b.views);
             restarted.library.InitMontages();
             EXPECT_EQ(Names(restarted.library), QStringList{QStringLiteral("mono")});
             EXPECT_EQ(Stored(QStringLiteral("New montage")), QStringLiteral("[General]\nOrderNumber, 0\n"));
         }},
        {"Previous after deleting the montage one step back moves the position only",
         [](Bench& b) {
             StoreMontage(QStringLiteral("a"), Ordered(3));
             StoreMontage(QStringLiteral("b"), Ordered(2, "Cz\t\n"));
             StoreMontage(QStringLiteral("c"), Ordered(1, "Pz\t\n"));
             b.Library().InitMontages(); // history a
             b.Library().SelectMontage(1, true);
             b.Library().SelectMontage(2, true); // a, b, c
             // The history is a, b, c with the position now on b. Deleting b makes its successor c
             // current but leaves b's entry in the history, which the following steps run into.
             b.Library().OnPrevMontage();
             ASSERT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("b"));
             b.prompts.ExpectMessageBox(QStringLiteral("You are deleteing montage b"), IDYES);
             b.Library().OnDeleteMontage();
             ASSERT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("c"));
             b.Library().OnNextMontage(); // back at c's entry
             ASSERT_TRUE(b.Library().CanGoPrevious());
             // The position moves to the entry of the deleted b. There is nothing to select, so c
             // stays current, and one more step back reaches a.
             b.Library().OnPrevMontage(); // b's entry
             EXPECT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("c"));
             b.Library().OnPrevMontage();
             EXPECT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("a"));
             EXPECT_FALSE(b.Library().CanGoPrevious());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        c.run(bench);
    }
}

TEST(MontageLibrary, TheHistoryNeverLandsOnAMontageMadeAfterADeletion)
{
    Bench b;
    StoreMontage(QStringLiteral("a"), Ordered(2));
    StoreMontage(QStringLiteral("b"), Ordered(1, "Cz\t\n"));
    b.Library().InitMontages();
    b.Library().SelectMontage(1, true); // history a, b
    b.Library().OnPrevMontage();
    b.prompts.ExpectMessageBox(QStringLiteral("deleteing montage a"), IDYES);
    b.Library().OnDeleteMontage(); // a goes; b is current
    // An "a" like the deleted one comes back from a file.
    b.WriteExchangeFile("[[tarvik_montages]]\r\na\r\nFp1,\tA1\t\r\n[[separator]]\r\n");
    // With No the file's montage is added behind b. It has the name and traces of the deleted one,
    // so a history that went by either would wrongly find it.
    b.prompts.ExpectMessageBox(QStringLiteral("ERASE"), IDNO);
    b.Library().OnImportMontages();
    // Selecting a montage cuts off the entries after the position and adds its own, so the next
    // step back meets the entry of the deleted "a". That entry must not match the imported
    // namesake, and b stays current.
    b.Library().SelectMontage(0, true); // b, dropping what followed
    b.Library().OnPrevMontage();        // the deleted a's entry
    EXPECT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("b"));
}

TEST(MontageLibrary, MovesAreClampedAndNeedACurrentMontage)
{
    Bench b;
    for (const char* name : {"a", "b", "c"})
        StoreMontage(QString::fromLatin1(name), Ordered(0));
    b.Library().InitMontages();
    // Equal numbers keep the stored order a, b, c, and with no default the first is current, so it
    // is "a" that moves.
    b.Library().OnMontageListMove(99); // past the end: to the end
    EXPECT_EQ(Names(b.Library()), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    EXPECT_EQ(b.Library().GetCurrentIndex(), 2);
    b.Library().OnMontageListMove(-5); // before the start: to the start
    EXPECT_EQ(Names(b.Library()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Three montages are numbered 3, 2, 1 from the top after a move, although all were stored with
    // 0.
    EXPECT_EQ(Stored(QStringLiteral("a")), Ordered(3));
    // Without a list there is no current montage to move. The command has to leave before it
    // renumbers or notifies, so the store still holds c's number from the earlier move.
    b.Library().ClearMontageList();
    b.view.hints.clear();
    b.Library().OnMontageListMove(1);
    EXPECT_TRUE(b.view.hints.empty());
    EXPECT_EQ(Stored(QStringLiteral("c")), Ordered(1));
}

TEST(MontageLibrary, DeletingAndTheLastMontage)
{
    Bench b;
    b.Library().InitMontages();
    // The check for the last montage comes before the deletion question, so a plain message is all
    // that is asked.
    b.prompts.ExpectMessageBox(QStringLiteral("You can not delete last montage"), IDOK);
    b.Library().OnDeleteMontage();
    EXPECT_EQ(b.Library().GetSize(), 1);

    b.Library().OnCopyMontage();
    EXPECT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("Copy of mono"));
    // The answer No leaves both list and store alone; the same command is repeated below with Yes.
    b.prompts.ExpectMessageBox(QStringLiteral("Copy of mono"), IDNO);
    b.Library().OnDeleteMontage();
    EXPECT_EQ(b.Library().GetSize(), 2);
    b.view.hints.clear();
    b.prompts.ExpectMessageBox(QStringLiteral("Copy of mono"), IDYES);
    b.Library().OnDeleteMontage();
    EXPECT_EQ(Names(b.Library()), QStringList{QStringLiteral("mono")});
    EXPECT_EQ(b.Library().GetCurrentIndex(), 0); // the one before the last
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("mono")});
    EXPECT_EQ(b.view.LibraryHints(), 1);
    // The record follows as well: the deleted copy is gone from the view's array, not just from
    // the list and the store.
    EXPECT_EQ(b.view.montages.GetSize(), 1);
}

TEST(MontageLibrary, NamesakesMeetWhateverTheirCase)
{
    Bench b;
    StoreMontage(QStringLiteral("mono"), Ordered(0));
    // A record's montage equal to a library one but for the case of its
    // name is that one; another of the same name takes a name of its own.
    b.view.montages.Add(NewMontage(QStringLiteral("Mono"), QStringLiteral("Fp1,A1\n")));
    b.view.montages.Add(NewMontage(QStringLiteral("MONO"), QStringLiteral("Cz\n")));
    b.view.current = 1;
    b.Library().InitMontages();
    ASSERT_EQ(Names(b.Library()), (QStringList{QStringLiteral("mono"), QStringLiteral("MONO 1")}));
    EXPECT_EQ(b.Library().GetCurrentIndex(), 1);
    // Named like the library's by the user, it asks before it replaces it.
    ASSERT_TRUE(b.Library().OnMontageEndLabelEdit(b.Library().GetCurrentMontage(), QStringLiteral("MONO")));
    // The question names the library's montage as it is spelled there, not the way the user typed
    // the new name.
    b.prompts.ExpectMessageBox(QStringLiteral("Montage mono alredy exits"), IDYES);
    b.Library().OnSaveMontage();
    EXPECT_EQ(Names(b.Library()), QStringList{QStringLiteral("MONO")});
    // The value under the old spelling has to go when the new one is written; otherwise the store
    // would hold two montages that count as one name.
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("MONO")});
    EXPECT_EQ(Stored(QStringLiteral("MONO")), Ordered(0, "Cz\t\n"));
    // A new montage does not take a name the store already has in another case.
    EXPECT_EQ(b.Library().MakeUniqueMontageName(QStringLiteral("mono")), QStringLiteral("mono 1"));
}

TEST(MontageLibrary, RenamesTakeTheLibraryAlong)
{
    Bench b;
    StoreMontage(QStringLiteral("a"), Ordered(2));
    StoreMontage(QStringLiteral("b"), Ordered(1, "Cz\t\n"));
    b.Library().InitMontages();
    CMontage* a = b.Library().GetAt(0);
    // A name the montage text cannot carry, and an empty one, are refused.
    b.prompts.ExpectMessageBox(QStringLiteral("must not contain a comma"), IDOK);
    EXPECT_FALSE(b.Library().OnMontageEndLabelEdit(a, QStringLiteral("x,y")));
    // An empty name is refused silently. The comma above gets a message, and no second prompt is
    // scripted here.
    EXPECT_FALSE(b.Library().OnMontageEndLabelEdit(a, QString()));
    EXPECT_EQ(a->m_strName, QStringLiteral("a"));

    EXPECT_TRUE(b.Library().OnMontageEndLabelEdit(a, QStringLiteral("alpha")));
    // Renaming writes a value under the new name and removes the old one, so "alpha" comes after
    // "b" in the store. The list itself is ordered by OrderNumber.
    EXPECT_EQ(StoredNames(), (QStringList{QStringLiteral("b"), QStringLiteral("alpha")}));
    EXPECT_EQ(b.view.renames, 1);
    EXPECT_EQ(b.view.montages[0]->m_strName, QStringLiteral("alpha"));

    // Onto another library montage's name: No keeps both, Yes replaces it.
    b.prompts.ExpectMessageBox(QStringLiteral("Montage b alredy exits"), IDNO);
    EXPECT_FALSE(b.Library().OnMontageEndLabelEdit(a, QStringLiteral("b")));
    EXPECT_EQ(b.Library().GetSize(), 2);
    b.prompts.ExpectMessageBox(QStringLiteral("Montage b alredy exits"), IDYES);
    EXPECT_TRUE(b.Library().OnMontageEndLabelEdit(a, QStringLiteral("b")));
    EXPECT_EQ(Names(b.Library()), QStringList{QStringLiteral("b")});
    // The replaced "b" is the object that goes; the renamed montage stays the same object, so
    // pointers to it remain valid. It also brings its own traces and number along, as the stored
    // text shows.
    EXPECT_EQ(b.Library().GetCurrentMontage(), a);
    EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(Stored(QStringLiteral("b")), Ordered(2));
}

TEST(MontageLibrary, DefaultMontage)
{
    Bench b;
    StoreMontage(QStringLiteral("a"), Ordered(2));
    StoreMontage(QStringLiteral("b"), Ordered(1, "Cz\t\n"));
    b.view.montages.Add(NewMontage(QStringLiteral("own"), QStringLiteral("Pz\n")));
    b.Library().InitMontages(); // no default, no current in the record: the first
    EXPECT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("a"));
    b.Library().SelectMontage(2, true);
    EXPECT_FALSE(b.Library().CanSetDefault()); // the record's own
    // The setting names a library montage, so the command does nothing for one that exists in the
    // record alone, even when it is called despite CanSetDefault being false.
    b.Library().OnSetDefaultMontage();
    EXPECT_EQ(GetProfileString(kMain, kDefault), QString());
    b.Library().SelectMontage(1, true);
    b.Library().OnSetDefaultMontage();
    EXPECT_EQ(GetProfileString(kMain, kDefault), QStringLiteral("b"));
    EXPECT_EQ((std::vector<int>{b.Library().GetImage(0), b.Library().GetImage(1), b.Library().GetImage(2)}),
              (std::vector<int>{1, 2, 0}));
    // With the record emptied, no current montage of its own can decide, and the rebuilt list
    // falls back on the default "b".
    b.view.montages.RemoveAll();
    b.Library().InitMontages();
    EXPECT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("b"));
}

TEST(MontageLibrary, TwoViewsOnOneStore)
{
    Bench b;
    // Shares the bench's vector, so both views hear of each other's library changes. It is
    // declared after the bench and leaves the vector before the bench is destroyed.
    FakeView other(b.views);
    other.montages.Add(NewMontage(QStringLiteral("own"), QStringLiteral("Pz\n")));
    b.Library().InitMontages(); // makes mono; the other view hears of it
    other.library.InitMontages();
    b.Library().OnCopyMontage();
    // The copy is current after it is made, so this drags the copy to the top, and the next call
    // makes it the default.
    b.Library().OnMontageListMove(0);
    b.Library().OnSetDefaultMontage();
    // The other view took over order and new montage through the hint alone, without a call of its
    // own. Its record's montage stays behind those of the library.
    EXPECT_EQ(Names(other.library),
              (QStringList{QStringLiteral("Copy of mono"), QStringLiteral("mono"), QStringLiteral("own")}));
    EXPECT_EQ(other.library.GetAt(2)->m_bLibrary, 0);
    EXPECT_EQ(other.montages.GetSize(), 1) << "the other record keeps its montages until its view stores";

    // A restart keeps the list, its order and the default.
    RegistryStore::Instance().Reload();
    FakeView restarted(b.views);
    restarted.library.InitMontages();
    EXPECT_EQ(Names(restarted.library), Names(b.Library()));
    EXPECT_EQ(restarted.library.GetCurrentMontage()->m_strName, QStringLiteral("Copy of mono"));
    EXPECT_EQ(restarted.library.GetImage(0), 2);
}

TEST(MontageLibrary, TheEditorsAnswers)
{
    Bench b;
    FakeDialogs dialogs;
    b.Library().InitMontages();
    // No editor: nothing runs.
    b.Library().OnEditMontage();
    b.Library().EditTrace(0);
    b.app.montageDialogs = &dialogs;

    // Without a hookup the editor offers the 25 usual names; with one, its
    // electrodes.
    b.Library().OnEditMontage();
    ASSERT_EQ(dialogs.offered.size(), 25);
    EXPECT_EQ(dialogs.offered.front(), QStringLiteral("A1"));
    EXPECT_EQ(dialogs.offered.back(), QStringLiteral("A2"));
    CHookup hookup;
    // FromText returns an error text, empty when the hookup was read.
    EXPECT_EQ(hookup.FromText(QStringLiteral("Fp1, 1\r\nCz, 2\r\n")), QString());
    b.view.hookup = &hookup;
    b.Library().OnEditMontage();
    EXPECT_EQ(dialogs.offered, (QStringList{QStringLiteral("Fp1"), QStringLiteral("Cz")}));

    // OK: the current montage takes the edit and the library follows.
    dialogs.editMontage = [](CMontage& m) {
        auto* trace = new CVmTrace;
        trace->m_strFirst = QStringLiteral("Cz");
        trace->m_strSecond = QStringLiteral("A1");
        m.AddTrace(trace);
        return IDOK;
    };
    b.Library().OnEditMontage();
    EXPECT_EQ(b.Library().GetCurrentMontage()->GetTraceCount(), 17);
    // Reading the stored text back checks that the edit reached the store and not just the montage
    // in memory: the 16 generated traces plus the added one.
    CMontage stored;
    stored.FromText(Stored(QStringLiteral("mono")));
    EXPECT_EQ(stored.GetTraceCount(), 17);

    // Save variant: a new library montage, to be named by the user.
    dialogs.editMontage = [](CMontage& m) {
        // The editor starts from the 17 traces and takes one away, so the variant has 16 while the
        // montage it came from keeps 17.
        m.m_traces.RemoveAt(0);
        return MontageDialogs::kSaveVariant;
    };
    b.Library().OnEditMontage();
    EXPECT_EQ(Names(b.Library()), (QStringList{QStringLiteral("mono"), QStringLiteral("Variant of mono")}));
    const CMontage* variant = b.Library().GetCurrentMontage();
    EXPECT_EQ(variant->GetTraceCount(), 16);
    EXPECT_EQ(variant->m_bLibrary, 1);
    EXPECT_EQ(b.Library().m_nPendingRename, variant->GetSerial());
    EXPECT_FALSE(Stored(QStringLiteral("Variant of mono")).isEmpty());
    EXPECT_EQ(b.Library().GetAt(0)->GetTraceCount(), 17) << "the edited one is left as it was";

    // The editor empties the montage it was given and cancels. The current one keeps its 16
    // traces, so the dialog must be working on a copy.
    dialogs.editMontage = [](CMontage& m) {
        m.RemoveAll();
        return IDCANCEL;
    };
    b.Library().OnEditMontage();
    EXPECT_EQ(b.Library().GetCurrentMontage()->GetTraceCount(), 16);
}

TEST(MontageLibrary, EditingATrace)
{
    Bench b;
    FakeDialogs dialogs;
    b.app.montageDialogs = &dialogs;
    // The fields of a trace line are first, second, name, color, high pass, low pass and
    // sensitivity. Here that is color 2, 0.5, 35 and 7, with the name left empty; Cz leaves out
    // all that follows the first.
    StoreMontage(QStringLiteral("m"), QStringLiteral("Fp1,\tA1,\t,\t2,\t0.5,\t35,\t7\t\nCz\t\n[PseudoElectordes]\nAvg ,Fp1 ,Fp2\r\n"));
    b.Library().InitMontages();
    CMontage* montage = b.Library().GetCurrentMontage();
    // Marks the Fp1 trace as hidden. The index given to EditTrace counts laid-out traces, so what
    // 0 means depends on IsHideHidden.
    montage->TraceAt(0)->m_nActive = 0;

    // No such trace: no dialog. With hidden traces left out, the first
    // laid-out trace is Cz.
    b.Library().EditTrace(2);
    b.view.hideHidden = true;
    // With Fp1 left out, Cz is the one trace laid out, at index 0, so index 1 is already past the
    // end.
    b.Library().EditTrace(1);
    EXPECT_EQ(dialogs.traceEdits, 0);
    b.Library().EditTrace(0);
    EXPECT_EQ(dialogs.shown.first, QStringLiteral("Cz"));
    EXPECT_EQ(dialogs.shown.choices.back(), QStringLiteral("Avg")); // after the 25 names
    EXPECT_EQ(dialogs.shown.choices.size(), 26);
    b.view.hideHidden = false;

    b.Library().EditTrace(0);
    const TraceProperties& shown = dialogs.shown;
    // The numbers reach the dialog as text with a trailing blank. The reference above follows the
    // dialog's field, so it shows the latest call's values.
    EXPECT_EQ((QStringList{shown.first, shown.second, shown.name, shown.sensitivity, shown.highPass, shown.lowPass}),
              (QStringList{QStringLiteral("Fp1"), QStringLiteral("A1"), QString(), QStringLiteral("7 "),
                           QStringLiteral("0.5 "), QStringLiteral("35 ")}));
    EXPECT_EQ(shown.color, 2);
    // An empty hookup offers no names here, unlike the montage editor.
    CHookup empty;
    b.view.hookup = &empty;
    b.Library().EditTrace(0);
    EXPECT_EQ(dialogs.shown.choices, QStringList{QStringLiteral("Avg")});

    // A name the montage text cannot carry is refused.
    dialogs.editTrace = [](TraceProperties& f) {
        // The dialog confirms, and the name is checked after that: a quote would break the montage
        // text, where quotes enclose names. The message repeats the name and the trace stays as it
        // was.
        f.name = QStringLiteral("F\"3");
        return true;
    };
    b.prompts.ExpectMessageBox(QStringLiteral("F\"3"), IDOK);
    b.Library().EditTrace(0);
    EXPECT_EQ(montage->TraceAt(0)->m_strName, QString());

    dialogs.editTrace = [](TraceProperties& f) {
        f.second = QStringLiteral("Avg");
        // Sensitivity 0 and an empty filter both become -1, the value for "not set". "15.5 Hz" is
        // read as 15.5 with its unit ignored, and the color -1 leaves the trace's color 2 in
        // place.
        f.sensitivity = QStringLiteral("0");
        f.highPass = QString();
        f.lowPass = QStringLiteral("15.5 Hz");
        f.color = -1;
        return true;
    };
    b.Library().EditTrace(0);
    const CVmTrace* trace = montage->TraceAt(0);
    EXPECT_EQ(trace->m_strSecond, QStringLiteral("Avg"));
    EXPECT_EQ(trace->m_dSensitivity, -1); // no sensitivity of 0
    EXPECT_EQ(trace->m_dHighPass, -1);
    EXPECT_EQ(trace->m_dLowPass, 15.5);
    EXPECT_EQ(trace->m_nColor, 2);
    // The cancelled edits and the refused name above did not notify the view; the accepted one
    // did, once.
    EXPECT_EQ(b.view.traceChanges, 1);
    // Unset values become empty fields between the commas, as the high pass does here, and the
    // unset sensitivity at the end is left out altogether.
    EXPECT_TRUE(Stored(QStringLiteral("m")).startsWith(QStringLiteral("Fp1,\tAvg,\t,\t2,\t,\t15.5\t\n")));
}

TEST(MontageExchange, ExportGivesTheSpecifiedBytes)
{
    Bench b;
    StoreMontage(QStringLiteral("p"), QStringLiteral("Fp1,A1\n[PseudoElectordes]\nAvg ,Fp1 ,Fp2\r\n") + Ordered(2, ""));
    StoreMontage(QStringLiteral("Моно"), Ordered(1, "Cz\t\n"));
    b.Library().InitMontages();
    b.Library().OnExportMontages();
    QFile file(b.ExchangeFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each LF of the montage text becomes CR LF. The pseudo-electrode line already ends in CR LF,
    // so it comes out as CR CR LF, and a reader has to take off one CR alone to get the text back.
    // Names are written with one byte per Cyrillic letter in Windows-1251, not in UTF-8.
    EXPECT_EQ(file.readAll(), QByteArray("[[tarvik_montages]]\r\n"
                                         "p\r\n"
                                         "Fp1,\tA1\t\r\n"
                                         "[PseudoElectordes]\r\n"
                                         "Avg ,Fp1 ,Fp2\r\r\n"
                                         "[General]\r\n"
                                         "OrderNumber, 2\r\n"
                                         "[[separator]]\r\n"
                                         "\xCC\xEE\xED\xEE\r\n"
                                         "Cz\t\r\n"
                                         "[General]\r\n"
                                         "OrderNumber, 1\r\n"
                                         "[[separator]]\r\n"));
}

TEST(MontageExchange, ExportEraseAndImportGiveTheSameListBack)
{
    Bench b;
    // A name of 300 characters makes sure that neither the store nor the exchange file cuts long
    // lines; the quoted pseudo-electrode below does the same for blanks inside a name.
    const QString longName = QString(300, u'x');
    StoreMontage(longName, Ordered(3, "Fp1,\tA1,\t,\t2,\t0.5,\t35,\t7\t\n"));
    StoreMontage(QStringLiteral("p"), QStringLiteral("Cz\n[PseudoElectordes]\n\"two words\" ,Fp1 ,Fp2\r\n") + Ordered(2, ""));
    b.view.montages.Add(NewMontage(QStringLiteral("own"), QStringLiteral("Pz\n")));
    b.Library().InitMontages();
    // Texts and names are noted before the export, as the import replaces the montage objects in
    // the list.
    QStringList texts;
    for (int i = 0; i < b.Library().GetSize(); ++i)
        texts << b.Library().GetAt(i)->ToText();
    const QStringList names = Names(b.Library());
    b.Library().OnExportMontages();
    EXPECT_TRUE(b.Library().CanImport());

    b.view.hints.clear();
    b.prompts.ExpectMessageBox(QStringLiteral("Importing montages from ") + QDir::toNativeSeparators(b.ExchangeFile()), IDYES);
    b.Library().OnImportMontages();
    // Yes erases the library first, No adds to it and Cancel does nothing. The third button is the
    // default, so Enter leaves the library as it is.
    EXPECT_EQ(b.prompts.History().back().type, UINT(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3));
    EXPECT_EQ(Names(b.Library()), names);
    for (int i = 0; i < b.Library().GetSize(); ++i) {
        EXPECT_EQ(b.Library().GetAt(i)->ToText(), texts[i]) << i;
        // "own" belonged to the record alone before. It was exported with the rest, so after the
        // import it is a library montage like the other two and has a value in the store.
        EXPECT_EQ(b.Library().GetAt(i)->m_bLibrary, 1);
        EXPECT_EQ(Stored(names[i]), texts[i]) << i;
    }
    EXPECT_EQ(StoredNames(), names);
    EXPECT_EQ(b.Library().GetCurrentIndex(), 0);
    EXPECT_EQ(b.view.LibraryHints(), 1);
    EXPECT_EQ(b.view.montages.GetSize(), 3);
}

TEST(MontageExchange, AFileThatCannotBeReadChangesNothingAndIsClosed)
{
    // The header must be a complete line, exact to the last character: a missing line end or an
    // added blank is a bad format. The last case is a valid file, so its message is the question
    // and the answer is what stops the import.
    const struct {
        const char* name;
        const char* bytes; // null: no file
        const char* message;
        int answer;
    } cases[] = {
        {"no file", nullptr, "Can't open _tarvik_montages.txt", IDOK},
        {"no header", "x\r\nCz\r\n[[separator]]\r\n", "_tarvik_montages.txt - bad format", IDOK},
        {"empty", "", "_tarvik_montages.txt - bad format", IDOK},
        {"header without its line end", "[[tarvik_montages]]", "_tarvik_montages.txt - bad format", IDOK},
        {"header with a blank", "[[tarvik_montages]] \r\n", "_tarvik_montages.txt - bad format", IDOK},
        {"cancelled", "[[tarvik_montages]]\r\nb\r\nCz\r\n[[separator]]\r\n", "ERASE", IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        StoreMontage(QStringLiteral("a"), Ordered(0));
        b.Library().InitMontages();
        if (c.bytes)
            b.WriteExchangeFile(c.bytes);
        // The command is offered when the file exists; whether its contents can be read comes out
        // during the import.
        EXPECT_EQ(b.Library().CanImport(), c.bytes != nullptr);
        b.view.hints.clear();
        b.prompts.ExpectMessageBox(QString::fromUtf8(c.message), c.answer);
        b.Library().OnImportMontages();
        // Each way out of the import must close the file, the failed and the cancelled ones too.
        EXPECT_EQ(OpenFileCount(kMontageExchangeFileName), 0);
        EXPECT_EQ(Names(b.Library()), QStringList{QStringLiteral("a")});
        EXPECT_EQ(StoredNames(), QStringList{QStringLiteral("a")});
        EXPECT_TRUE(b.view.hints.empty());
    }
}

TEST(MontageExchange, Reading)
{
    // An item is a name line and the text up to a separator line. In the text one CR goes before
    // each LF, so CR CR LF leaves CR LF; a name loses both CRs but keeps its blank. A separator
    // counts when it is an exact line with its end, so in the fourth case neither one closes the
    // item and nothing is returned.
    const struct {
        const char* name;
        QByteArray bytes;
        std::vector<MontageExchangeItem> items;
    } cases[] = {
        {"LF line ends", "[[tarvik_montages]]\na\nCz\n[[separator]]\n", {{QStringLiteral("a"), QStringLiteral("Cz\n")}}},
        {"CR CR LF gives CR LF", "[[tarvik_montages]]\r\na \r\r\n[PseudoElectordes]\r\nP ,Cz\r\r\n[[separator]]\r\n",
         {{QStringLiteral("a "), QStringLiteral("[PseudoElectordes]\nP ,Cz\r\n")}}},
        {"what follows the last separator is dropped", "[[tarvik_montages]]\r\na\r\n[[separator]]\r\nb\r\nCz\r\n",
         {{QStringLiteral("a"), QString()}}},
        {"a separator with a blank is text", "[[tarvik_montages]]\r\na\r\n[[separator]] \r\n[[separator]]",
         {}},
        {"long lines are whole", "[[tarvik_montages]]\r\n" + QByteArray(600, 'n') + "\r\n" + QByteArray(300, 'F') + ",Cz\r\n[[separator]]\r\n",
         {{QString(600, u'n'), QString(300, u'F') + QStringLiteral(",Cz\n")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MontageExchangeItem> items;
        ASSERT_TRUE(ParseMontageExchange(c.bytes, items));
        // Has to stop the test on a mismatch, because the loop below uses one count to index both
        // lists.
        ASSERT_EQ(items.size(), c.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].name, c.items[i].name);
            EXPECT_EQ(items[i].text, c.items[i].text);
        }
    }
}

TEST(MontageListModel, RowsFollowTheList)
{
    Bench b;
    StoreMontage(QStringLiteral("a"), Ordered(2));
    StoreMontage(QStringLiteral("b"), Ordered(1, "Cz\t\n"));
    b.view.montages.Add(NewMontage(QStringLiteral("own"), QStringLiteral("Pz\n")));
    WriteProfileString(kMain, kDefault, QStringLiteral("a"));
    b.Library().InitMontages();
    MontageListModel model(b.Library());
    QList<int> current, edit;
    QObject::connect(&model, &MontageListModel::currentRowChanged, &model, [&](int row) { current << row; });
    QObject::connect(&model, &MontageListModel::editRequested, &model, [&](int row) { edit << row; });
    // Selecting the row the list shows as current is the list's own doing.
    const QMetaObject::Connection selecting =
        QObject::connect(&model, &MontageListModel::currentRowChanged, &model, [&](int) { model.SelectRow(1); });

    // Filling the rows announces row 0 as current, and the handler connected above answers by
    // selecting row 1. The model has to ignore that while it refreshes, or the library's current
    // montage would change each time the list is rebuilt.
    model.Refresh();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(1)).toString(), QStringLiteral("b"));
    EXPECT_EQ((QList<int>{model.data(model.index(0), MontageListModel::ImageRole).toInt(),
                          model.data(model.index(1), MontageListModel::ImageRole).toInt(),
                          model.data(model.index(2), MontageListModel::ImageRole).toInt()}),
              (QList<int>{2, 1, 0}));
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.takeFirst(), 0);
    EXPECT_EQ(b.Library().GetCurrentIndex(), 0) << "no selection while the rows fill";
    // From here on a change of the current row must not select row 1 by itself, as the steps below
    // make their own selections.
    QObject::disconnect(selecting);

    model.Refresh(); // nothing asked for
    EXPECT_EQ(current.count(), 0);

    // The user selects a row; a new montage gets its name edited.
    model.SelectRow(1);
    // The same SelectRow that was ignored during the refresh reaches the library when called from
    // outside it.
    EXPECT_EQ(b.Library().GetCurrentIndex(), 1);
    // The new montage goes to the end, row 3, and waits for a name; the refresh that follows turns
    // this into one edit request for that row.
    b.Library().OnNewMontage();
    model.Refresh();
    EXPECT_EQ(model.rowCount(), 4);
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit.takeFirst(), 3);

    // The new name arrives once the editor has closed.
    EXPECT_TRUE(model.setData(model.index(3), QStringLiteral("mine")));
    EXPECT_EQ(b.Library().GetAt(3)->m_strName, QStringLiteral("New montage"));
    QCoreApplication::processEvents();
    EXPECT_EQ(model.data(model.index(3)).toString(), QStringLiteral("mine"));
    EXPECT_TRUE(StoredNames().contains(QStringLiteral("mine")));

    // A drag before row 0.
    model.MoveCurrentTo(0);
    EXPECT_EQ(b.Library().GetCurrentMontage()->m_strName, QStringLiteral("mine"));
    EXPECT_EQ(b.Library().GetCurrentIndex(), 0);
}

} // namespace
