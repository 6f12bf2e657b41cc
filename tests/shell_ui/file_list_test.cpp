// The record file index window: a reindex of generated records on its
// thread, a cancel midway, the filter box, the delayed save and the save at
// the end, Escape, deleting to a temporary trash, and F11 giving it the
// keys.

#include "core/messages/CScriptedPrompts.h"
#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "core/strings/StringTable.h"
#include "platform/CFile.h"
#include "shell/ui/FileList.h"
#include "shell/ui/FileListModel.h"
#include "tests/shell_ui/RecordFixtures.h"
#include "model/AppServices.h"
#include "tests/support/HeldFileCalls.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSvgGenerator>
#include <QTest>
#include <QTreeView>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

bool WaitFor(const std::function<bool()>& condition, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The texts \a widget draws, in order.
QStringList DrawnTexts(QWidget* widget)
{
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(widget->size());
    widget->render(&generator);
    QStringList texts;
    static const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    for (const QRegularExpressionMatch& m : text.globalMatch(QString::fromUtf8(svg.data())))
        texts << m.captured(1);
    return texts;
}

QStringList Paths(const std::vector<CFileIndex::ItemPtr>& items, const QString& root = {})
{
    QStringList paths;
    for (const auto& item : items)
        paths << item->m_strPath.mid(root.size());
    paths.sort();
    return paths;
}

class FileListTest : public ::testing::Test
{
protected:
    QString folder = vmtest::MakeTempFolder(QStringLiteral("records"));
    QString indexPath = vmtest::MakeTempFolder(QStringLiteral("appdata")) + QStringLiteral("/vm6.idx");
};

TEST_F(FileListTest, ReindexReplacesTheRowsBelowTheFolderOnly)
{
    for (const char* name : {"EEG/a.tarvik_eeg", "EEG/2024/b.tarvik_eeg", "EEG2/c.tarvik_eeg"}) {
        const QString path = folder + u'/' + QString::fromLatin1(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(recordfixture::SaveRecord(path));
    }
    WriteFile(folder + QStringLiteral("/EEG/broken.tarvik_eeg"), "no record");
    QFile::link(folder + QStringLiteral("/EEG"), folder + QStringLiteral("/EEG/2024/loop"));

    FileList list(nullptr, indexPath);
    // Rows from before: one that is gone, one beside the folder.
    CFileListItem gone(folder + QStringLiteral("/EEG/gone.tarvik_eeg"));
    CFileListItem beside(folder + QStringLiteral("/EEG2/c.tarvik_eeg"));
    beside.m_strName = QStringLiteral("kept");
    list.UpdateItem(gone);
    list.UpdateItem(beside);

    int done = -1;
    QObject::connect(&list, &FileList::reindexDone, [&](int count) { done = count; });
    list.Reindex(folder + QStringLiteral("/EEG"));
    ASSERT_TRUE(WaitFor([&] { return done >= 0; }));
    EXPECT_EQ(done, 2);
    EXPECT_EQ(Paths(list.Index().All(), folder),
              (QStringList{QStringLiteral("/EEG/2024/b.tarvik_eeg"), QStringLiteral("/EEG/a.tarvik_eeg"),
                           QStringLiteral("/EEG2/c.tarvik_eeg")}));
    EXPECT_EQ(list.Index().Find(folder + QStringLiteral("/EEG2/c.tarvik_eeg"))->m_strName, QStringLiteral("kept"));
    const CFileListItem* a = list.Index().Find(folder + QStringLiteral("/EEG/a.tarvik_eeg"));
    EXPECT_EQ(a->m_nDuration, 2);
    EXPECT_EQ(a->m_dFileSize, double(QFileInfo(a->m_strPath).size()));
    EXPECT_GT(a->m_Date.GetYear(), 2000);
    EXPECT_EQ(list.Model()->rowCount(), 3);
    EXPECT_TRUE(list.StatusText().contains(QStringLiteral("Indexed  2 files"))) << list.StatusText().toStdString();
    EXPECT_EQ(GetProfileString(QStringLiteral("FileList"), QStringLiteral("ReindexPath")), folder + QStringLiteral("/EEG"));

    // The scan's end saved the catalogue.
    CFileIndex saved;
    ASSERT_EQ(saved.LoadIndex(indexPath).status, CFileIndex::LoadResult::loaded);
    EXPECT_EQ(saved.All().size(), 3u);
}

TEST_F(FileListTest, ReindexPressedWhileAScanRunsStopsItAndKeepsItsRows)
{
    for (int i = 0; i < 6; ++i)
        WriteFile(folder + QStringLiteral("/r%1.eeg").arg(i), "r");
    std::mutex m;
    std::condition_variable cv;
    int opened = 0;
    bool release = false;
    FileList list(nullptr, indexPath);
    list.SetScanOpener([&](const QString& path, CFileListItem* facts) {
        std::unique_lock lock(m);
        if (++opened == 3)
            cv.wait(lock, [&] { return release; });
        *facts = CFileListItem(path);
        return true;
    });
    int done = -1;
    QObject::connect(&list, &FileList::reindexDone, [&](int count) { done = count; });
    list.Reindex(folder);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(m);
        return opened == 3;
    }));
    EXPECT_TRUE(list.IsReindexing());
    std::thread releaser([&] {
        // Once the stop has been asked for, the held open may end.
        while (list.IsReindexing())
            std::this_thread::yield();
        std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    });
    list.OnCommand(FileList::ID_REINDEX); // no folder is asked for
    releaser.join();
    EXPECT_FALSE(list.IsReindexing());
    ASSERT_TRUE(WaitFor([&] { return done >= 0; }));
    EXPECT_EQ(done, 3);
    EXPECT_EQ(list.Index().All().size(), 3u);
    CFileIndex saved;
    ASSERT_EQ(saved.LoadIndex(indexPath).status, CFileIndex::LoadResult::loaded);
    EXPECT_EQ(saved.All().size(), 3u);
}

