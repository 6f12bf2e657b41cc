// The smaller operations of the document: its caption and the patient's
// age, the patient data with the record's start time, whole and inverted
// selections, deleting a chunk, earlier saves, and the record's video
// files.

#include "storage/CVmDoc.h"

#include "core/FileUtils.h"
#include "core/log/CLogFile.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "model/AppServices.h"
#include "storage/ChunkTime.h"
#include "storage/JournalFormat.h"
#include "storage/MediaProbe.h"
#include "storage/StorageStrings.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace {

constexpr double kUnitsPerSecond = 1e7;
const char kStartTimeFormat[] = "%d/%m/%Y %H:%M:%S";

// The unit of \a n by its Russian plural form: 1, 2 to 4, the rest; 11 to
// 19 take the last.
UINT PluralUnit(LONGLONG n, UINT one, UINT few, UINT many)
{
    const LONGLONG hundreds = n % 100;
    if (hundreds >= 11 && hundreds <= 19)
        return many;
    const LONGLONG last = n % 10;
    if (last == 1)
        return one;
    if (last >= 2 && last <= 4)
        return few;
    return many;
}

QString DaysText(LONGLONG days)
{
    return FormatValueUnitRes(double(days),
                              PluralUnit(days, IDS_AGE_DAY, IDS_AGE_DAYS_FEW, IDS_AGE_DAYS_MANY));
}

// The record's start as the patient dialog shows and takes it: the fixed
// form first, then the user's own forms.
bool ParseStartTime(const QString& text, COleDateTime& out)
{
    const QString trimmed = text.simplified();
    QDateTime parsed;
    const QLocale c = QLocale::c();
    for (const char* format : {"dd/MM/yyyy HH:mm:ss", "d/M/yyyy H:m:s", "dd.MM.yyyy HH:mm:ss",
                               "d.M.yyyy H:m:s", "yyyy-MM-dd HH:mm:ss", "dd/MM/yyyy HH:mm",
                               "dd.MM.yyyy HH:mm", "dd/MM/yyyy", "dd.MM.yyyy"}) {
        parsed = c.toDateTime(trimmed, QString::fromLatin1(format));
        if (parsed.isValid())
            break;
    }
    const QLocale user = QLocale::system();
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        if (!parsed.isValid())
            parsed = user.toDateTime(trimmed, type);
    }
    if (!parsed.isValid())
        return false;
    const QDate d = parsed.date();
    const QTime t = parsed.time();
    out = COleDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    return out.IsValid();
}

void ShiftRanges(ARange& range, const COleDateTimeSpan& shift)
{
    for (qsizetype i = 0; i < range.GetSize(); ++i) {
        CTimeRange* r = range.GetAt(i);
        r->m_begin += shift;
        r->m_end += shift;
    }
}

// The end of the record's data: the last chunk's frames after its margin.
COleDateTime RecordEnd(const CChunk& last)
{
    if (last.m_dSamplingRate <= 0)
        return last.m_timeEnd;
    return ChunkEndTime(last);
}

// A gap shorter than this is what day arithmetic leaves between times
// that are the same, no selection anyone made.
constexpr double kShortestRangeDays = 1e-6 / 86400.0;

} // namespace

QString CVmDoc::GetCaption() const
{
    QString caption = GetPathName().isEmpty() ? LoadStr(IDS_NEW_EEG_CAPTION) : GetTitle();
    if (m_bRebuilt)
        caption += u' ' + LoadStr(IDS_REBUILT_CAPTION);
    if (IsModified())
        caption += QStringLiteral(" *");
    caption += m_StartTime.Format(QStringLiteral(" %d.%m.%Y"));
    for (const QString& name :
         {m_FileSummary.m_strFamily, m_FileSummary.m_strFirst, m_FileSummary.m_strSecond}) {
        if (!name.isEmpty())
            caption += u' ' + name;
    }
    if (m_FileSummary.m_nYear != -1)
        caption += u' ' + GetPatientAgeText();
    return caption;
}

