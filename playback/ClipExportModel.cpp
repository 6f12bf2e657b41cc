/*
 * Holds the settings and overlays of the clip export window and keeps them consistent.
 * Construction sets defaults, and LoadSettings reads the registry over them, with the current
 * values standing in for missing ones. The setters bring input into range, and those that return
 * bool report whether the stored value changed; changes that show in the preview also invalidate
 * it. MakeCompositionCopy builds a second model with its own overlays, from which frames can be
 * composed independently of this one.
 */
#include "playback/ClipExportModel.h"

#include "core/drawing/CEmfImage.h"
#include "core/settings/CRegistryKey.h"
#include "core/strings/StringTable.h"
#include "playback/ClipExportStrings.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kSectionName = QString::fromLatin1(ClipExportModel::kSection);
constexpr UINT kEndCardPicture = 361;

// The height lasts until an overlay with text is first fitted, as FitText writes its own into
// lfHeight.
LogFont DefaultFont()
{
    LogFont lf;
    lf.lfHeight = -15;
    lf.lfWeight = 400;
    lf.lfCharSet = 204;
    lf.SetFaceName(QStringLiteral("Arial"));
    return lf;
}

void SetOverlay(CClipOverlay& o, const CRect& rc, bool show, COLORREF text, COLORREF back, bool defaultFont)
{
    o.m_rc = rc;
    o.m_bShow = show ? 1 : 0;
    o.m_clrText = text;
    o.m_clrBack = back;
    // Without defaultFont the overlay keeps the font it has.
    if (defaultFont)
        o.m_lf = DefaultFont();
    o.RecreateFont();
    o.m_bFitted = 0;
}

int EvenWithin(int value, int low, int high)
{
    // Clamps first and then clears the lowest bit, so 641 becomes 640. The low bound must be even,
    // or the result could fall one below it.
    return std::clamp(value, low, high) & ~1;
}

} // namespace

ClipExportModel::ClipExportModel()
{
    SetDefaults();
}

ClipExportModel::~ClipExportModel() = default;

void ClipExportModel::SetDefaults()
{
    m_Quality = 80;
    m_FPS = 30.0;
    m_FrameSize = CSize(800, 600);
    m_nTimeFormat = 0;
    m_eeg_mashtab = 100;
    m_dEegMarker = 0.3;
    // This is the template; the title overlay gets its expanded text in SetStartTitleText, which
    // LoadSettings calls.
    m_strStartTitleText = LoadStr(ClipExportStrings::IDS_START_TITLE_TEMPLATE);
    m_dStartTitleTime = 1.0;
    m_bVideoAspect = 0;
    m_nAmpAudio = 0;
    m_bBlur = 1;
    m_strLogoFileName.clear();

    const COLORREF yellow = RGB(255, 255, 0);
    const COLORREF green = RGB(0, 128, 0);
    // The picture, the EEG and the logo are always composed; their flags
    // are only stored.
    SetOverlay(m_ovVideo, CRect(480, 0, 800, 240), true, yellow, green, true);
    SetOverlay(m_ovEeg, CRect(0, 0, 800, 600), true, yellow, green, false);
    SetOverlay(m_ovTime, CRect(588, 253, 715, 284), true, RGB(0, 0, 0), RGB(255, 255, 92), true);
    SetOverlay(m_ovStartTitle, CRect(11, 430, 789, 588), true, RGB(0, 0, 128), RGB(192, 192, 192), true);
    SetOverlay(m_ovEndCard, CRect(0, 0, 800, 601), true, yellow, green, true);
    SetOverlay(m_ovEventTitle, CRect(100, 400, 700, 478), true, yellow, RGB(0, 0, 128), true);
    m_ovEventTitle.m_strText = QStringLiteral("event title");
    SetOverlay(m_ovIntervalTitle, CRect(40, 20, 440, 60), true, RGB(128, 128, 0), RGB(196, 196, 196), true);
    m_ovIntervalTitle.m_strText = QStringLiteral("interval title");
    SetOverlay(m_ovLogo, CRect(0, 0, 100, 30), true, yellow, green, true);
}