TEST_F(FileListTest, FilterBoxSaveTimerAndEscape)
{
    auto list = std::make_unique<FileList>(nullptr, indexPath);
    CFileListItem a(folder + QStringLiteral("/a.eeg")), b(folder + QStringLiteral("/b.eeg"));
    a.m_strName = QStringLiteral("Сидоров");
    b.m_strName = QStringLiteral("Smith");
    list->UpdateItem(a);
    list->UpdateItem(b);
    EXPECT_EQ(list->Model()->rowCount(), 2);

    list->show();
    // Typed letter by letter (Cyrillic letters have no key codes of their own).
    for (const QChar c : QStringLiteral("СИД")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(list->FilterBox(), &press);
    }
    EXPECT_EQ(list->FilterBox()->text(), QStringLiteral("СИД"));
    EXPECT_EQ(list->Model()->rowCount(), 2); // not before the timer
    ASSERT_TRUE(WaitFor([&] { return list->Model()->rowCount() == 1; }, 5000));
    EXPECT_EQ(list->Model()->ItemAt(0)->m_strName, QStringLiteral("Сидоров"));
    EXPECT_EQ(GetProfileString(QStringLiteral("FileList"), QStringLiteral("Filter")), QStringLiteral("сид"));

    // Tab goes from the list to the box and back.
    QApplication::setActiveWindow(list.get());
    list->GetList()->setFocus();
    QTest::keyClick(list->GetList(), Qt::Key_Tab);
    EXPECT_TRUE(list->FilterBox()->hasFocus());
    QTest::keyClick(list->FilterBox(), Qt::Key_Tab);
    EXPECT_TRUE(list->GetList()->hasFocus());

    list->OnCommand(CToolWnd::ID_CANCEL);
    EXPECT_FALSE(list->isVisible());

    // The save waits for its timer; a save still due is written at the end.
    EXPECT_FALSE(QFileInfo::exists(indexPath));
    list.reset();
    CFileIndex saved;
    ASSERT_EQ(saved.LoadIndex(indexPath).status, CFileIndex::LoadResult::loaded);
    EXPECT_EQ(saved.All().size(), 2u);

    // The next window starts with the filter and the rows.
    FileList again(nullptr, indexPath);
    EXPECT_EQ(again.FilterBox()->text(), QStringLiteral("сид"));
    EXPECT_EQ(again.Model()->rowCount(), 1);
}

