#include "model/CVideoSegment.h"

#include "core/FileUtils.h"
#include "core/settings/ProductSection.h"
#include "core/settings/Profile.h"
#include "core/text/TextFormat.h"
#include "core/xml/CXmlNode.h"
#include "model/AppServices.h"
#include "model/PendingFrameTimes.h"
#include "platform/CArchive.h"
#include "platform/media/MediaReader.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

IMPLEMENT_SERIAL(CVideoSegment, CRefObject, 1)

std::atomic<int> CVideoSegment::s_filter_frame_times{1};

namespace {

const QString kFilterFrameTimesValue = QStringLiteral("bFilterFrameTimes");

constexpr int kTaps = 31;
constexpr int kHalf = kTaps / 2;

// Taps 0..15 of the symmetric smoothing filter as designed; they sum to a
// little less than 1 and are scaled once on first use.
constexpr double kHalfTaps[kHalf + 1] = {
    0.0,         -0.00015449, -0.00080003, -0.00199274, -0.00335724, -0.00401503,
    -0.00268659, 0.0020264,   0.01123505,  0.02534183,  0.04373469,  0.06470918,
    0.08567426,  0.10361721,  0.11572413,  0.12,
};

// Truncation toward zero that cannot overflow; not-a-number gives 0.
LONGLONG TruncToInt64(double x)
{
    if (!(x == x))
        return 0;
    constexpr double kLimit = 9.2233720368547748e18; // 2^63, rounded down by one step
    if (x >= kLimit)
        return std::numeric_limits<LONGLONG>::max();
    if (x <= -kLimit)
        return std::numeric_limits<LONGLONG>::min();
    return LONGLONG(x);
}

QString FormatUserDateTime(const COleDateTime& t)
{
    if (!t.IsValid())
        return {};
    const QDate date(t.GetYear(), t.GetMonth(), t.GetDay());
    return QLocale::system().toString(date, QLocale::ShortFormat) + u' ' + FormatTimeHMS(t, 3);
}

// Stream units as seconds with three decimals ("12.345"), from whole
// milliseconds.
QString FormatUnitsAsSeconds(LONGLONG units)
{
    const LONGLONG ms = units / 10000;
    const unsigned long long magnitude =
        ms < 0 ? 0ULL - static_cast<unsigned long long>(ms) : static_cast<unsigned long long>(ms);
    return FormatString("%s%llu.%03llu", ms < 0 ? "-" : "", magnitude / 1000, magnitude % 1000);
}

// \a units of the stream as a span of days, divided in the order the
// stored times were made with.
COleDateTimeSpan UnitsToSpan(LONGLONG units)
{
    return COleDateTimeSpan(double(units) / 10000000.0 / 24.0 / 3600.0);
}

COleDateTimeSpan MsToSpan(int ms)
{
    return COleDateTimeSpan(double(ms) / 86400000.0);
}

// The index of the entry of the ascending \a table that stands for \a t:
// the first or the last outside the table, else the lower of the pair
// around \a t, or the nearer of the two (the later one when both are as
// near).
size_t TableIndex(const std::vector<LONGLONG>& table, LONGLONG t, bool nearest)
{
    const size_t n = table.size();
    if (t <= table.front())
        return 0;
    if (t >= table.back())
        return n - 1;
    // Clamped: a table loaded from a damaged file need not be sorted.
    const size_t hi = std::clamp<size_t>(
        size_t(std::upper_bound(table.begin(), table.end(), t) - table.begin()), 1, n - 1);
    const size_t lo = hi - 1;
    if (!nearest)
        return lo;
    // Unsigned distances: the table may span more than half the range.
    const auto below = static_cast<unsigned long long>(t) - static_cast<unsigned long long>(table[lo]);
    const auto above = static_cast<unsigned long long>(table[hi]) - static_cast<unsigned long long>(t);
    return above <= below ? hi : lo;
}

// to - from, saturated: a table loaded from a damaged file may hold anything.
LONGLONG StepBetween(LONGLONG from, LONGLONG to)
{
    LONGLONG step = 0;
    if (__builtin_sub_overflow(to, from, &step))
        return to > from ? std::numeric_limits<LONGLONG>::max() : std::numeric_limits<LONGLONG>::min();
    return step;
}

// The step between two frames above which the camera counts as having
// stalled: a few times the usual step (the median), so that a dropped
// frame or jitter is smoothed and a pause is not.
LONGLONG StallStep(const std::vector<LONGLONG>& times)
{
    constexpr LONGLONG kStallFactor = 3;
    if (times.size() < 2)
        return 0;
    std::vector<LONGLONG> steps(times.size() - 1);
    for (size_t i = 1; i < times.size(); ++i)
        steps[i - 1] = StepBetween(times[i - 1], times[i]);
    const auto middle = steps.begin() + std::ptrdiff_t(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    const LONGLONG usual = std::max<LONGLONG>(*middle, 1);
    return usual > std::numeric_limits<LONGLONG>::max() / kStallFactor ? std::numeric_limits<LONGLONG>::max()
                                                                      : usual * kStallFactor;
}

} // namespace

CVideoSegment::CVideoSegment() = default;

CVideoSegment::~CVideoSegment()
{
    CloseReader();
}

const std::vector<double>& CVideoSegment::FrameTimeFilter()
{
    static const std::vector<double> taps = [] {
        std::vector<double> t(kTaps);
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            t[size_t(k)] = kHalfTaps[k <= kHalf ? k : kTaps - 1 - k];
            sum += t[size_t(k)];
        }
        for (double& tap : t)
            tap /= sum;
        return t;
    }();
    return taps;
}

