/*
 * Keeps a catalogue of reference-counted items and a second list with the filtered, sorted part of
 * it; both point to the same objects, so a refreshed item changes in both. Loading fills a local
 * list and takes it over once the whole file was read, then filters and sorts. Saving turns the
 * catalogue into bytes in memory first, and the static write step needs nothing but those bytes.
 * SetFilter and SetSortColumn just store their value, so a caller follows them with ApplyFilter
 * and SortItems, in that order.
 */
#include "shell/CFileIndex.h"

#include "core/AppPaths.h"
#include "core/FileUtils.h"
#include "platform/CArchive.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace {

constexpr LONG kFormat = 1;
const QString kSavingSuffix = QStringLiteral(".saving-");

// The real path of a stored one whose characters the 8-bit code page
// turned into "?": each missing part of it taken from the one entry of its
// folder that stores the same way. Empty when none or several match.
class StoredPathResolver
{
public:
    // Walks down from the root, one folder at a time. For "/data/?1.rec" it keeps "/data" and
    // looks there for the one entry whose stored form is "?1.rec", such as "é1.rec"; if "ê1.rec"
    // lies beside it, the choice is open and the result is empty.
    QString Resolve(const QString& stored)
    {
        if (!stored.contains(u'?') || stored.isEmpty() || stored[0] != u'/' || QFileInfo::exists(stored))
            return {};
        QString path;
        for (const QString& part : stored.split(u'/', Qt::SkipEmptyParts)) {
            const QString literal = path + u'/' + part;
            // A name on disk may really contain "?", so the literal one wins over a search. Parts
            // without "?" are not checked here; the test at the end covers the whole path.
            if (!part.contains(u'?') || QFileInfo::exists(literal)) {
                path = literal;
                continue;
            }
            QString found;
            for (const QString& entry : Entries(path.isEmpty() ? QStringLiteral("/") : path)) {
                if (CFileListItem::StoredForm(entry) != part)
                    continue;
                if (!found.isEmpty())
                    return {};
                found = entry;
            }
            if (found.isEmpty())
                return {};
            path += u'/' + found;
        }
        return QFileInfo::exists(path) ? path : QString();
    }

private:
    const QStringList& Entries(const QString& folder)
    {
        auto it = m_listings.find(folder);
        if (it == m_listings.end())
            it = m_listings.emplace(folder, QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                   | QDir::NoDotAndDotDot)).first;
        return it->second;
    }
    // Lives as long as the resolver, which is one load, so a folder with many damaged names is
    // listed once. References into a std::map stay valid while further folders are added.
    std::map<QString, QStringList> m_listings;
};

} // namespace

QString CFileIndex::DefaultPath()
{
    const QString folder = AppPaths::AppDataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/vm6.idx");
}

CFileIndex::LoadResult CFileIndex::LoadIndex(const QString& path)
{
    // Emptied before anything can fail, so each early return leaves no items of an earlier load
    // behind.
    m_all.clear();
    m_shown.clear();
    LoadResult result;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return result;
    std::vector<ItemPtr> items;
    {
        // The inner block closes the file before a damaged one is renamed below.
        CFile file;
        CFileException openError;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &openError)) {
            result.status = LoadResult::unreadable;
            result.error = QString::number(openError.m_cause);
            return result;
        }
        try {
            CArchive ar(&file, CArchive::load, 4096);
            ar.m_strFileName = path;
            LONG format = 0;
            ar >> format;
            if (format != kFormat)
                AfxThrowArchiveException(CArchiveException::badSchema, path);
            const quint64 count = ar.ReadCount();
            // The count comes from the file, so it is held against the bytes left before memory is
            // reserved for it.
            ar.CheckAvailable(count, 2); // every item has at least its tag
            items.reserve(size_t(count));
            for (quint64 i = 0; i < count; ++i) {
                auto* item = static_cast<CFileListItem*>(ar.ReadObject(RUNTIME_CLASS(CFileListItem)));
                if (!item)
                    continue;
                // An item met twice is a damaged file, not a second row.
                if (item->GetRefCount() > 0)
                    AfxThrowArchiveException(CArchiveException::badIndex, path);
                // Takes the first reference to the object. The check above relies on this: a new
                // object arrives with a count of 0, one already in the list with more.
                items.emplace_back(item);
            }
            ar.Close();
        } catch (const CArchiveException& e) {
            result.status = LoadResult::damaged;
            result.error = e.GetErrorMessage();
        } catch (const CFileException& e) {
            result.status = LoadResult::damaged;
            result.error = e.GetErrorMessage();
        }
    }
    if (result.status == LoadResult::damaged) {
        result.asidePath = SetFileAside(path, &result.error);
        return result;
    }
    StoredPathResolver resolver;
    for (ItemPtr& item : items) {
        const QString real = resolver.Resolve(item->m_strPath);
        if (!real.isEmpty())
            item->m_strPath = real;
    }
    m_all = std::move(items);
    result.status = LoadResult::loaded;
    ApplyFilter();
    SortItems();
    return result;
}