// The list's going leaves an index write that waits for the disk to the
// application's durable queue, which the exit waits for: the closing window
// goes on at once.
TEST_F(FileListTest, AnIndexWriteThatWaitsForTheDiskIsLeftToTheDurableQueue)
{
    recordfixture::ScratchServices app;
    AppServices* const previous = GetAppServices();
    SetAppServices(&app);
    const auto restore = qScopeGuard([previous] { SetAppServices(previous); });
    const QString appData = QFileInfo(indexPath).absolutePath();
    vmtest::HeldFileCalls disk(
        [&](CFile::Fault fault, const QString& path) {
            return fault == CFile::Fault::Flush && QFileInfo(path).absolutePath() == appData;
        },
        std::chrono::minutes(1));
    auto list = std::make_unique<FileList>(nullptr, indexPath);
    CFileListItem item(folder + QStringLiteral("/a.tarvik_eeg"));
    item.m_strName = QStringLiteral("held");
    list->UpdateItem(item);
    list->SaveIndex();
    disk.WaitUntilHolding();
    list.reset();
    EXPECT_TRUE(disk.IsHolding()) << "the window waited for the disk";
    disk.LetGo();
    app.GetDurableQueue()->Wait();
    CFileIndex saved;
    ASSERT_EQ(saved.LoadIndex(indexPath).status, CFileIndex::LoadResult::loaded);
    ASSERT_EQ(saved.All().size(), 1u);
    EXPECT_EQ(saved.All()[0]->m_strName, QStringLiteral("held"));
}

TEST_F(FileListTest, TheIndexIsWrittenAwayFromTheWindowsThreadInOrder)
{
    // Each save of a record sets one off: on a slow disk it would hold the
    // window.
    const std::thread::id window = std::this_thread::get_id();
    std::mutex mutex;
    QStringList onWindowThread;
    CFile::SetFaultHook([&](CFile::Fault fault, const QString& path) {
        if ((fault == CFile::Fault::Flush || fault == CFile::Fault::FolderFlush)
            && std::this_thread::get_id() == window) {
            std::lock_guard lock(mutex);
            onWindowThread << path;
        }
        return 0;
    });
    const auto unhook = qScopeGuard([] { CFile::SetFaultHook({}); });
    auto list = std::make_unique<FileList>(nullptr, indexPath);
    CFileListItem item(folder + QStringLiteral("/a.tarvik_eeg"));
    item.m_strName = QStringLiteral("first");
    list->UpdateItem(item);
    list->SaveIndex(); // as its timer does
    item.m_strName = QStringLiteral("second");
    list->UpdateItem(item);
    // The window's going writes what is due, after the first.
    list.reset();
    EXPECT_TRUE(onWindowThread.isEmpty()) << onWindowThread.join(u' ').toStdString();
    CFileIndex saved;
    ASSERT_EQ(saved.LoadIndex(indexPath).status, CFileIndex::LoadResult::loaded);
    ASSERT_EQ(saved.All().size(), 1u);
    EXPECT_EQ(saved.All()[0]->m_strName, QStringLiteral("second"));
}

TEST_F(FileListTest, DeleteAsksAndMovesTheRecordItsVideoAndTheEmptiedFolderToTheTrash)
{
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
    const QString record = folder + QStringLiteral("/p.tarvik_eeg");
    const QString videos = folder + QStringLiteral("/p.files");
    WriteFile(record, "record");
    WriteFile(videos + QStringLiteral("/1.wmv"), "v1");
    WriteFile(videos + QStringLiteral("/2.wmv"), "v2");
    FileList list(nullptr, indexPath);
    CFileListItem item(record);
    item.m_VideoFiles = QStringList{videos + QStringLiteral("/1.wmv"), videos + QStringLiteral("/2.wmv")};
    list.UpdateItem(item);
    list.GetList()->setCurrentIndex(list.Model()->index(0, 0));
    ASSERT_EQ(list.SelectedItems().size(), 1u);

    {
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("Are you sure to delete document ") + record, IDNO);
        list.OnCommand(FileList::ID_DELETE_DOCUMENT);
        EXPECT_TRUE(prompts.AllAnswered());
    }
    EXPECT_TRUE(QFileInfo::exists(record));
    EXPECT_TRUE(QFileInfo::exists(videos + QStringLiteral("/1.wmv")));
    EXPECT_EQ(list.Model()->rowCount(), 1);

    {
        CScriptedPrompts prompts;
        prompts.ExpectMessageBox(QStringLiteral("Are you sure to delete document ") + record, IDYES);
        list.OnCommand(FileList::ID_DELETE_DOCUMENT);
        EXPECT_TRUE(prompts.AllAnswered());
    }
    EXPECT_FALSE(QFileInfo::exists(record));
    EXPECT_FALSE(QFileInfo::exists(videos));
    EXPECT_EQ(list.Model()->rowCount(), 0);
    EXPECT_TRUE(list.Index().All().empty());
    const QStringList trashed = QDir(trash).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(trashed.contains(QStringLiteral("p.tarvik_eeg"))) << trashed.join(u' ').toStdString();
    EXPECT_TRUE(trashed.contains(QStringLiteral("1.wmv")));
    EXPECT_TRUE(trashed.contains(QStringLiteral("2.wmv")));
    EXPECT_TRUE(trashed.contains(QStringLiteral("p.files")));
}