bool CVideoSegment::StoredFrameTimeFilter()
{
    return GetProfileInt(kProductSection, kFilterFrameTimesValue, 1) != 0;
}

void CVideoSegment::StoreFrameTimeFilter(bool on)
{
    SetFrameTimeFilter(on);
    WriteProfileInt(kProductSection, kFilterFrameTimesValue, on ? 1 : 0);
}

CVideoSegment& CVideoSegment::Copy(const CVideoSegment& o)
{
    if (&o == this)
        return *this;
    m_version = o.m_version;
    m_begin = o.m_begin;
    m_end = o.m_end;
    m_avi = o.m_avi;
    m_ref_start = o.m_ref_start;
    m_ref_length = o.m_ref_length;
    m_recorded_length = o.m_recorded_length;
    m_index = o.m_index;
    m_stream_offset = o.m_stream_offset;
    m_stream_size = o.m_stream_size;
    m_frame_times = o.m_frame_times;
    m_smoothed_times = o.m_smoothed_times;
    m_VideoLatency = o.m_VideoLatency.load();
    m_AudioLatency = o.m_AudioLatency.load();
    m_VideoDeviceName = o.m_VideoDeviceName;
    m_AudioDeviceName = o.m_AudioDeviceName;
    m_Quality = o.m_Quality;
    m_Bitrate = o.m_Bitrate;
    m_Deinterlace = o.m_Deinterlace;
    m_camera_number = o.m_camera_number;
    return *this;
}

void CVideoSegment::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        m_version = kVersion;
        ar << m_version << m_begin << m_end << m_avi << m_ref_length << m_ref_start
           << m_stream_offset << m_stream_size << m_recorded_length;
        ar.WriteCount(m_frame_times.size());
        for (LONGLONG t : m_frame_times)
            ar << t;
        ar << LONG(m_VideoLatency) << LONG(m_AudioLatency) << m_VideoDeviceName
           << m_AudioDeviceName << m_Quality << m_Bitrate << m_Deinterlace
           << LONG(m_camera_number);
        return;
    }

    // What an older body lacks keeps its constructed value, also when this
    // segment held something before.
    m_ref_length = m_ref_start = m_recorded_length = 0;
    m_stream_offset = m_stream_size = 0;
    m_frame_times.clear();
    m_smoothed_times.clear();
    m_VideoLatency = m_AudioLatency = 0;
    m_VideoDeviceName.clear();
    m_AudioDeviceName.clear();
    m_Quality.clear();
    m_Bitrate.clear();
    m_Deinterlace.clear();
    m_camera_number = 0;

    ar >> m_version >> m_begin >> m_end >> m_avi;
    const WORD version = m_version;
    if (version >= 3)
        ar >> m_ref_length >> m_ref_start;
    if (version < 3) {
        // Two values of the oldest bodies that nothing uses.
        LONG unused = 0;
        ar >> unused;
        if (version == 2)
            ar >> unused;
    }
    if (version >= 5)
        ar >> m_stream_offset >> m_stream_size;
    if (version >= 6)
        ar >> m_recorded_length;
    if (version >= 7) {
        const quint64 count = ar.ReadCount();
        ar.CheckAvailable(count, sizeof(LONGLONG));
        m_frame_times.resize(size_t(count));
        for (LONGLONG& t : m_frame_times)
            ar >> t;
        SmoothFrameTimes();
    }
    if (version >= 8) {
        LONG video = 0, audio = 0;
        ar >> video >> audio;
        m_VideoLatency = video;
        m_AudioLatency = audio;
    }
    if (version >= 9)
        ar >> m_VideoDeviceName >> m_AudioDeviceName >> m_Quality >> m_Bitrate >> m_Deinterlace;
    if (version >= 10) {
        LONG camera = 0;
        ar >> camera;
        m_camera_number = camera;
    }
    if (m_recorded_length == 0)
        m_recorded_length = m_ref_length;
}

