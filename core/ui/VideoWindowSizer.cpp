/*
 * Resizes a window by the amount its picture area is off the wanted size, so whatever surrounds
 * the area keeps its extent. SizeToPicture and ShowStrip work through SizeByCode, whose m_byCode
 * flag makes Resized record the size without correcting it. A user's sizing goes from Resized to
 * KeepAspect and, where the result differs, back through SizeByCode.
 */
#include "core/ui/VideoWindowSizer.h"

#include "core/settings/ProductSection.h"
#include "core/settings/Profile.h"

#include <QWidget>

namespace {

const QString kToolBarValue = QStringLiteral("ToolBar");
const QString kKeepAspectValue = QStringLiteral("KeepVideoAspect");

} // namespace

VideoWindowSizer::VideoWindowSizer(QWidget& window, std::function<QRect()> pictureArea,
                                   std::function<QSize()> pictureSize)
    : m_window(window), m_pictureArea(std::move(pictureArea)), m_pictureSize(std::move(pictureSize))
{
}

void VideoWindowSizer::AddCommands(CCommandMap& map)
{
    map.On(ID_SIZE_50, [this] { SizeToPicture(2); });
    map.On(ID_SIZE_100, [this] { SizeToPicture(1); });
    map.OnUpdate(ID_SIZE_50, [this](CCmdUI& ui) { ui.SetCheck(IsPictureSize(2) ? 1 : 0); });
    map.OnUpdate(ID_SIZE_100, [this](CCmdUI& ui) { ui.SetCheck(IsPictureSize(1) ? 1 : 0); });
    map.On(ID_FULL_SCREEN, [this] { m_window.isMaximized() ? m_window.showNormal() : m_window.showMaximized(); });
    map.OnUpdate(ID_FULL_SCREEN, [this](CCmdUI& ui) { ui.SetCheck(m_window.isMaximized() ? 1 : 0); });
}

void VideoWindowSizer::SizeToPicture(int divisor)
{
    const QSize picture = m_pictureSize();
    if (picture.isEmpty())
        return;
    if (m_window.isMaximized())
        m_window.showNormal();
    // Measured only now, since restoring the window above changes the area. A window 660 wide with
    // an area of 640 and a picture of 320 becomes 340 wide for divisor 1 and 180 for 2.
    const QRect area = m_pictureArea();
    const QPoint at = m_window.pos();
    SizeByCode([&] {
        m_window.resize(m_window.width() + picture.width() / divisor - area.width(),
                        m_window.height() + picture.height() / divisor - area.height());
        m_window.move(at);
    });
    if (divisor == 1)
        m_window.showNormal();
}

bool VideoWindowSizer::IsPictureSize(int divisor) const
{
    // Truncates as SizeToPicture does, so an odd width matches too: 321 halves to 160 in both.
    const QSize picture = m_pictureSize();
    const QRect area = m_pictureArea();
    return !picture.isEmpty() && area.width() == picture.width() / divisor
           && area.height() == picture.height() / divisor;
}

void VideoWindowSizer::ShowStrip(bool on, int height, const QString& section)
{
    if (!m_window.isMaximized())
        SizeByCode([&] { m_window.resize(m_window.width(), m_window.height() + (on ? height : -height)); });
    WriteProfileInt(section, kToolBarValue, on ? 1 : 0);
}

void VideoWindowSizer::SizeByCode(const std::function<void()>& change)
{
    // Put back rather than cleared, so that a nested call does not end the outer one's protection.
    const bool outer = m_byCode;
    m_byCode = true;
    change();
    m_byCode = outer;
    m_lastSize = m_window.size();
}

void VideoWindowSizer::Resized(bool byUser)
{
    const QSize old = m_lastSize;
    // Stored before any return, so that sizings left uncorrected also become the base for the next
    // one.
    m_lastSize = m_window.size();
    if (m_byCode || !byUser || !old.isValid() || m_window.isMaximized()
        || GetProfileInt(kProductSection, kKeepAspectValue, 1) == 0)
        return;
    const QSize kept = KeepAspect(old, m_window.size(), m_pictureArea().size(), m_pictureSize());
    if (kept != m_window.size())
        SizeByCode([&] { m_window.resize(kept); });
}

QSize VideoWindowSizer::KeepAspect(QSize old, QSize now, QSize area, QSize picture)
{
    if (picture.isEmpty() || area.isEmpty())
        return now;
    const int extraW = now.width() - area.width();
    const int extraH = now.height() - area.height();
    int aw = area.width();
    int ah = area.height();
    // With a picture of 320 x 240, a window widened to 660 x 600 and an area of 640 x 520, the
    // area's height becomes 480 and the window 660 x 560.
    if (now.width() == old.width() && now.height() != old.height())
        aw = int(qint64(ah) * picture.width() / picture.height());
    else
        ah = int(qint64(aw) * picture.height() / picture.width());
    return QSize(aw + extraW, ah + extraH);
}