// At a first start every column opens wide enough to read its header and,
// where the texts have a fixed form, what it shows: the locale's dates
// beside the picture, durations and sizes, and a record's file named by a
// family name, a first name and a date, in both languages. A width the user
// gave stays.
TEST_F(FileListTest, ColumnsOpenWideEnoughToReadTheirHeadersAndTexts)
{
    const auto restore = qScopeGuard([] {
        SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
        RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("FileListList"));
    });
    for (const WORD language : {WORD(LANG_ENGLISH), WORD(LANG_RUSSIAN)}) {
        SetUILanguage(language, SUBLANG_DEFAULT);
        RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("FileListList"));
        FileList list(nullptr, indexPath);
        const QString patient =
            language == LANG_RUSSIAN ? QStringLiteral("Иванова Мария") : QStringLiteral("Ivanova Maria");
        for (int month = 1; month <= 12; ++month) {
            CFileListItem item(folder
                               + QStringLiteral("/%1 2026-%2-14.tarvik_eeg").arg(patient).arg(month, 2, 10, QChar(u'0')));
            item.m_Date = COleDateTime(2028, month, 28, 23, 0, 0);
            item.m_nDuration = 86399 - month;
            item.m_dFileSize = 1000.5 * 1048576 + month;
            item.m_dVideoSize = 999.5 * 1048576 + month;
            list.UpdateItem(item);
        }
        list.resize(1500, 400);
        list.show();
        QTreeView* view = list.GetList();
        QHeaderView* header = view->header();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        for (int c = 0; c < header->count(); ++c) {
            const UINT id = FileListModel::kColumnIds[size_t(c)];
            const QString title = list.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            ASSERT_FALSE(header->isSectionHidden(c)) << title.toStdString();
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << title.toStdString();
            if (id == CFileListItem::IDC_DATE || id == CFileListItem::IDC_DURATION || id == CFileListItem::IDC_SIZE
                || id == CFileListItem::IDC_VIDEO_SIZE || id == CFileListItem::IDC_FILE_NAME) {
                const QAbstractItemView* rows = view;
                EXPECT_GE(header->sectionSize(c), rows->sizeHintForColumn(c))
                    << title.toStdString() << ": " << list.Model()->index(0, c).data().toString().toStdString();
            }
        }
    }

    // Narrower by the user's hand: so it opens again.
    const int file = FileListModel::ColumnOf(CFileListItem::IDC_FILE_NAME);
    {
        FileList list(nullptr, indexPath);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.GetList()->header()->resizeSection(file, 90);
    }
    FileList again(nullptr, indexPath);
    EXPECT_EQ(again.GetList()->header()->sectionSize(file), 90);
}