QString CVmDoc::GetStartDateText() const
{
    return m_StartTime.Format(QStringLiteral(" %d/%m/%Y"));
}

QString CVmDoc::GetPatientAgeText() const
{
    const CFileSummary& patient = m_FileSummary;
    if (patient.m_nYear == -1 || !m_StartTime.IsValid())
        return {};
    // A birthday not known in full counts from the first month or day.
    const int month = patient.m_nMonth >= 1 && patient.m_nMonth <= 12 ? patient.m_nMonth : 1;
    const QDate monthStart(patient.m_nYear, month, 1);
    if (!monthStart.isValid())
        return {};
    const int day = patient.m_nDay >= 1 ? std::min<int>(patient.m_nDay, monthStart.daysInMonth()) : 1;
    const QDate birth(patient.m_nYear, month, day);
    const QDate record(m_StartTime.GetYear(), m_StartTime.GetMonth(), m_StartTime.GetDay());

    // A year is full on the birthday's month and day (not its day of the
    // year, which a leap year moves).
    int years = record.year() - birth.year();
    if (record.month() < month || (record.month() == month && record.day() < day))
        --years;
    if (years > 0)
        return FormatValueUnitRes(
            years, PluralUnit(years, IDS_AGE_YEAR, IDS_AGE_YEARS_FEW, IDS_AGE_YEARS_MANY));
    if (years < 0)
        return {};

    const qint64 days = birth.daysTo(record);
    if (days <= 0)
        return {};
    const qint64 months = days / 30;
    if (months == 0)
        return DaysText(days);
    QString text = FormatValueUnitRes(
        double(months), months == 1 ? IDS_AGE_MONTH : months <= 4 ? IDS_AGE_MONTHS_FEW
                                                                : IDS_AGE_MONTHS_MANY);
    if (months <= 6 && days % 30 > 0)
        text += u' ' + DaysText(days % 30);
    return text;
}

void CVmDoc::OnPatientInfo()
{
    AppServices* app = GetAppServices();
    if (!app)
        return;
    CFileSummary summary = m_FileSummary;
    const bool hasStart = m_Chunks.GetSize() > 0;
    const QString shownStart = m_StartTime.Format(QString::fromLatin1(kStartTimeFormat));
    QString startText = shownStart;
    if (!app->EditPatientInfo(summary, hasStart ? &startText : nullptr))
        return;

    const bool summaryChanged = summary.IsDifferent(m_FileSummary);
    COleDateTimeSpan shift(0.0);
    if (hasStart && startText != shownStart) {
        COleDateTime before, after;
        if (!ParseStartTime(startText, after) || !ParseStartTime(shownStart, before)) {
            Message(FormatResString(IDS_START_TIME_NOT_DATE, startText), MB_OK | MB_ICONWARNING);
        } else if (after != before
                   && Message(FormatResString(IDS_START_TIME_CHANGE, before.FormatForUser(),
                                              after.FormatForUser()),
                              MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION)
                          == IDYES) {
            // The text shows whole seconds: the shift is what was typed.
            shift = after - before;
        }
    }
    const bool shifted = shift.GetTotalDays() != 0.0;
    if (!summaryChanged && !shifted)
        return;

    // A confirmed change is the user's edit like any other: undoable, and
    // asked about before the record closes.
    AutoSave(journal::kBeforeAction, LoadStr(IDS_UNDO_PATIENT_INFO));
    if (summaryChanged)
        m_FileSummary = summary;
    if (shifted)
        ShiftTimes(shift);
    SetModifiedFlag(true);
    AutoSave(journal::kAfterAction, LoadStr(IDS_REDO_PATIENT_INFO));
    // The caption shows the names, the age and the date.
    Q_EMIT titleChanged();
    if (shifted)
        UpdateAllViews(nullptr, HINT_RELOAD);
}

