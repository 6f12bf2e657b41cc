/*
 * Plain functions over time ranges, video segments, file paths and folder lists; they keep no
 * state, and LocateInChosenFolder is the one that looks at the disk.
 */
#include "display/ViewVideo.h"

#include "core/FileUtils.h"
#include "model/CVideoSegment.h"
#include "model/CVideoSegmentArray.h"

#include <QDir>
#include <QFileInfo>

bool RangesOverlapVideo(const std::vector<CTimeRange>& ranges, const CVideoSegmentArray& segments)
{
    for (const CTimeRange& range : ranges) {
        for (qsizetype i = 0; i < segments.GetSize(); ++i) {
            const CVideoSegment& segment = *segments[i];
            // Touching ends count as a meeting: a range 10..20 meets a segment 20..30, since
            // neither strict comparison holds.
            if (!(segment.m_end < range.m_begin || segment.m_begin > range.m_end))
                return true;
        }
    }
    return false;
}

int KeepClipCamera(CVideoSegmentArray& segments, int shown)
{
    if (segments.GetSize() == 0)
        return -1;
    int camera = segments[0]->m_camera_number;
    for (qsizetype i = 0; i < segments.GetSize(); ++i) {
        if (segments[i]->m_camera_number == shown)
            camera = shown;
    }
    // Backwards, so that removing an entry leaves the indices still to be visited unchanged.
    for (qsizetype i = segments.GetSize() - 1; i >= 0; --i) {
        if (segments[i]->m_camera_number != camera)
            segments.RemoveAt(i);
    }
    return camera;
}

QString LocateInChosenFolder(const QString& missing, const QString& chosen)
{
    if (chosen.isEmpty() || missing.isEmpty())
        return {};
    // Older records hold the paths of another system.
    const QString name = missing.mid(LastSeparator(missing) + 1);
    // The folder comes from chosen and the name from missing; the chosen file may itself bear
    // another name.
    const QString candidate = QFileInfo(chosen).absolutePath() + u'/' + name;
    return !name.isEmpty() && QFileInfo(candidate).isFile() ? candidate : QString();
}

QStringList WithFolderFirst(QStringList folders, const QString& folder, int limit)
{
    const QString clean = QDir::cleanPath(folder);
    // Compared in cleaned form, so /a/b/ and /a/b count as one folder.
    folders.removeIf([&](const QString& f) { return QDir::cleanPath(f) == clean; });
    folders.prepend(clean);
    while (folders.size() > limit)
        folders.removeLast();
    return folders;
}