// The widths a start in English keeps show the Russian titles whole; and a
// column narrower than its title shows the title's start and "…": the
// duration's title, right-aligned over its figures, was drawn whole and
// lost its first letters, with or without the sort mark beside it.
TEST_F(FileListTest, TitlesShowWholeInEitherLanguageAndTheirStartWhenNarrowed)
{
    const auto restore = qScopeGuard([] {
        SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
        RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("FileListList"));
    });
    RegistryStore::Instance().DeleteKey(GetApplicationKey(), QStringLiteral("FileListList"));
    delete new FileList(nullptr, indexPath);
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    FileList list(nullptr, indexPath);
    CFileListItem item(folder + QStringLiteral("/a.tarvik_eeg"));
    item.m_nDuration = 3599;
    list.UpdateItem(item);
    list.resize(1500, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QHeaderView* header = list.GetList()->header();
    for (int c = 0; c < header->count(); ++c)
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
            << list.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();

    const int duration = FileListModel::ColumnOf(CFileListItem::IDC_DURATION);
    ASSERT_EQ(list.Model()->headerData(duration, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
              Qt::AlignRight);
    const QString title = list.Model()->headerData(duration, Qt::Horizontal, Qt::DisplayRole).toString();
    const QFontMetrics metrics(header->font());
    for (const bool sorted : {false, true}) {
        header->setSortIndicator(sorted ? duration : 0, Qt::AscendingOrder);
        for (int width = metrics.horizontalAdvance(title); width >= metrics.horizontalAdvance(title) / 2; width -= 4) {
            header->resizeSection(duration, width);
            const QStringList texts = DrawnTexts(header);
            const auto shown = std::find_if(texts.begin(), texts.end(), [&](const QString& text) {
                return text == title || (text.endsWith(u'\u2026') && title.startsWith(text.chopped(1)));
            });
            ASSERT_NE(shown, texts.end()) << width << ": " << texts.join(u'|').toStdString();
            EXPECT_LE(metrics.horizontalAdvance(*shown), width)
                << shown->toStdString() << " in " << width << (sorted ? ", sorted" : "");
        }
    }
}

// A record saved as the program quits: the window goes, shown, with the
// list's layout of the new row still due, and reads no row after its index.
TEST_F(FileListTest, AWindowThatGoesWithItsLayoutDueReadsNoRowOfItsIndex)
{
    auto list = std::make_unique<FileList>(nullptr, indexPath);
    list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    list->UpdateItem(CFileListItem(folder + QStringLiteral("/r.tarvik_eeg")));
    list.reset();
}

// A record rebuilt after a crash holds changes its file does not: its row
// tells what the file holds until the record is saved.
TEST_F(FileListTest, ARecordWithChangesItsFileLacksIsListedAsTheFileHoldsIt)
{
    const QString path = folder + QStringLiteral("/r.tarvik_eeg");
    ASSERT_TRUE(recordfixture::SaveRecord(path));
    FileList list(nullptr, indexPath);
    CVmDoc doc;
    doc.m_bQuiet = 1;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.m_FileSummary.m_strFamily = QStringLiteral("Ivanova");
    doc.SetModifiedFlag(true);
    list.UpdateItem(&doc);
    const CFileListItem* row = list.Index().Find(path);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->m_strName.contains(QStringLiteral("Ivanova"))) << row->m_strName.toStdString();
    EXPECT_EQ(row->m_nDuration, 2);

    doc.SetModifiedFlag(false); // as after a save
    list.UpdateItem(&doc);
    EXPECT_TRUE(list.Index().Find(path)->m_strName.contains(QStringLiteral("Ivanova")));
}

// F11 shows the list with the keys, also where no window manager gives a
// shown window the keys: the record's view loses them, and the hint of the
// wave measured under the mouse goes rather than stand over the list until
// the mouse moves.
TEST(FileListApp, OpenedWithF11ItTakesTheKeysAndTheViewsHintGoes)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("hint"));
    const QString record = folder + QStringLiteral("/waves.tarvik_eeg");
    // Waves on the first traces of the montage that opens, Fp1-A1 and Fp2-A2.
    ASSERT_TRUE(recordfixture::SaveRecord(
        record, [](int c, std::int64_t k) { return c % 2 ? 0 : 100 * std::sin(k * 0.1); }, {"Fp1", "A1", "Fp2", "A2"}));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
    environment.insert(QStringLiteral("VELMORA_REGISTRY"), folder + QStringLiteral("/registry.reg"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(LIST_HINT_CHILD_PATH), {record});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString printed = QString::fromLocal8Bit(child.readAllStandardOutput());
    ASSERT_EQ(child.exitCode(), 0) << qPrintable(QString::fromLocal8Bit(child.readAllStandardError()));
    EXPECT_TRUE(printed.contains(QStringLiteral("\nlist active\n"))) << qPrintable(printed);
    EXPECT_TRUE(printed.contains(QStringLiteral("\nhint hidden\n"))) << qPrintable(printed);
}

TEST_F(FileListTest, OpensTheSelectedRecordAndShowsItsFolder)
{
    const QString record = folder + QStringLiteral("/o.tarvik_eeg");
    WriteFile(record, "x");
    FileList list(nullptr, indexPath);
    QStringList opened, shown;
    list.SetOpener([&](const QString& path) { opened << path; });
    list.SetFolderShower([&](const QStringList& paths) { shown = paths; });
    list.UpdateItem(CFileListItem(record));
    list.UpdateItem(CFileListItem(folder + QStringLiteral("/missing.tarvik_eeg")));
    for (int row = 0; row < 2; ++row) {
        list.GetList()->setCurrentIndex(list.Model()->index(row, 0));
        list.OnCommand(FileList::ID_OPEN_DOCUMENT);
        list.OnCommand(FileList::ID_OPEN_FOLDER);
    }
    EXPECT_EQ(opened, QStringList{record});
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(list.StatusText(), shown.front());
}

} // namespace
