// The record file index without its window: the index file's bytes, old
// and damaged files, column texts, filter and sort, and the reindex scan.

#include "shell/CFileIndex.h"
#include "shell/CReindexScan.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <set>

namespace {

using vmtest::FromHex;

// Format 1, two items: the first with its class record, the second by
// class reference.
const char* const kHeader = "01 00 00 00  02 00  ff ff 01 00 0d 00 43 46 69 6c 65 4c 69 73 74 49 74 65 6d";
// Other tests patch this item by position, so its layout matters beyond the save test. The first
// two bytes are swapped to get another version, and the last 13 are cut to replace the video list:
// two of count, one of length and ten of path. A field added at either end means changing those
// tests too.
const char* const kFirstItem =
    "05 00"                                   // version
    "00 00 00 00  00 00 00 00 00 00 f0 3f"    // date: valid, 1.0
    "00 00 00 00 00 00 30 41"                 // file size 2^20
    "0a 49 76 61 6e 6f 76 20 41 20 42"        // "Ivanov A B"
    "11 2f 65 65 67 2f 61 2e 74 61 72 76 69 6b 5f 65 65 67" // "/eeg/a.tarvik_eeg"
    "5a 00 00 00"                             // 90 s
    "02 31 37"                                // "17"
    "00 00 00 00 00 00 00 40"                 // video size 2
    "01 00  0a 2f 65 65 67 2f 76 2e 77 6d 76"; // one video file "/eeg/v.wmv"
// The two bytes of class reference come before the version, which the first item does not have
// since its class record sits at the end of the header. The name takes one byte for each letter,
// so its length is 4. The last line holds the empty values of duration, ID, video size and video
// list.
const char* const kSecondItem =
    "01 80  05 00  00 00 00 00  00 00 00 00 00 00 00 40  00 00 00 00 00 00 38 41"
    "04 c8 e2 e0 ed"                          // "Иван" in the 8-bit code page
    "06 2f 62 2e 65 65 67"                    // "/b.eeg"
    "00 00 00 00  00  00 00 00 00 00 00 00 00  00 00";

// Must agree with kFirstItem field by field, or the save test fails: 1048576 is the 2^20 of the
// bytes, 90 the duration in seconds.
CFileListItem FirstItem()
{
    CFileListItem item(QStringLiteral("/eeg/a.tarvik_eeg"));
    item.m_Date = COleDateTime(1.0);
    item.m_dFileSize = 1048576.0;
    item.m_strName = QStringLiteral("Ivanov A B");
    item.m_nDuration = 90;
    item.m_strID = QStringLiteral("17");
    item.m_dVideoSize = 2.0;
    item.m_VideoFiles = QStringList{QStringLiteral("/eeg/v.wmv")};
    return item;
}

// Duration, ID, video size and video list are left as the constructor sets them. The zeros that
// end kSecondItem thus also check those defaults.
CFileListItem SecondItem()
{
    CFileListItem item(QStringLiteral("/b.eeg"));
    item.m_Date = COleDateTime(2.0);
    item.m_dFileSize = 1572864.0;
    item.m_strName = QStringLiteral("Иван");
    return item;
}

// Only the folder is made, not the file, and the test of a missing file depends on that.
QString TempIndex()
{
    return vmtest::MakeTempFolder(QStringLiteral("index")) + QStringLiteral("/vm6.idx");
}

TEST(FileIndexFile, SavesTheBytesOfTheTableAndReadsThemBack)
{
    CFileIndex index;
    // The items are written in the order they were added, so swapping these two calls would no
    // longer match the bytes.
    index.UpdateItem(FirstItem());
    index.UpdateItem(SecondItem());
    const QByteArray expected = FromHex(kHeader) + FromHex(kFirstItem) + FromHex(kSecondItem);
    const QString path = TempIndex();
    ASSERT_TRUE(index.SaveIndex(path));
    // Compared as hex text, so that a failure shows readable bytes.
    EXPECT_EQ(vmtest::ToHex(vmtest::ReadFile(path)), vmtest::ToHex(expected));
    // Nothing of the temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("vm6.idx")});

    // A new index, so what is found below can only have come from the file.
    CFileIndex again;
    EXPECT_EQ(again.LoadIndex(path).status, CFileIndex::LoadResult::loaded);
    // The size is asserted first because the results of Find are dereferenced without a check.
    ASSERT_EQ(again.All().size(), 2u);
    const CFileListItem& first = *again.Find(QStringLiteral("/eeg/a.tarvik_eeg"));
    EXPECT_EQ(first.m_strName, QStringLiteral("Ivanov A B"));
    EXPECT_EQ(first.m_nDuration, 90);
    EXPECT_EQ(first.m_VideoFiles, QStringList{QStringLiteral("/eeg/v.wmv")});
    EXPECT_EQ(again.Find(QStringLiteral("/b.eeg"))->m_strName, QStringLiteral("Иван"));
}

TEST(FileIndexFile, ReadsOlderItemVersionsWithDefaults)
{
    // Version 1 holds date, size, name and path; each later one adds a field.
    const QByteArray common = FromHex("00 00 00 00 00 00 00 00 00 00 f0 3f  00 00 00 00 00 00 30 41  01 4e  06 2f 62 2e 65 65 67");
    // Each version's extra bytes repeat those of the version before and append one field: duration
    // with 2, ID with 3, video size with 4. The other columns give what the item must hold, with 0
    // or an empty text where the field is not in the file.
    const struct {
        int version;
        const char* extra;
        int duration;
        const char* id;
        double video;
    } cases[] = {
        {1, "", 0, "", 0},
        {2, "5a 00 00 00", 90, "", 0},
        {3, "5a 00 00 00 02 31 37", 90, "17", 0},
        {4, "5a 00 00 00 02 31 37 00 00 00 00 00 00 00 40", 90, "17", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const QString path = TempIndex();
        // The header is written out with an item count of 1, and the version follows as two bytes,
        // low byte first.
        vmtest::WriteFile(path, FromHex("01 00 00 00 01 00 ff ff 01 00 0d 00 43 46 69 6c 65 4c 69 73 74 49 74 65 6d")
                            + QByteArray(1, char(c.version)) + QByteArray(1, 0) + common + FromHex(c.extra));
        CFileIndex index;
        ASSERT_EQ(index.LoadIndex(path).status, CFileIndex::LoadResult::loaded);
        ASSERT_EQ(index.All().size(), 1u);
        const CFileListItem& item = *index.All().front();
        EXPECT_EQ(item.m_strPath, QStringLiteral("/b.eeg"));
        EXPECT_EQ(item.m_strName, QStringLiteral("N"));
        EXPECT_EQ(item.m_dFileSize, 1048576.0);
        EXPECT_EQ(item.m_nDuration, c.duration);
        EXPECT_EQ(item.m_strID, QString::fromLatin1(c.id));
        EXPECT_EQ(item.m_dVideoSize, c.video);
        // None of these four versions carries a list of video files, so it must come out empty in
        // each case.
        EXPECT_TRUE(item.m_VideoFiles.isEmpty());
    }
}

// A damaged file leaves the catalogue empty and is kept aside as it was;
// the next save writes a new file beside it.
void ExpectSetAside(const QByteArray& bytes)
{
    const QString path = TempIndex();
    vmtest::WriteFile(path, bytes);
    CFileIndex index;
    index.UpdateItem(FirstItem()); // loading empties what was there
    const CFileIndex::LoadResult result = index.LoadIndex(path);
    EXPECT_EQ(result.status, CFileIndex::LoadResult::damaged);
    EXPECT_TRUE(index.All().empty());
    // The shown rows are held apart from the catalogue and must be emptied with it, or the view
    // would keep rows of items that are gone.
    EXPECT_TRUE(index.Shown().empty());
    ASSERT_FALSE(result.asidePath.isEmpty());
    EXPECT_TRUE(result.asidePath.startsWith(path + QStringLiteral(".damaged-")));
    // The bytes must be the same, since the file set aside is all that is left of the old
    // catalogue.
    EXPECT_EQ(vmtest::ReadFile(result.asidePath), bytes);
    // The damaged file was moved, not copied, so its old name is free for the next save.
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_TRUE(index.SaveIndex(path));
    // Read again after the save, which must write under the index's own name and leave the file
    // aside untouched.
    EXPECT_EQ(vmtest::ReadFile(result.asidePath), bytes);
}

TEST(FileIndexFile, SetsDamagedFilesAsideByteForByte)
{
    const QByteArray whole = FromHex(kHeader) + FromHex(kFirstItem) + FromHex(kSecondItem);
    // The offset where the second item starts. The loop cuts the file there and at each byte after
    // it: the item has 51 bytes, so 51 files are tried, holding 0 to 50 of them. The header still
    // promises two items, so even the first cut, which ends cleanly behind item one, counts as
    // damaged.
    const qsizetype lastItem = whole.size() - FromHex(kSecondItem).size();
    for (qsizetype cut = lastItem; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        ExpectSetAside(whole.left(cut));
    }
    // The format takes the first four bytes and the item count the next two. Where a case alters
    // the first item, the count is set to 1, so that the missing second item is not what makes the
    // file fail. Versions 0 and 6 lie just outside the range 1 to 5 that other tests read with
    // success.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"format 2", FromHex("02 00 00 00") + whole.mid(4)},
        {"version 6", FromHex(kHeader).replace(4, 2, FromHex("01 00")) + FromHex(kFirstItem).replace(0, 2, FromHex("06 00"))},
        {"version 0", FromHex(kHeader).replace(4, 2, FromHex("01 00")) + FromHex(kFirstItem).replace(0, 2, FromHex("00 00"))},
        {"count beyond the file", FromHex("01 00 00 00 ff ff ff ff ff 7f") + whole.mid(6)},
        {"string beyond the file",
         FromHex(kHeader).replace(4, 2, FromHex("01 00")) + FromHex("05 00 00 00 00 00 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 30 41 ff ff ff ff ff ff 7f 41 42")},
        {"video count beyond the file",
         FromHex(kHeader).replace(4, 2, FromHex("01 00")) + FromHex(kFirstItem).left(FromHex(kFirstItem).size() - 13) + FromHex("ff ff ff ff ff 7f")},
        {"another class", FromHex("01 00 00 00 01 00 ff ff 01 00 07 00 43 43 68 75 6e 6b 78 05 00")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSetAside(c.bytes);
    }
}

TEST(FileIndexFile, AMissingFileIsAnEmptyCatalogue)
{
    CFileIndex index;
    // A missing file has a status of its own, so a first start is not mistaken for a damaged
    // catalogue.
    EXPECT_EQ(index.LoadIndex(TempIndex()).status, CFileIndex::LoadResult::missing);
    EXPECT_TRUE(index.All().empty());
}

TEST(FileIndexFile, APathTheCodePageCannotHoldKeepsItsRow)
{
    const QString folder = vmtest::MakeTempFolder(QStringLiteral("paths"));
    const QString real = folder + QStringLiteral("/記録/a.tarvik_eeg");
    // The record has to exist on disk, because the first load below finds its way back to the real
    // name by way of the file. Its content does not matter.
    vmtest::WriteFile(real, "x");
    CFileIndex index;
    CFileListItem facts(real);
    facts.m_nDuration = 5;
    index.UpdateItem(facts);
    const QString path = folder + QStringLiteral("/vm6.idx");
    ASSERT_TRUE(index.SaveIndex(path));
    // The two characters the code page lacks are stored as a question mark each. The literal is
    // split between them because two question marks followed by a slash form a trigraph, which
    // some language modes turn into a backslash.
    EXPECT_TRUE(vmtest::ReadFile(path).contains(QFile::encodeName(folder) + "/?" "?/a.tarvik_eeg"));

    // Read back, the item finds its file again, and the next open of the
    // record refreshes that row instead of adding one.
    CFileIndex again;
    ASSERT_EQ(again.LoadIndex(path).status, CFileIndex::LoadResult::loaded);
    ASSERT_EQ(again.All().size(), 1u);
    EXPECT_EQ(again.All().front()->m_strPath, real);
    facts.m_nDuration = 7;
    // The facts carry the real path, and the row must be recognised by it; otherwise each open of
    // the record would add one more.
    EXPECT_FALSE(again.UpdateItem(facts).added);
    EXPECT_EQ(again.All().size(), 1u);

    // Where the folder is gone, the stored row is still the record's.
    QDir(folder + QStringLiteral("/記録")).removeRecursively();
    // Loads the same index file, which lies outside the removed folder. Now no file on disk can
    // lead from the question marks to the real name, so the match has to be made when the record's
    // facts arrive.
    CFileIndex gone;
    ASSERT_EQ(gone.LoadIndex(path).status, CFileIndex::LoadResult::loaded);
    EXPECT_FALSE(gone.UpdateItem(facts).added);
    ASSERT_EQ(gone.All().size(), 1u);
    // The update also gives the row its real path back, in place of the stored one.
    EXPECT_EQ(gone.All().front()->m_strPath, real);
    // The file still holds 5, as the index that took the 7 was never saved.
    EXPECT_EQ(gone.All().front()->m_nDuration, 7);
}

TEST(FileListItem, ColumnTexts)
{
    CFileListItem item(QStringLiteral("/eeg/2024/Petrov.tarvik_eeg"));
    // Zero gives an empty text, not "00:00:00" or "0 Mb". Hours run on past a day and take a third
    // digit when needed: 25:00:00, 100:00:05. Sizes are divided by 1048576, so 1572864 gives 1.5;
    // 123456789 comes to about 117.7 and is shown as 117, cut and not rounded.
    const struct {
        int duration;
        double size;
        const char* durationText;
        const char* sizeText;
    } cases[] = {
        {0, 0, "", ""},
        {59, 1572864, "00:00:59", "1.5 Mb"},
        {3600 + 61, 1048576, "01:01:01", "1 Mb"},
        {25 * 3600, 524288, "25:00:00", "0.5 Mb"},
        {100 * 3600 + 5, 123456789, "100:00:05", "117 Mb"},
    };
    for (const auto& c : cases) {
        item.m_nDuration = c.duration;
        item.m_dFileSize = c.size;
        // The video size takes the same value as the file size because both columns share one
        // format.
        item.m_dVideoSize = c.size;
        EXPECT_EQ(item.GetColumnText(CFileListItem::IDC_DURATION), QString::fromLatin1(c.durationText));
        EXPECT_EQ(item.GetColumnText(CFileListItem::IDC_SIZE), QString::fromLatin1(c.sizeText));
        EXPECT_EQ(item.GetColumnText(CFileListItem::IDC_VIDEO_SIZE), QString::fromLatin1(c.sizeText));
    }
    EXPECT_EQ(item.GetColumnText(CFileListItem::IDC_FILE_NAME), QStringLiteral("Petrov.tarvik_eeg"));
    // An id that belongs to no column gives an empty text.
    EXPECT_EQ(item.GetColumnText(12345), QString());
    item.m_Date.SetDate(2024, 3, 5);
    // The expected date is formatted with the system's locale, so the test does not depend on the
    // language of the machine.
    EXPECT_EQ(item.GetColumnText(CFileListItem::IDC_DATE), QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat));
}

// The size is the duration times 1000, so sorting by either gives the same order. The sort test
// checks both columns against one expected text and relies on this.
CFileListItem Item(const QString& path, const QString& name, int duration, double date, const QString& id = {})
{
    CFileListItem item(path);
    item.m_strName = name;
    item.m_nDuration = duration;
    item.m_Date = COleDateTime(date);
    item.m_strID = id;
    item.m_dFileSize = duration * 1000.0;
    return item;
}

QStringList ShownPaths(const CFileIndex& index)
{
    QStringList paths;
    // Reads the rows that passed the filter, in their display order, and not the whole catalogue.
    for (const auto& item : index.Shown())
        paths << item->m_strPath;
    return paths;
}

TEST(FileIndexView, FiltersOverVisibleColumnsInEitherCase)
{
    CFileIndex index;
    index.UpdateItem(Item(QStringLiteral("/a"), QStringLiteral("Иванов Пётр"), 60, 1, QStringLiteral("X-7")));
    index.UpdateItem(Item(QStringLiteral("/b"), QStringLiteral("ПЕТРОВ Иван"), 120, 2));
    index.UpdateItem(Item(QStringLiteral("/c"), QStringLiteral("Smith John"), 3600, 3));
    // A new filter takes effect on the rows with ApplyFilter, so the helper calls both before it
    // reads them.
    const auto shown = [&](const QString& filter) {
        index.SetFilter(filter);
        index.ApplyFilter();
        return ShownPaths(index);
    };
    // Found inside a surname in /a and as a first name in /b, whatever the case of the letters.
    EXPECT_EQ(shown(QStringLiteral("иван")), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    // Row /b does not match: its name is spelt with Е, and the filter does not treat that as Ё.
    EXPECT_EQ(shown(QStringLiteral("ПЁТР")), QStringList{QStringLiteral("/a")});
    // The filter looks at the text of the column, not at the number: 3600 seconds read "01:00:00",
    // while the 60 of /a read "00:01:00" and do not match.
    EXPECT_EQ(shown(QStringLiteral("1:00:00")), QStringList{QStringLiteral("/c")});
    EXPECT_EQ(shown(QString()).size(), 3);
    // The ID shows only once its column does; the name goes with its column.
    EXPECT_TRUE(shown(QStringLiteral("x-7")).isEmpty());
    // The set given replaces the visible columns, so the name is no longer searched and "smith"
    // finds nothing.
    index.SetVisibleColumns({CFileListItem::IDC_ID});
    EXPECT_EQ(shown(QStringLiteral("x-7")), QStringList{QStringLiteral("/a")});
    EXPECT_TRUE(shown(QStringLiteral("smith")).isEmpty());
    // A new item that does not pass stays out of the shown rows.
    shown(QStringLiteral("x-7"));
    // The item has no ID and cannot pass the filter "x-7". The result says whether a row was
    // appended to those shown, which is a separate matter from entering the catalogue.
    EXPECT_FALSE(index.UpdateItem(Item(QStringLiteral("/d"), QStringLiteral("Smith"), 1, 4)).appended);
    EXPECT_TRUE(index.UpdateItem(Item(QStringLiteral("/e"), QStringLiteral("Smith"), 1, 4, QStringLiteral("x-77"))).appended);
}

TEST(FileIndexView, SortsEachColumnBothWaysKeepingEqualKeysInOrder)
{
    CFileIndex index;
    // Pairs of equal keys in every column; catalogue order /1 .. /6.
    index.UpdateItem(Item(QStringLiteral("/x/1"), QStringLiteral("b"), 20, 2, QStringLiteral("k")));
    index.UpdateItem(Item(QStringLiteral("/y/2"), QStringLiteral("a"), 10, 1, QStringLiteral("k")));
    index.UpdateItem(Item(QStringLiteral("/x/3"), QStringLiteral("B"), 20, 2, QStringLiteral("j")));
    index.UpdateItem(Item(QStringLiteral("/y/4"), QStringLiteral("A"), 10, 1, QStringLiteral("j")));
    index.UpdateItem(Item(QStringLiteral("/x/5"), QStringLiteral("c"), 30, 3, QStringLiteral("l")));
    index.UpdateItem(Item(QStringLiteral("/y/6"), QStringLiteral("c"), 30, 3, QStringLiteral("l")));
    // A positive column id sorts upwards and a negative one downwards. The last character of each
    // path is its place in the catalogue, so the joined digits give the order of the rows.
    const auto order = [&](int column) {
        index.SetSortColumn(column);
        index.ApplyFilter();
        index.SortItems();
        QString names;
        for (const auto& item : index.Shown())
            names += item->m_strPath.back();
        return names;
    };
    using C = CFileListItem;
    // The items are built so that these four columns agree: 2 and 4 hold the lowest key, 1 and 3
    // the middle one, 5 and 6 the highest. Names compare without regard to case, or "a" and "A"
    // would not count as equal.
    for (UINT id : {C::IDC_DATE, C::IDC_DURATION, C::IDC_SIZE, C::IDC_NAME}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(order(int(id)), QStringLiteral("241356"));
        // Downwards is not the upward order reversed, which would read 653142. Rows with equal
        // keys stay in catalogue order both ways.
        EXPECT_EQ(order(-int(id)), QStringLiteral("561324"));
    }
    EXPECT_EQ(order(int(C::IDC_ID)), QStringLiteral("341256"));
    EXPECT_EQ(order(-int(C::IDC_ID)), QStringLiteral("561234"));
    // Only the name behind the folder counts. Sorted by the whole path, the rows in /x would come
    // before those in /y and give 135246.
    EXPECT_EQ(order(int(C::IDC_FILE_NAME)), QStringLiteral("123456"));
    EXPECT_EQ(order(int(C::IDC_VIDEO_SIZE)), QStringLiteral("123456")); // all equal

    // A first click sorts up, the next one down.
    index.SetSortColumn(-int(C::IDC_DATE));
    // A click on another column starts upwards, even though the column before was sorted
    // downwards.
    index.ClickColumn(C::IDC_DURATION);
    EXPECT_EQ(index.GetSortColumn(), int(C::IDC_DURATION));
    index.ClickColumn(C::IDC_DURATION);
    EXPECT_EQ(index.GetSortColumn(), -int(C::IDC_DURATION));
}

TEST(FileIndexView, RemovesRowsBelowTheFolderOnly)
{
    CFileIndex index;
    // Two rows lie below the folder, one of them a level deeper. EEG2 and EEG.eeg merely begin
    // with the same letters, so a plain comparison of prefixes would remove them wrongly.
    for (const char* path : {"/data/EEG/a.eeg", "/data/EEG/sub/b.eeg", "/data/EEG2/c.eeg", "/data/EEG.eeg", "/data/d.eeg"})
        index.UpdateItem(Item(QString::fromLatin1(path), {}, 1, 1));
    index.RemoveBelow(QStringLiteral("/data/EEG"));
    QStringList left;
    for (const auto& item : index.All())
        left << item->m_strPath;
    EXPECT_EQ(left, (QStringList{QStringLiteral("/data/EEG2/c.eeg"), QStringLiteral("/data/EEG.eeg"), QStringLiteral("/data/d.eeg")}));
    // The rows shown follow at once, without another call to ApplyFilter.
    EXPECT_EQ(index.Shown().size(), 3u);
}

// A tree of records for the scan: the fake opener reads a record's
// duration from its first byte; "bad" files are no records.
class ReindexTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = vmtest::MakeTempFolder(QStringLiteral("tree"));
        // The names cover an extension in capitals, records two levels down, a record the opener
        // refuses, a file of another kind, and a folder beside the one scanned.
        for (const char* name : {"EEG/a.eeg", "EEG/b.TARVIK_EEG", "EEG/x/c.tarvik_eeg", "EEG/x/y/d.eeg", "EEG/bad.eeg",
                                 "EEG/notes.txt", "EEG2/e.eeg"})
            vmtest::WriteFile(root + u'/' + QString::fromLatin1(name), QByteArray(name).contains("bad") ? "!" : "\x05");
        // A loop of links: followed, the scan would never end.
        QFile::link(root + QStringLiteral("/EEG"), root + QStringLiteral("/EEG/x/loop"));
    }