void ClipExportModel::LoadSettings()
{
    const CRegistryKey key(kSectionName);
    m_Quality = std::clamp(key.GetInt(QStringLiteral("Quality"), m_Quality), kMinQuality, kMaxQuality);
    m_FPS = key.GetDouble(QStringLiteral("FPS"), m_FPS);
    if (m_FPS == 0.0 || !std::isfinite(m_FPS))
        m_FPS = 30.0;
    m_FrameSize.cx = EvenWithin(key.GetInt(QStringLiteral("FrameWidth"), m_FrameSize.cx), kMinFrameWidth, kMaxFrameWidth);
    m_FrameSize.cy =
        EvenWithin(key.GetInt(QStringLiteral("FrameHeight"), m_FrameSize.cy), kMinFrameHeight, kMaxFrameHeight);
    m_ovVideo.Load(key, QStringLiteral("RectVideo"));
    m_ovEeg.Load(key, QStringLiteral("RectEeg"));
    m_ovTime.Load(key, QStringLiteral("RectTime"));
    m_nTimeFormat = key.GetInt(QStringLiteral("time_format"), m_nTimeFormat);
    m_ovStartTitle.Load(key, QStringLiteral("start_title"));
    m_ovEndCard.m_pPicture = std::make_unique<CEmfImage>();
    m_ovEndCard.m_pPicture->LoadResource(kEndCardPicture);
    // Derived from the frame, not stored, so the frame size must have been read by now.
    m_ovEndCard.m_rc = CRect(0, 0, m_FrameSize.cx, m_FrameSize.cy + 1);
    // Set before Load, which keeps the current text when none is stored.
    m_ovEventTitle.m_strText = QStringLiteral("event title");
    m_ovEventTitle.Load(key, QStringLiteral("event_title"));
    m_ovIntervalTitle.m_strText = QStringLiteral("interval title");
    m_ovIntervalTitle.Load(key, QStringLiteral("interval_title"));
    m_eeg_mashtab =
        std::clamp(key.GetInt(QStringLiteral("m_eeg_mashtab"), m_eeg_mashtab), kMinEegScale, kMaxEegScale);
    m_dEegMarker = std::clamp(key.GetDouble(QStringLiteral("eeg_marker"), m_dEegMarker), kMinMarker, kMaxMarker);
    m_strStartTitleText = key.GetString(QStringLiteral("start_title_text"), m_strStartTitleText);
    m_dStartTitleTime =
        std::clamp(key.GetDouble(QStringLiteral("start_title_time"), m_dStartTitleTime), 0.0, kMaxStartTitleTime);
    m_bVideoAspect = key.GetInt(QStringLiteral("VideoAspect"), m_bVideoAspect);
    m_nAmpAudio = std::clamp(key.GetInt(QStringLiteral("AmpAudio"), m_nAmpAudio), 0, kMaxAmpAudio);
    m_bBlur = key.GetInt(QStringLiteral("Blur"), m_bBlur);
    const QString logo = key.GetString(QStringLiteral("LogoFileName"), m_strLogoFileName);
    // Cleared so that SetLogo reads a file of the same name again instead of taking it as
    // unchanged.
    m_strLogoFileName.clear();
    SetLogo(logo);
    // Must follow SetLogo, which sizes the rectangle to the picture. That size then serves as the
    // default, and a stored rectangle overrides it.
    m_ovLogo.Load(key, QStringLiteral("RectLogo"));
    // Comes after the title overlay's Load, because the text read there is an earlier expansion
    // and has to give way to a fresh one.
    SetStartTitleText(m_strStartTitleText);
}

void ClipExportModel::SaveSettings() const
{
    // The value names must match those in LoadSettings. The end card is left out, since loading
    // rebuilds it from the resource and the frame size.
    CRegistryKey key(kSectionName);
    m_ovTime.Save(key, QStringLiteral("RectTime"));
    key.SetInt(QStringLiteral("time_format"), m_nTimeFormat);
    m_ovVideo.Save(key, QStringLiteral("RectVideo"));
    m_ovEeg.Save(key, QStringLiteral("RectEeg"));
    m_ovEventTitle.Save(key, QStringLiteral("event_title"));
    m_ovIntervalTitle.Save(key, QStringLiteral("interval_title"));
    m_ovStartTitle.Save(key, QStringLiteral("start_title"));
    key.SetInt(QStringLiteral("m_eeg_mashtab"), m_eeg_mashtab);
    key.SetInt(QStringLiteral("Quality"), m_Quality);
    key.SetDouble(QStringLiteral("FPS"), m_FPS);
    key.SetInt(QStringLiteral("FrameWidth"), m_FrameSize.cx);
    key.SetInt(QStringLiteral("FrameHeight"), m_FrameSize.cy);
    key.SetDouble(QStringLiteral("eeg_marker"), m_dEegMarker);
    key.SetString(QStringLiteral("start_title_text"), m_strStartTitleText);
    key.SetDouble(QStringLiteral("start_title_time"), m_dStartTitleTime);
    key.SetInt(QStringLiteral("VideoAspect"), m_bVideoAspect);
    key.SetInt(QStringLiteral("AmpAudio"), m_nAmpAudio);
    key.SetInt(QStringLiteral("Blur"), m_bBlur);
    key.SetString(QStringLiteral("LogoFileName"), m_strLogoFileName);
    m_ovLogo.Save(key, QStringLiteral("RectLogo"));
}