// The order is the one LoadIndex reads: format number, item count, items. A change here needs the
// same change there and another format number.
QByteArray CFileIndex::IndexBytes() const
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, 4096);
        ar << kFormat;
        ar.WriteCount(m_all.size());
        for (const ItemPtr& item : m_all)
            ar.WriteObject(item.get());
        // Comes before Detach, so that what the archive still buffers reaches the memory file.
        ar.Close();
    }
    return file.Detach();
}

bool CFileIndex::SaveIndex(const QString& path, QString* error) const
{
    return WriteIndex(path, IndexBytes(), error);
}

bool CFileIndex::WriteIndex(const QString& path, const QByteArray& bytes, QString* error)
{
    // DefaultPath returns an empty path when there is no application-data folder; such a save ends
    // here with an error.
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no application-data folder");
        return false;
    }
    return ReplaceFileDurably(path, bytes, kSavingSuffix, error);
}

bool CFileIndex::SetFilter(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == m_strFilter)
        return false;
    m_strFilter = lower;
    return true;
}

// The text has to lie within a single column. With no visible columns, a filter that is not empty
// passes nothing.
bool CFileIndex::MatchesFilter(const CFileListItem& item) const
{
    if (m_strFilter.isEmpty())
        return true;
    return std::any_of(m_visible.begin(), m_visible.end(),
                       [&](UINT id) { return item.GetColumnText(id).toLower().contains(m_strFilter); });
}

void CFileIndex::ApplyFilter()
{
    m_shown.clear();
    for (const ItemPtr& item : m_all)
        if (MatchesFilter(*item))
            m_shown.push_back(item);
}

// The sign of m_nSort holds the direction. From the initial -61539, a click on the date column
// gives 61539 and the next one -61539 again; a click on column 206 then gives 206.
void CFileIndex::ClickColumn(UINT id)
{
    m_nSort = m_nSort == int(id) ? -int(id) : int(id);
    SortItems();
}

void CFileIndex::SortItems()
{
    const int column = m_nSort;
    // Works on the order already there: after ApplyFilter equal keys stand in catalogue order,
    // after a click on another column in the order of the previous sort.
    std::stable_sort(m_shown.begin(), m_shown.end(),
                     [column](const ItemPtr& a, const ItemPtr& b) { return a->Compare(*b, column) < 0; });
}

CFileListItem* CFileIndex::Find(const QString& path) const
{
    for (const ItemPtr& item : m_all)
        if (item->m_strPath == path)
            return item.get();
    return nullptr;
}

// A known item is refreshed in place: it is neither filtered nor sorted again, so it keeps its
// row, or stays hidden, until the caller applies the filter and sorts.
CFileIndex::Update CFileIndex::UpdateItem(const CFileListItem& facts)
{
    Update update;
    update.item = Find(facts.m_strPath);
    if (!update.item) {
        // An item read back from the index whose path lost characters to the
        // code page is this record's, not a second row of it.
        const QString stored = CFileListItem::StoredForm(facts.m_strPath);
        // Equal forms mean that no character was lost, and the search above has already covered
        // that path.
        if (stored != facts.m_strPath) {
            update.item = Find(stored);
            if (update.item)
                update.item->m_strPath = facts.m_strPath;
        }
    }
    if (!update.item) {
        m_all.emplace_back(new CFileListItem(facts.m_strPath));
        // The pointer stays good when the vector grows, since the items themselves do not move.
        update.item = m_all.back().get();
        update.added = true;
    }
    update.item->TakeFrom(facts);
    if (update.added && MatchesFilter(*update.item)) {
        m_shown.emplace_back(update.item);
        update.appended = true;
    }
    for (size_t i = 0; i < m_shown.size(); ++i)
        if (m_shown[i].get() == update.item)
            update.shownRow = int(i);
    return update;
}

void CFileIndex::RemoveBelow(const QString& folder)
{
    QString prefix = folder;
    // The closing separator keeps neighbours apart: for "/a", the item "/a/x" goes and "/ab/x"
    // stays.
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    std::erase_if(m_all, [&](const ItemPtr& item) { return item->m_strPath.startsWith(prefix); });
    ApplyFilter();
    SortItems();
}

// Erasing keeps the order of the rest, so no new filtering or sorting is needed. The pointers are
// just compared; afterwards they may dangle, as the lists can have held the last references.
void CFileIndex::Remove(const std::vector<CFileListItem*>& items)
{
    const auto marked = [&](const ItemPtr& item) {
        return std::find(items.begin(), items.end(), item.get()) != items.end();
    };
    std::erase_if(m_all, marked);
    std::erase_if(m_shown, marked);
}