    // A file is a record when its whole content is the single byte 5. The facts are written only
    // then, so a refused file leaves them untouched.
    static bool Open(const QString& path, CFileListItem* facts)
    {
        const QByteArray bytes = vmtest::ReadFile(path);
        if (bytes != "\x05")
            return false;
        *facts = CFileListItem(path);
        facts->m_nDuration = 5;
        return true;
    }

    QString root;
};

TEST_F(ReindexTree, FindsTheRecordsBelowTheFolderWithoutFollowingLinks)
{
    std::vector<QString> found, folders;
    // Stays true throughout, so the scan ends by itself when the tree is done.
    std::atomic<bool> run{true};
    CReindexScan::Callbacks callbacks;
    // The temporary root is cut off, leaving paths that can be compared with fixed texts.
    callbacks.record = [&](const CFileListItem& facts) { found.push_back(facts.m_strPath.mid(root.size())); };
    callbacks.folder = [&](const QString& folder) { folders.push_back(folder.mid(root.size())); };
    // Counts a, b, c and d. The bad file was refused by the opener, notes.txt is no record, and
    // e.eeg lies outside the folder.
    EXPECT_EQ(CReindexScan::ScanFolder(root + QStringLiteral("/EEG"), &Open, callbacks, run), 4);
    // The order in which a folder lists its entries is not fixed, so both lists are sorted before
    // they are compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<QString>{QStringLiteral("/EEG/a.eeg"), QStringLiteral("/EEG/b.TARVIK_EEG"),
                                           QStringLiteral("/EEG/x/c.tarvik_eeg"), QStringLiteral("/EEG/x/y/d.eeg")}));
    std::sort(folders.begin(), folders.end());
    // The start folder is reported as well, and each folder once; the link under x does not
    // appear.
    EXPECT_EQ(folders, (std::vector<QString>{QStringLiteral("/EEG"), QStringLiteral("/EEG/x"), QStringLiteral("/EEG/x/y")}));
}