// The entries must not be null, and the argument must not be m_Segments itself, which is emptied
// first. Negative lengths count as zero in the total, as in ClipExportJob::Total.
void ClipExportModel::SetSegments(const CVideoSegmentArray& segments)
{
    m_Segments.RemoveAll();
    m_nTotal = 0;
    for (qsizetype i = 0; i < segments.GetSize(); ++i) {
        m_Segments.Add(segments[i]);
        m_nTotal += std::max<LONGLONG>(segments[i]->m_ref_length, 0);
    }
    m_nPosition = 0;
}

void ClipExportModel::ScaleOverlays(bool horizontal, int from, int to)
{
    if (from <= 0)
        return;
    for (CClipOverlay* o : {&m_ovEeg, &m_ovVideo, &m_ovStartTitle, &m_ovTime, &m_ovEventTitle, &m_ovEndCard}) {
        int& a = horizontal ? o->m_rc.left : o->m_rc.top;
        int& b = horizontal ? o->m_rc.right : o->m_rc.bottom;
        // Scales both edges rather than position and width, so overlays that share an edge still
        // share it afterwards. From 800 to 400, the edges 480 and 800 become 240 and 400. The
        // product is formed in 64 bits to avoid overflow, and the font is fitted again at the next
        // Draw.
        a = int(qint64(a) * to / from);
        b = int(qint64(b) * to / from);
        o->m_bFitted = 0;
    }
}

bool ClipExportModel::SetFrameExtent(bool horizontal, int value)
{
    value = horizontal ? EvenWithin(value, kMinFrameWidth, kMaxFrameWidth)
                       : EvenWithin(value, kMinFrameHeight, kMaxFrameHeight);
    int& extent = horizontal ? m_FrameSize.cx : m_FrameSize.cy;
    if (value == extent)
        return false;
    // Needs the old extent, so it runs before the new one is stored through the reference.
    ScaleOverlays(horizontal, extent, value);
    extent = value;
    InvalidateAll();
    return true;
}

bool ClipExportModel::SetQuality(int quality)
{
    quality = std::clamp(quality, kMinQuality, kMaxQuality);
    if (quality == m_Quality)
        return false;
    m_Quality = quality;
    InvalidateAll();
    return true;
}

bool ClipExportModel::SetFps(double fps)
{
    // Written as a negated range test so that NaN, which fails every comparison, also becomes 0.
    // ClipExportJob takes 0 as the source's rate.
    if (!(fps >= kMinFps && fps <= kMaxFps))
        fps = 0.0;
    if (fps == m_FPS)
        return false;
    m_FPS = fps;
    return true;
}

bool ClipExportModel::SetEegMashtab(int scale)
{
    scale = std::clamp(scale, kMinEegScale, kMaxEegScale);
    if (scale == m_eeg_mashtab)
        return false;
    m_eeg_mashtab = scale;
    InvalidateItem(kItemEeg);
    return true;
}

bool ClipExportModel::SetStartTitleTime(double seconds)
{
    // NaN would pass through the clamp and, never being equal to itself, would count as a change
    // at each call.
    seconds = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kMaxStartTitleTime) : 0.0;
    if (seconds == m_dStartTitleTime)
        return false;
    m_dStartTitleTime = seconds;
    return true;
}

bool ClipExportModel::SetAmpAudio(int db)
{
    db = std::clamp(db, 0, kMaxAmpAudio);
    if (db == m_nAmpAudio)
        return false;
    m_nAmpAudio = db;
    return true;
}

// Keeps the template apart from the expanded title, so that it can be saved and expanded again.
// Without m_expandHeader the template itself is shown.
void ClipExportModel::SetStartTitleText(const QString& text)
{
    m_strStartTitleText = text;
    QString title = m_expandHeader ? m_expandHeader(text) : text;
    // Templates written elsewhere end their lines with "\r\n".
    title.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_ovStartTitle.m_strText = title;
    m_ovStartTitle.m_bFitted = 0;
    InvalidateItem(kItemStartTitle);
}