QString CVideoSegment::RecordedFileTitle(const COleDateTime& start, int camera)
{
    return start.Format(QStringLiteral("%y-%m-%d__%H-%M-%S")) + QStringLiteral("_(%1)").arg(camera);
}

int CVideoSegment::CameraOfRecordedFile(const QString& path)
{
    static const QRegularExpression recorded(
        QStringLiteral("^[0-9]{2}-[0-9]{2}-[0-9]{2}__[0-9]{2}-[0-9]{2}-[0-9]{2}_\\(([0-9]{1,9})\\)(\\([0-9]+\\))?"
                       "\\.wmv(_recovery(_[0-9]+)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = recorded.match(QStringView(path).mid(LastSeparator(path) + 1));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

void CVideoSegment::SetPendingFrameTimes(std::shared_ptr<PendingFrameTimes> pending)
{
    m_pending = std::move(pending);
}

bool CVideoSegment::TakePendingFrameTimes(std::chrono::steady_clock::time_point deadline)
{
    if (!m_pending)
        return true;
    if (!m_pending->WaitUntil(deadline))
        return false;
    m_frame_times = m_pending->TakeTimes();
    m_ref_length = m_recorded_length = std::max(m_ref_length, m_pending->GetLargestTime());
    SmoothFrameTimes();
    m_pending.reset();
    return true;
}

void CVideoSegment::SmoothFrameTimes()
{
    const std::vector<LONGLONG>& raw = m_frame_times;
    const size_t n = raw.size();
    if (n == 0)
        return;
    m_smoothed_times = raw;
    // A stall of the camera or a gap starts the filter afresh: smoothing
    // across it would spread the pause over the frames around it.
    const LONGLONG stall = StallStep(raw);
    size_t begin = 0;
    for (size_t i = 1; i <= n; ++i) {
        if (i < n && StepBetween(raw[i - 1], raw[i]) <= stall)
            continue;
        SmoothRun(begin, i);
        begin = i;
    }
}

void CVideoSegment::SmoothRun(size_t begin, size_t end)
{
    const std::vector<LONGLONG>& raw = m_frame_times;
    if (end - begin <= size_t(kTaps))
        return;
    const std::vector<double>& taps = FrameTimeFilter();
    for (size_t i = begin + kHalf; i + kHalf < end; ++i) {
        double sum = 0;
        for (int k = 0; k < kTaps; ++k)
            sum += double(raw[i + size_t(k) - kHalf]) * taps[size_t(k)];
        // Smoothing only takes jitter away: a picture is never shown before
        // it was taken, nor after the next one was.
        const LONGLONG latest = std::max(raw[i], raw[i + 1]);
        m_smoothed_times[i] = std::min(std::max(TruncToInt64(sum), raw[i]), latest);
    }
}

LONGLONG CVideoSegment::UnitsTo(const COleDateTime& time) const
{
    const double days = (time - m_begin).GetTotalDays();
    if (IsRelativeTiming())
        return TruncToInt64(double(m_ref_length) / (m_end - m_begin).GetTotalDays() * days);
    return TruncToInt64(days * kUnitsPerDay);
}

void CVideoSegment::TrimBegin(const COleDateTime& time)
{
    if (!(m_begin < time && time < m_end))
        return;
    const LONGLONG delta = UnitsTo(time);
    m_ref_start += delta;
    m_ref_length -= delta;
    m_begin = time;
}

void CVideoSegment::TrimEnd(const COleDateTime& time)
{
    if (!(m_begin < time && time < m_end))
        return;
    m_ref_length = UnitsTo(time);
    m_end = time;
}

void CVideoSegment::DumpProperties(CXmlNode* node)
{
    node->NewAttribute(QStringLiteral("camera_number"), IntToString(m_camera_number));
    node->NewAttribute(QStringLiteral("begin"), FormatUserDateTime(m_begin));
    node->NewAttribute(QStringLiteral("end"), FormatUserDateTime(m_end));
    node->NewAttribute(QStringLiteral("avi"), m_avi);
    node->NewAttribute(QStringLiteral("stream_offset"), QString::number(m_stream_offset));
    node->NewAttribute(QStringLiteral("stream_size"), QString::number(m_stream_size));
    node->NewAttribute(QStringLiteral("ref_start (s)"), FormatUnitsAsSeconds(m_ref_start));
    node->NewAttribute(QStringLiteral("ref_length (s)"), FormatUnitsAsSeconds(m_ref_length));
    if (m_stream_size == 0 && !m_avi.isEmpty() && FileExists(m_avi))
        m_stream_size = ULONGLONG(GetFileLength(m_avi));
    node->NewAttribute(QStringLiteral("segment_size (MB)"),
                       FormatSignificant(double(m_stream_size) / 1048576.0, 6));
    node->NewAttribute(QStringLiteral("timing"), IsRelativeTiming() ? QStringLiteral("relative")
                                                                    : QStringLiteral("absolute"));
    if (!m_frame_times.empty())
        node->NewAttribute(QStringLiteral("Frame Count"), IntToString(int(m_frame_times.size())));
    node->NewAttribute(QStringLiteral("VideoLatency"), IntToString(m_VideoLatency));
    node->NewAttribute(QStringLiteral("AudioLatency"), IntToString(m_AudioLatency));
    if (const AppServices* app = GetAppServices())
        app->DumpVideoStream(m_avi, m_stream_offset, m_stream_size, node);
    node->NewAttribute(QStringLiteral("duration"),
                       FormatSignificant(double(m_duration) / 10000.0, 3));
    node->NewAttribute(QStringLiteral("m_VideoDeviceName"), m_VideoDeviceName);
    node->NewAttribute(QStringLiteral("m_AudioDeviceName"), m_AudioDeviceName);
    node->NewAttribute(QStringLiteral("m_Quality"), m_Quality);
    node->NewAttribute(QStringLiteral("m_Bitrate"), m_Bitrate);
    node->NewAttribute(QStringLiteral("m_Deinterlace"), m_Deinterlace);
}

HRESULT CVideoSegment::GetStreamNumbers(const MediaReader& reader)
{
    m_wAudioStreamNum = m_wVideoStreamNum = 0;
    m_video_info = {};
    m_audio_format = {};
    if (const MediaStreamInfo* audio = reader.GetStream(reader.GetAudioStream())) {
        m_wAudioStreamNum = WORD(audio->number);
        m_audio_format = *audio;
    }
    if (const MediaStreamInfo* video = reader.GetStream(reader.GetVideoStream())) {
        m_wVideoStreamNum = WORD(video->number);
        m_video_info = *video;
    }
    return reader.IsOpen() ? S_OK : E_FAIL;
}

HRESULT CVideoSegment::OpenReader(MediaReader& reader)
{
    if (m_avi.isEmpty() || !FileExists(m_avi))
        return E_INVALIDARG;
    if (reader.Open(m_avi, m_stream_offset, m_stream_size) != MediaStatus::ok)
        return E_FAIL;
    return GetStreamNumbers(reader);
}

HRESULT CVideoSegment::InitReader()
{
    CloseReader();
    auto reader = std::make_unique<MediaReader>();
    HRESULT result = OpenReader(*reader);
    if (SUCCEEDED(result)) {
        // A header that reaches the segment's end serves: the player only
        // needs to know it can seek there. One that states no length, or
        // one short of it (a killed writer's), yields to where the samples
        // end, which costs a read of the file's last packets.
        m_duration = reader->GetDuration();
        if (m_ref_length <= 0 || m_duration < m_ref_start + m_ref_length) {
            if (const LONGLONG end = reader->GetPacketEnd(); end >= 0)
                m_duration = end;
        }
        for (const WORD number : {m_wAudioStreamNum, m_wVideoStreamNum}) {
            if (number != 0 && !(reader->SetStreamSelected(number, true)
                                 && reader->SetStreamDecoded(number, true))) {
                result = E_FAIL;
                break;
            }
        }
    }
    if (SUCCEEDED(result)) {
        m_pWMReader = std::move(reader);
        m_reader_state = m_duration != 0 ? 2 : 3;
    }
    // A segment recorded without a length takes the file's; a file that
    // states none leaves it alone (a negative length would map backwards).
    if (m_ref_length <= 0 && m_duration > 0) {
        m_ref_length = m_duration;
        m_recorded_length = m_ref_length;
    }
    return result;
}

void CVideoSegment::CloseReader()
{
    if (m_pWMReader) {
        m_pWMReader->Close();
        m_pWMReader.reset();
    }
}

COleDateTime CVideoSegment::SampleTimeToDate(const MediaSample& sample) const
{
    return SampleTimeToDate(sample.time, sample.kind == MediaKind::audio);
}

COleDateTime CVideoSegment::SampleTimeToDate(LONGLONG t, bool audio) const
{
    if (audio)
        return m_begin + UnitsToSpan(t - m_ref_start) + MsToSpan(m_AudioLatency);
    COleDateTime date;
    if (!IsRelativeTiming()) {
        // A smoothed table that no longer matches the raw one is not used.
        if (IsFrameTimeFilterOn() && m_smoothed_times.size() > 1
            && m_smoothed_times.size() == m_frame_times.size())
            t = m_smoothed_times[TableIndex(m_frame_times, t, true)];
        date = m_begin + UnitsToSpan(t - m_ref_start);
    } else if (m_ref_length > 0) {
        const double fraction = double(t - m_ref_start) / double(m_ref_length);
        date = m_begin + COleDateTimeSpan((m_end - m_begin).GetTotalDays() * fraction);
    } else {
        // Nothing to spread the frames over.
        date = m_begin;
    }
    return date + MsToSpan(m_VideoLatency);
}

LONGLONG CVideoSegment::DateToStreamTime(const COleDateTime& date) const
{
    const COleDateTime d = date - MsToSpan(m_VideoLatency);
    if (d == m_begin)
        return m_ref_start;
    const double days = (d - m_begin).GetTotalDays();
    if (IsRelativeTiming()) {
        const double span = (m_end - m_begin).GetTotalDays();
        if (!(span > 0))
            return m_ref_start;
        return m_ref_start + TruncToInt64(double(m_ref_length) * days / span);
    }
    LONGLONG t = m_ref_start + TruncToInt64(days * kUnitsPerDay);
    t = std::min(t, m_ref_start + m_ref_length);
    if (IsFrameTimeFilterOn() && m_smoothed_times.size() > 1
        && m_smoothed_times.size() == m_frame_times.size())
        t = m_frame_times[TableIndex(m_smoothed_times, t, false)];
    return t;
}

void CVideoSegment::Seek(const COleDateTime& date)
{
    if (!m_pWMReader)
        InitReader();
    LONGLONG t = DateToStreamTime(date);
    if (!m_pWMReader || t >= m_duration)
        return;
    // The file keeps whole milliseconds: a length its writer measured to the
    // unit may end a hair before the time its last picture was stored at.
    const LONGLONG end = (std::max<LONGLONG>(m_ref_start + m_ref_length, 0) + kMediaUnitsPerMs - 1)
                         / kMediaUnitsPerMs * kMediaUnitsPerMs;
    t = std::clamp<LONGLONG>(t, 0, end);
    const LONGLONG length = ULONGLONG(end) > ULONGLONG(m_duration) ? 0 : end - t;
    m_pWMReader->SetRange(t, length);
}

HRESULT CVideoSegment::RestoreAbsTiming()
{
    MediaReader reader;
    HRESULT result = OpenReader(reader);
    if (FAILED(result))
        return result;
    m_frame_times.clear();
    // The smoothed table belonged to the old one.
    m_smoothed_times.clear();
    if (m_wVideoStreamNum == 0)
        return result;
    if (m_wAudioStreamNum != 0 && !reader.SetStreamSelected(m_wAudioStreamNum, false))
        return E_FAIL;
    if (!reader.SetStreamSelected(m_wVideoStreamNum, true)
        || !reader.SetStreamDecoded(m_wVideoStreamNum, false))
        return E_FAIL;
    MediaStatus status = reader.SetRange(0, 0);
    MediaSample sample;
    while (status == MediaStatus::ok && (status = reader.GetNextSample(sample)) == MediaStatus::ok)
        m_frame_times.push_back(sample.time);
    return result;
}
