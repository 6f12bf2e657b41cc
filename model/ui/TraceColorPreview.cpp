/*
 * Paints a sample sine for each trace colour, both in the drop-down list and in the closed combo
 * box. TraceColorDelegate and TraceColorCombo::paintEvent both go through DrawTraceColorItem, with
 * the row or current index as the colour number. The combo owns the TraceColors that both read,
 * and SetColors replaces them in place.
 */
#include "model/ui/TraceColorPreview.h"

#include "core/drawing/CDibDC.h"
#include "display/ViewServices.h"

#include <QPainter>
#include <QStylePainter>

#include <cmath>
#include <vector>

TraceColors TraceColors::FromView()
{
    TraceColors colors;
    colors.traces.fill(RGB(0, 0, 0));
    if (const ViewServices* view = GetViewServices()) {
        colors.background = view->GetViewColor(ViewColor::Background);
        for (int i = 0; i < kTraceColorCount; ++i)
            colors.traces[size_t(i)] = view->GetViewColor(ViewColor::Trace1, i);
    }
    return colors;
}

void DrawTraceColorItem(QPainter& painter, const QRect& rect, int color, bool selected,
                        const TraceColors& colors, const QPalette& palette)
{
    if (color < 0 || color >= kTraceColorCount || rect.isEmpty())
        return;
    const int w = rect.width(), h = rect.height();
    CDibDC surface;
    surface.EnsureSize(w, h);
    surface.FillRect(CRect(0, 0, w, h), CBrush(colors.background));
    // A width of 50 gives 40 samples. With a height of 20 the curve swings 6 pixels about 9, from
    // 3 to 15, and so stays inside the rectangle.
    std::vector<float> sine(size_t(w * 8 / 10));
    for (size_t k = 0; k < sine.size(); ++k)
        sine[k] = float(h / 2 - 1 + std::sin(0.8 * double(k)) * h * 0.3);
    surface.DrawSamplesAA(sine.data(), int(sine.size()), w * 0.1, 1.0, colors.traces[size_t(color)]);
    painter.drawImage(rect.topLeft(), surface.GetImage(), QRect(0, 0, w, h));

    painter.save();
    painter.setPen(palette.color(selected ? QPalette::Highlight : QPalette::Window));
    painter.setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // hence the -1.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

void TraceColorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    DrawTraceColorItem(*painter, option.rect, index.row(),
                       option.state.testFlag(QStyle::State_Selected), m_colors, option.palette);
}

QSize TraceColorDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // Room for a sine: a little taller than a line of text.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), option.fontMetrics.height() * 3 / 2));
    return size;
}

TraceColorCombo::TraceColorCombo(QWidget* parent) : QComboBox(parent)
{
    m_colors.traces.fill(RGB(0, 0, 0));
    // The delegate keeps a reference to m_colors, so a later SetColors reaches the list without a
    // new delegate.
    setItemDelegate(new TraceColorDelegate(m_colors, this));
    // The rows are added in colour order, because a row's number is used as its colour.
    for (int i = 0; i < kTraceColorCount; ++i)
        addItem(QString::number(i));
}

void TraceColorCombo::SetColors(const TraceColors& colors)
{
    m_colors = colors;
    update();
}

void TraceColorCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // With no current item (-1) the field is left as the style drew it.
    DrawTraceColorItem(painter, field, currentIndex(), hasFocus(), m_colors, palette());
}