void ClipExportModel::SetLogo(const QString& fileName)
{
    // Requires a loaded picture as well as the same name, so a file that failed to load is tried
    // again at the next call.
    if (m_pLogo && fileName == m_strLogoFileName)
        return;
    // Invalidated here while the old rectangle still stands, and again at the end, when the new
    // picture may have resized it.
    InvalidateItem(kItemLogo);
    m_pLogo.reset();
    m_strLogoFileName = fileName;
    if (!fileName.isEmpty()) {
        auto logo = std::make_unique<CDibDC>();
        if (logo->LoadPicture(fileName)) {
            // The top left corner stays and the picture's own size sets the rest. If loading
            // fails, the rectangle is unchanged and m_pLogo stays null.
            m_ovLogo.m_rc.right = m_ovLogo.m_rc.left + logo->GetWidth();
            m_ovLogo.m_rc.bottom = m_ovLogo.m_rc.top + logo->GetHeight();
            m_pLogo = std::move(logo);
        }
    }
    InvalidateItem(kItemLogo);
}

// Copies field by field, because overlays cannot be copied and each needs its own surface. A new
// setting that affects the composed frame has to be added here too, or the copy keeps its default.
// The segments are not carried over, and m_expandHeader is not needed, since the title's text is
// already expanded.
std::unique_ptr<ClipExportModel> ClipExportModel::MakeCompositionCopy() const
{
    auto copy = std::make_unique<ClipExportModel>();
    const std::pair<const CClipOverlay*, CClipOverlay*> overlays[] = {
        {&m_ovVideo, &copy->m_ovVideo},           {&m_ovEeg, &copy->m_ovEeg},
        {&m_ovTime, &copy->m_ovTime},             {&m_ovStartTitle, &copy->m_ovStartTitle},
        {&m_ovEndCard, &copy->m_ovEndCard},       {&m_ovEventTitle, &copy->m_ovEventTitle},
        {&m_ovIntervalTitle, &copy->m_ovIntervalTitle}, {&m_ovLogo, &copy->m_ovLogo},
    };
    for (const auto& [from, to] : overlays) {
        to->m_rc = from->m_rc;
        to->m_nType = from->m_nType;
        to->m_lf = from->m_lf;
        to->m_font = from->m_font;
        to->m_strText = from->m_strText;
        to->m_clrText = from->m_clrText;
        to->m_clrBack = from->m_clrBack;
        to->m_bFitted = from->m_bFitted;
        to->m_bShow = from->m_bShow;
        to->m_pPicture.reset();
        if (from->m_pPicture) {
            // Only the end card carries a picture, always the same one.
            to->m_pPicture = std::make_unique<CEmfImage>();
            to->m_pPicture->LoadResource(kEndCardPicture);
        }
    }
    copy->m_Params = m_Params;
    copy->m_nPosition = m_nPosition;
    copy->m_nTotal = m_nTotal;
    copy->m_bVideoAspect = m_bVideoAspect;
    copy->m_nAmpAudio = m_nAmpAudio;
    copy->m_bBlur = m_bBlur;
    copy->m_FrameSize = m_FrameSize;
    copy->m_strFileName = m_strFileName;
    copy->m_Quality = m_Quality;
    copy->m_FPS = m_FPS;
    copy->m_nTimeFormat = m_nTimeFormat;
    copy->m_eeg_mashtab = m_eeg_mashtab;
    copy->m_dEegMarker = m_dEegMarker;
    copy->m_strStartTitleText = m_strStartTitleText;
    copy->m_dStartTitleTime = m_dStartTitleTime;
    copy->m_EventMarks = m_EventMarks;
    copy->m_IntervalMarks = m_IntervalMarks;
    // With a maker the copy gets a painter made for it; otherwise it gets the one this model uses.
    copy->m_drawEeg = m_makeEegPainter ? m_makeEegPainter() : m_drawEeg;
    if (m_pLogo) {
        copy->m_pLogo = std::make_unique<CDibDC>();
        // Copies the pixels instead of reading the file again, so the copy shows the same logo
        // even if the file has since changed or gone. The name goes along only with a loaded
        // picture.
        copy->m_pLogo->CreateSurface(m_pLogo->GetWidth(), m_pLogo->GetHeight());
        m_pLogo->CopyTo(copy->m_pLogo.get(), 0, 0, m_pLogo->GetWidth(), m_pLogo->GetHeight(), 0, 0);
        copy->m_strLogoFileName = m_strLogoFileName;
    }
    return copy;
}
