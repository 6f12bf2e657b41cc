/*
 * Gives a record its stored form, its column texts and its ordering. Serialize writes the newest
 * version and reads older ones, whose missing fields stay as they were constructed. Compare orders
 * dates, sizes and durations by value, and names, IDs and file names by the text GetColumnText
 * returns.
 */
#include "shell/CFileListItem.h"

#include "core/FileUtils.h"
#include "core/text/TextFormat.h"
#include "platform/CArchive.h"
#include "platform/Cp1251.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

IMPLEMENT_SERIAL(CFileListItem, CRefObject, 1)

namespace {

template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

QString SizeText(double bytes)
{
    // A size of 0 shows as blank. Otherwise 1572864 bytes are formatted as 1.5.
    if (bytes == 0)
        return {};
    return FormatSignificant(bytes / double(1 << 20), 3) + QStringLiteral(" Mb");
}

} // namespace

// The order of the fields is the file format. A new field goes to the end of both branches, with a
// higher kVersion and a version test when reading.
void CFileListItem::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kVersion << m_Date << m_dFileSize;
        ar.WriteString(m_strName);
        ar.WriteString(m_strPath);
        ar << LONG(m_nDuration);
        ar.WriteString(m_strID);
        ar << m_dVideoSize;
        ar.WriteStringArray(m_VideoFiles);
        return;
    }
    WORD version = 0;
    ar >> version;
    if (version < 1 || version > kVersion)
        ThrowVersionMismatch("CFileListItem");
    ar >> m_Date >> m_dFileSize;
    m_strName = ar.ReadString();
    m_strPath = ar.ReadString();
    // Each test stands for the fields a version added: an item of version 3 brings duration and
    // ID, but leaves the video size at 0 and the list of video files empty.
    if (version >= 2) {
        LONG duration = 0;
        ar >> duration;
        m_nDuration = int(duration);
    }
    if (version >= 3)
        m_strID = ar.ReadString();
    if (version >= 4)
        ar >> m_dVideoSize;
    if (version >= 5)
        m_VideoFiles = ar.ReadStringArray();
}

QString CFileListItem::GetColumnText(UINT id) const
{
    switch (id) {
    case IDC_DATE: return DateText(QDate(m_Date.GetYear(), m_Date.GetMonth(), m_Date.GetDay()));
    case IDC_NAME: return m_strName;
    case IDC_ID: return m_strID;
    case IDC_FILE_NAME: return QFileInfo(m_strPath).fileName();
    case IDC_DURATION:
        // Whole hours, also for records of a day and more.
        if (m_nDuration == 0)
            return {};
        // 90061 seconds give "25:01:01".
        return QString::asprintf("%02d:%02d:%02d", m_nDuration / 3600, m_nDuration / 60 % 60, m_nDuration % 60);
    case IDC_SIZE: return SizeText(m_dFileSize);
    case IDC_VIDEO_SIZE: return SizeText(m_dVideoSize);
    default: return {};
    }
}

QString CFileListItem::DateText(const QDate& date)
{
    return date.isValid() ? QLocale::system().toString(date, QLocale::ShortFormat) : QString();
}

int CFileListItem::Compare(const CFileListItem& other, int id) const
{
    int r = 0;
    switch (UINT(std::abs(id))) {
    case IDC_DATE: r = Order(double(m_Date), double(other.m_Date)); break;
    case IDC_SIZE: r = Order(m_dFileSize, other.m_dFileSize); break;
    case IDC_VIDEO_SIZE: r = Order(m_dVideoSize, other.m_dVideoSize); break;
    case IDC_DURATION: r = Order(m_nDuration, other.m_nDuration); break;
    case IDC_NAME:
    case IDC_ID:
    case IDC_FILE_NAME: {
        const UINT column = UINT(std::abs(id));
        // QString's comparison goes by character code, not by the alphabet of the locale.
        r = Order(GetColumnText(column).toLower(), other.GetColumnText(column).toLower());
        break;
    }
    default: break;
    }
    // Equal stays 0 in both directions, so a stable sort keeps the order of equal items when
    // descending too.
    return id < 0 ? -r : r;
}

void CFileListItem::TakeFrom(const CFileListItem& facts)
{
    m_Date = facts.m_Date;
    m_dFileSize = facts.m_dFileSize;
    m_dVideoSize = facts.m_dVideoSize;
    m_strName = facts.m_strName;
    m_strID = facts.m_strID;
    m_nDuration = facts.m_nDuration;
    m_VideoFiles = facts.m_VideoFiles;
}

// A round trip through the code page. A path without losses comes back unchanged, which CFileIndex
// uses to tell whether any character was lost.
QString CFileListItem::StoredForm(const QString& path)
{
    return cp1251::toUnicode(cp1251::fromUnicode(path));
}