TEST_F(ReindexTree, AStopEndsTheScanAfterTheCurrentEntry)
{
    // The opener holds the scan until the test stops it.
    std::mutex m;
    std::condition_variable cv;
    int opened = 0;
    bool release = false;
    // The callbacks may run on the scan's thread, so what they write is atomic; opened and release
    // are guarded by m instead.
    std::atomic<int> doneCount{-1};
    std::atomic<bool> stopped{false};
    CReindexScan scan;
    CReindexScan::Callbacks callbacks;
    callbacks.done = [&](int count, bool wasStopped) {
        doneCount = count;
        stopped = wasStopped;
    };
    // The opener reports that it was entered, then waits. This keeps the scan inside its first
    // entry for as long as the test needs, and only afterwards gives the real answer.
    scan.Start(root + QStringLiteral("/EEG"), [&](const QString& path, CFileListItem* facts) {
        std::unique_lock lock(m);
        ++opened;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return Open(path, facts);
    }, callbacks);
    {
        std::unique_lock lock(m);
        // Waits until the scan is inside the opener, so that the stop arrives in the middle of an
        // entry. The limit of 30 seconds keeps a scan that never starts from hanging the test.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return opened == 1; }));
    }
    EXPECT_TRUE(scan.IsRunning());
    // Stop gets a thread of its own, because this one has to stay free to release the opener.
    std::thread stopper([&] { scan.Stop(); });
    // The opener may go on only after the stop has been noted. Released earlier, the scan could
    // reach a second file, and opened would no longer be 1.
    while (scan.IsRunning())
        std::this_thread::yield();
    {
        std::lock_guard lock(m);
        // Set under the lock, so the opener cannot miss the change between testing the condition
        // and going to sleep.
        release = true;
        cv.notify_all();
    }
    stopper.join();
    // Read without the lock: the check counts on the scan being over once Stop has returned.
    EXPECT_EQ(opened, 1);
    // The count is 0 or 1, since the entry held may be the bad file, depending on the order of the
    // folder.
    EXPECT_LE(doneCount.load(), 1);
    // Set only by the done callback, so it also proves that a stopped scan still reports its end.
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(scan.IsRunning());
}

} // namespace