void CVmDoc::ShiftTimes(const COleDateTimeSpan& shift)
{
    std::lock_guard lock(m_ContainerLock);
    m_StartTime += shift;
    for (qsizetype i = 0; i < m_Chunks.GetSize(); ++i) {
        m_Chunks[i]->m_timeStart += shift;
        m_Chunks[i]->m_timeEnd += shift;
    }
    for (qsizetype i = 0; i < m_Events.GetSize(); ++i)
        m_Events[i]->m_time += shift;
    for (qsizetype i = 0; i < m_Videos.GetSize(); ++i) {
        m_Videos[i]->m_begin += shift;
        m_Videos[i]->m_end += shift;
    }
    // Intervals and the selection mark times of the record too.
    for (qsizetype i = 0; i < m_Intervals.GetSize(); ++i)
        ShiftRanges(*m_Intervals[i], shift);
    ShiftRanges(m_Selection, shift);
}

void CVmDoc::SelectAll(ARange& selection) const
{
    if (m_Chunks.GetSize() == 0)
        return;
    selection.RemoveAll();
    selection.AddRange(m_Chunks[0]->m_timeStart, m_Chunks[m_Chunks.GetSize() - 1]->m_timeEnd);
}

void CVmDoc::InvertSelection(ARange& selection) const
{
    if (m_Chunks.GetSize() == 0)
        return;
    std::vector<COleDateTime> times{m_Chunks[0]->m_timeStart};
    for (qsizetype i = 0; i < selection.GetSize(); ++i) {
        times.push_back(selection.GetAt(i)->m_begin);
        times.push_back(selection.GetAt(i)->m_end);
    }
    times.push_back(RecordEnd(*m_Chunks[m_Chunks.GetSize() - 1]));
    selection.RemoveAll();
    for (size_t i = 0; i + 1 < times.size(); i += 2) {
        if ((times[i + 1] - times[i]).GetTotalDays() > kShortestRangeDays)
            selection.AddRange(times[i], times[i + 1]);
    }
}

void CVmDoc::DeleteChunk(qsizetype index)
{
    if (index < 0 || index >= m_Chunks.GetSize() || IsRecording())
        return;
    AutoSave(journal::kBeforeAction, LoadStr(IDS_UNDO_DELETE_CHUNK));
    {
        std::lock_guard lock(m_ContainerLock);
        m_Chunks.RemoveAt(index);
    }
    // An edit the user expects to be asked about before closing.
    SetModifiedFlag(true);
    AutoSave(journal::kAfterAction, LoadStr(IDS_REDO_DELETE_CHUNK));
    UpdateAllViews(nullptr, HINT_RECORD_CHANGED);
}

void CVmDoc::LoadSaveHistoryItem(int index)
{
    if (index < 0 || index >= m_SaveHistory.GetSize() || !m_ContainerFile || IsRecording()
        || m_bSaving)
        return;
    const ULONGLONG offset = ULONGLONG(std::max<LONGLONG>(m_SaveHistory[index]->m_nOffset, 0));
    // Loaded apart: a save that does not load leaves the record as it is.
    auto content = std::make_unique<CVmDocContent>();
    LoadStatus status = LoadStatus::damaged;
    {
        std::lock_guard lock(m_ContainerLock);
        status = LoadBlock(*m_ContainerFile, offset, GetPathName(), *content);
    }
    if (status != LoadStatus::loaded) {
        ReportLoadFailure(status, GetPathName());
        if (status != LoadStatus::newer)
            Message(LoadStr(IDS_FAILED_TO_OPEN_DOC) + u' ' + GetPathName(), MB_OK | MB_ICONERROR);
        return;
    }
    // The version shown does not shorten the history.
    content->m_SaveHistory.Copy(m_SaveHistory);
    content->m_nHistoryIndex = index;

    const StructureReload reload(*this);
    AutoSave(journal::kBeforeAction, LoadStr(IDS_UNDO_SWITCH_VERSION));
    const int previous = m_nHistoryIndex;
    {
        std::lock_guard lock(m_ContainerLock);
        CommitContent(*content);
    }
    // Another version than the file's current one is a change to save.
    if (index != previous)
        SetModifiedFlag(true);
    AutoSave(journal::kAfterAction, LoadStr(IDS_REDO_SWITCH_VERSION));
    UpdateAllViews(nullptr, HINT_RELOAD);
}

