// The limits of the display settings, how the time axis follows a change of
// paper speed or screen scale, and the macros of page headers.

#include "display/CEegDisplay.h"

#include "acquisition/CVmDrv.h"
#include "core/strings/ResFormat.h"
#include "display/DisplayStrings.h"
#include "display/ViewServices.h"
#include "model/AppServices.h"
#include "storage/CVmDoc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

constexpr double kDefaultSampleRate = 100.0;

// The text of string \a id with its "%d" replaced by \a n: a table text
// never decides how the arguments are read.
QString WithNumber(UINT id, int n)
{
    return LoadStr(id).replace(QStringLiteral("%d"), QString::number(n));
}

} // namespace

bool CEegDisplay::IsMasterMode()
{
    return AppIsMasterMode();
}

CVmDrv* CEegDisplay::CurrentDriver()
{
    const AppServices* app = GetAppServices();
    return app ? app->GetDriver() : nullptr;
}

int CEegDisplay::ClampPaperSpeed(int v, bool master)
{
    return std::clamp(v, master ? kMinPaperSpeedMaster : kMinPaperSpeed, kMaxPaperSpeed);
}

double CEegDisplay::GetFilterSampleRate(std::int64_t x) const
{
    double fs = 0;
    if (IsLive()) {
        fs = m_LiveCache.GetSampleRate();
    } else if (const int index = GetChunkIndexAt(x); index >= 0) {
        fs = m_FileCaches[size_t(index)]->GetSampleRate();
    } else if (const CVmDrv* driver = CurrentDriver()) {
        fs = driver->GetSampleRate();
    }
    return fs > 0 ? fs : kDefaultSampleRate;
}

double CEegDisplay::GetHardwareHighPass() const
{
    if (!IsLive()) {
        if (const int index = GetChunkIndexAt(m_nScrollX); index >= 0) {
            if (const CChunk* chunk = m_FileCaches[size_t(index)]->GetChunk())
                return chunk->m_dHighPass;
        }
    }
    const CVmDrv* driver = CurrentDriver();
    return driver ? driver->GetLowCut() : 0.0;
}

bool CEegDisplay::ApplyPaperSpeed(int v, int anchorX, bool master)
{
    v = ClampPaperSpeed(v, master);
    if (v == m_nPaperSpeed)
        return false;
    const double k = m_nPaperSpeed > 0 ? double(v) / double(m_nPaperSpeed) : 1.0;
    const double anchored = std::trunc(double(std::int64_t(anchorX) + m_nScrollX) * k);
    m_nScrollX = std::max<std::int64_t>(std::int64_t(anchored) - anchorX, 0);
    m_nPaperSpeed = v;
    m_Selection.Scale(k);
    return true;
}

bool CEegDisplay::ApplySensitivity(double v)
{
    // 0 µV/mm would make every trace infinitely tall.
    if (!std::isfinite(v) || v <= 0 || v == m_dSensitivity)
        return false;
    m_dSensitivity = v;
    return true;
}

bool CEegDisplay::ApplyLowPass(double v)
{
    if (!std::isfinite(v))
        return false;
    const double fs = GetFilterSampleRate(m_nScrollX);
    if (v != 0 && v < 1)
        v = 1;
    if (v > fs)
        v = fs;
    if (v == m_dLowPass)
        return false;
    m_dLowPass = v;
    return true;
}

bool CEegDisplay::ApplyHighPass(double v, bool master)
{
    if (!std::isfinite(v))
        return false;
    v = std::clamp(v, 0.0, kMaxHighPass);
    if (!master)
        v = std::max(v, GetHardwareHighPass());
    if (v == m_dHighPass)
        return false;
    m_dHighPass = v;
    return true;
}

void CEegDisplay::RescaleTime(int oldScale)
{
    if (oldScale <= 0)
        return;
    const ViewServices* services = GetViewServices();
    const double k = double(services ? services->GetScreenScale() : 100) / double(oldScale);
    const auto scaled = std::int64_t(std::trunc(double(m_nScrollX) * k));
    m_nScrollX = (scaled + 4) & ~std::int64_t(7);
    m_Selection.Scale(k);
}

QString CEegDisplay::ExpandHeaderText(const QString& text) const
{
    const CFileSummary* patient = m_pDoc ? &m_pDoc->m_FileSummary : nullptr;
    // Appends what macro \a code (one of kCodes below) stands for.
    const auto macro = [&](QChar code, QString& out) {
        switch (code.unicode()) {
        case 'N':
            if (patient)
                for (const QString* name : {&patient->m_strFamily, &patient->m_strFirst, &patient->m_strSecond})
                    if (!name->isEmpty())
                        out += *name + u' ';
            return;
        case 'n':
            if (patient)
                out += patient->m_strID;
            return;
        case 'B':
            if (patient && patient->m_nYear != -1)
                out += WithNumber(IDS_BIRTH_YEAR, patient->m_nYear);
            return;
        case 'A':
            if (m_pDoc)
                out += m_pDoc->GetPatientAgeText();
            return;
        case 'D':
            if (m_pDoc)
                out += m_pDoc->GetStartDateText();
            return;
        case 'b':
            // Only a birthday known in full: "-1/-1/-1" says nothing.
            if (patient && patient->m_nDay != -1 && patient->m_nMonth != -1 && patient->m_nYear != -1)
                out += QStringLiteral("%1/%2/%3").arg(patient->m_nDay).arg(patient->m_nMonth).arg(patient->m_nYear);
            return;
        case 'V':
            out += WithNumber(IDS_PAPER_SPEED_MM_S, m_nPaperSpeed);
            return;
        case 'S':
            out += FormatValueUnitRes(m_dSensitivity, IDS_UNIT_UV);
            return;
        case 'F':
            out += FormatValueUnitRes(m_dHighPass, IDS_FILTER_HZ) + u'-'
                   + FormatValueUnitRes(GetLowPass(0), IDS_FILTER_HZ);
            return;
        case 'T':
            if (m_pDoc)
                out += m_pDoc->GetTitle();
            return;
        }
    };
    // One pass from left to right: what a macro puts in is never read
    // again, so a name holding "&T" stays as typed.
    static constexpr QStringView kCodes = u"NnBADbVSFT"; // what macro() knows
    // Each macro is worked out once, when first used, however often the
    // text repeats it.
    std::array<std::optional<QString>, kCodes.size()> values;
    QString out;
    out.reserve(text.size());
    qsizetype room = kMaxHeaderInsert;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype code = text[i] == u'&' && i + 1 < text.size() ? kCodes.indexOf(text[i + 1]) : -1;
        if (code < 0) {
            out += text[i];
            continue;
        }
        if (room > 0) {
            std::optional<QString>& value = values[size_t(code)];
            if (!value)
                macro(text[i + 1], value.emplace());
            out += QStringView(*value).left(room);
            room -= std::min(room, value->size());
        }
        ++i;
    }
    return out;
}
