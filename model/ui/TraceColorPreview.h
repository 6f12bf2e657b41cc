#pragma once
// The colour list of the trace properties dialog: each of the eight items
// shows a sine drawn as the view draws its traces, in that trace colour on
// the view's background, framed in the highlight colour when selected.

#include "platform/WinTypes.h"

#include <QComboBox>
#include <QStyledItemDelegate>

#include <array>

inline constexpr int kTraceColorCount = 8;

struct TraceColors {
    COLORREF background = RGB(255, 255, 255);
    std::array<COLORREF, kTraceColorCount> traces{};

    /// The colours of the registered view services; white and black
    /// without them.
    static TraceColors FromView();
};

/// Draws item \a color (0..7; nothing otherwise) into \a rect.
void DrawTraceColorItem(QPainter& painter, const QRect& rect, int color, bool selected,
                        const TraceColors& colors, const QPalette& palette);

/// Paints the items of a list in \a colors, which must outlive it.
class TraceColorDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TraceColorDelegate(const TraceColors& colors, QObject* parent)
        : QStyledItemDelegate(parent), m_colors(colors) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const TraceColors& m_colors;
};

/// The drop-down list itself; its box shows the chosen item's preview.
class TraceColorCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TraceColorCombo(QWidget* parent);
    void SetColors(const TraceColors& colors);
    const TraceColors& GetColors() const { return m_colors; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TraceColors m_colors;
};
