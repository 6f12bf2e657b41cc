/*
 * Paints a signal meter of rising bars with the label text to its right, using integer steps
 * derived from the pane's height.
 */
#include "shell/ui/CLinkLevelPane.h"

#include <QPainter>

namespace {

constexpr int kBars = 5;

} // namespace

CLinkLevelPane::CLinkLevelPane(QWidget* parent) : CStatusPane(parent) {}

void CLinkLevelPane::SetLinkLevel(int level)
{
    // An unchanged level costs no repaint, so callers may set it on each update.
    if (level == m_nLinkLevel)
        return;
    m_nLinkLevel = level;
    update();
}

int CLinkLevelPane::BarsWidth(int height)
{
    // Must match the bar width in BarRect. Height 20 gives w = 5 and a total of 32; bar 5 spans 25
    // to 29, and the text starts at 32.
    const int w = height / kBars + 1;
    return (kBars + 1) * w + 2;
}

QRect CLinkLevelPane::BarRect(const QRect& rect, int i)
{
    // Bar i rises i steps of a fifth of the pane from its bottom.
    const int u = rect.height() / kBars;
    const int w = u + 1;
    return QRect(QPoint(rect.left() + i * w, rect.bottom() - i * u),
                 QPoint(rect.left() + (i + 1) * w - 1, rect.bottom()));
}

void CLinkLevelPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect r = contentsRect();
    if (m_nLinkLevel != -1) {
        for (int i = 1; i <= kBars; ++i)
            painter.fillRect(BarRect(r, i), i <= m_nLinkLevel ? QColor(Qt::green) : QColor(Qt::white));
        r.setLeft(r.left() + BarsWidth(r.height()));
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text());
}