int CVmDoc::HasVideoFromCamera(int camera) const
{
    for (qsizetype i = 0; i < m_Videos.GetSize(); ++i) {
        if (m_Videos[i]->m_camera_number == camera)
            return 1;
    }
    return 0;
}

int CVmDoc::LocateVideoFiles(const QStringList& folders)
{
    std::vector<CVideoSegment*> missing;
    for (qsizetype i = 0; i < m_Videos.GetSize(); ++i) {
        CVideoSegment* segment = m_Videos[i];
        segment->m_file_found = 0;
        if (segment->m_avi.isEmpty())
            continue;
        if (QFileInfo(segment->m_avi).isFile()) {
            segment->m_file_found = 1;
            UpgradeVideoSegment(*segment);
        } else {
            missing.push_back(segment);
        }
    }
    if (missing.empty())
        return 0;

    int changed = 0;
    for (const QString& folder : folders) {
        if (missing.empty())
            break;
        if (!QFileInfo(folder).isDir())
            continue;
        for (auto it = missing.begin(); it != missing.end();) {
            CVideoSegment* segment = *it;
            // Older records hold the paths of another system.
            const QString candidate =
                folder + u'/' + segment->m_avi.mid(LastSeparator(segment->m_avi) + 1);
            if (!QFileInfo(candidate).isFile()) {
                ++it;
                continue;
            }
            MainLog().Printf("Video file %s found as %s\n", segment->m_avi.toUtf8().constData(),
                             candidate.toUtf8().constData());
            segment->m_avi = candidate;
            segment->m_file_found = 1;
            UpgradeVideoSegment(*segment);
            changed = 1;
            it = missing.erase(it);
        }
    }
    for (qsizetype i = 0; i < m_Videos.GetSize(); ++i) {
        CVideoSegment* segment = m_Videos[i];
        if (segment->m_stream_size == 0 && !segment->m_avi.isEmpty()
            && QFileInfo(segment->m_avi).isFile())
            segment->m_stream_size = ULONGLONG(QFileInfo(segment->m_avi).size());
    }
    return changed;
}

void CVmDoc::UpgradeVideoSegment(CVideoSegment& segment)
{
    if (segment.m_version >= 4)
        return;
    const AppServices* app = GetAppServices();
    MediaProbe* probe = app ? app->GetMediaProbe() : nullptr;
    // Only a file of its own can be probed by its name.
    if (!probe || segment.m_stream_offset != 0)
        return;
    LONGLONG duration = 0;
    double rate = 25.0;
    if (probe->ProbeMediaFile(segment.m_avi, duration, rate) != MediaProbe::ok) {
        // Still counted in frames: a later open tries again.
        MainLog().Printf("Video file %s cannot be probed; its segment stays of version %d\n",
                         segment.m_avi.toUtf8().constData(), int(segment.m_version));
        return;
    }
    if (!(rate > 0) || !std::isfinite(rate))
        rate = 25.0;
    if (segment.m_ref_length != 0) {
        const auto period = LONGLONG(std::trunc(kUnitsPerSecond / rate));
        segment.m_ref_start *= period;
        segment.m_ref_length *= period;
        segment.m_recorded_length *= period;
    } else {
        segment.m_ref_start = 0;
        segment.m_ref_length = duration;
        segment.m_recorded_length = duration;
    }
    segment.m_version = 4;
}

void CVmDoc::OnVideoRecStart(CVideoSegment* segment)
{
    if (!segment)
        return;
    m_Videos.Add(segment);
    SetModifiedFlag(true);
    AutoSave(0, QStringLiteral("videorec_start"));
}

void CVmDoc::OnVideoRecStop()
{
    SetModifiedFlag(true);
    AutoSave(0, QStringLiteral("videorec_stop"));
}
