#pragma once
// One record of the file index: its date, size, patient, duration and
// video files. The path is the item's identity. Stored in the index file
// as class "CFileListItem", item version 5; versions 1 to 4 are read.

#include "core/CRefObject.h"
#include "platform/COleDateTime.h"
#include "platform/WinTypes.h"

#include <QDate>
#include <QString>
#include <QStringList>

class CFileListItem : public CRefObject
{
    DECLARE_SERIAL(CFileListItem)
public:
    // The columns, by the string id of their header.
    static constexpr UINT IDC_DATE = 61539;
    static constexpr UINT IDC_NAME = 2446;
    static constexpr UINT IDC_DURATION = 206;
    static constexpr UINT IDC_FILE_NAME = 211;
    static constexpr UINT IDC_SIZE = 212;
    static constexpr UINT IDC_ID = 246;
    static constexpr UINT IDC_VIDEO_SIZE = 214;

    static constexpr WORD kVersion = 5;

    CFileListItem() = default;
    explicit CFileListItem(const QString& path) : m_strPath(path) {}

    void Serialize(CArchive& ar) override;

    /// The text of column \a id; empty for an unknown id.
    QString GetColumnText(UINT id) const;
    /// A record date as the date column shows it (the locale's short form).
    static QString DateText(const QDate& date);
    /// Below 0, 0 or above 0 as this item orders before, with or after
    /// \a other by column \a id (negative: descending). Texts compare
    /// case-blind; an unknown column finds all equal.
    int Compare(const CFileListItem& other, int id) const;

    /// Takes what an opened record says of itself: the path stays.
    void TakeFrom(const CFileListItem& facts);

    /// The path as the index file stores it: characters the 8-bit code
    /// page lacks become "?".
    static QString StoredForm(const QString& path);

    COleDateTime m_Date;       // the record's start
    double m_dFileSize = 0;    // bytes
    double m_dVideoSize = 0;   // bytes of all video files
    QString m_strPath;
    QString m_strName;         // family, first and second names
    QString m_strID;
    int m_nDuration = 0;       // whole seconds
    QStringList m_VideoFiles;
};
