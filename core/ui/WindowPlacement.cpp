#include "core/ui/WindowPlacement.h"

#include "core/settings/Profile.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QWidget>
#include <QtEndian>

namespace {

constexpr int kDefaultColumnWidth = 50;

QRect normalRect(const QWidget* window)
{
    return window->isMaximized() || window->isFullScreen() ? window->normalGeometry() : window->geometry();
}

QSize desktopSize()
{
    QRect all;
    for (const QScreen* screen : QGuiApplication::screens())
        all |= screen->geometry();
    return all.size();
}

QMargins frameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
}

// \a rect moved inside \a area; where it is larger, its left or top edge
// stays inside.
QRect moveInside(QRect rect, const QRect& area)
{
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
    return rect;
}

// \a rect, the inside of a window with the frame \a margins, moved (and
// made smaller when \a resizable and it must be) so that the window lies
// wholly in the work area of the screen it most lies on, or else of the
// primary screen.
QRect fitOnScreen(QRect rect, const QMargins& margins, bool resizable)
{
    const QRect outside = rect.marginsAdded(margins);
    const QScreen* best = QGuiApplication::primaryScreen();
    qint64 most = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry() & outside;
        if (qint64(common.width()) * common.height() > most) {
            most = qint64(common.width()) * common.height();
            best = screen;
        }
    }
    if (!best)
        return rect;
    const QRect area = best->availableGeometry().marginsRemoved(margins);
    if (resizable)
        rect.setSize(rect.size().boundedTo(area.size()));
    return moveInside(rect, area);
}

// The title bar of a window whose frame is \a frame.
QRect titleBar(const QRect& frame, int title)
{
    return QRect(frame.left(), frame.top(), frame.width(), std::max(title, 1));
}

// Neither \a frame covers a title bar of \a others nor one of them its own.
bool clearOf(const QRect& frame, int title, const std::vector<QRect>& others)
{
    return std::none_of(others.begin(), others.end(), [&](const QRect& other) {
        return frame.intersects(titleBar(other, title)) || other.intersects(titleBar(frame, title));
    });
}

QString widthName(int column)
{
    return QStringLiteral("Width%1").arg(column);
}

// A stored column width a list can show: not below the header's smallest
// section, not wider than the widest screen. Anything else is damage, or
// the trace of a screen long gone.
bool showableWidth(const QHeaderView* header, int width)
{
    int widest = 0;
    for (const QScreen* screen : QGuiApplication::screens())
        widest = std::max(widest, screen->geometry().width());
    return width >= header->minimumSectionSize() && (widest <= 0 || width <= widest);
}

const QString kColumnOrder = QStringLiteral("ColumnOrder");

} // namespace

WindowPlacement GetWindowPlacement(const QWidget* window)
{
    return {normalRect(window), window->isMaximized()};
}

void WriteWindowPlacement(const WindowPlacement& placement, const QString& section)
{
    const QRect& r = placement.normal;
    WriteProfileInt(section, QStringLiteral("left"), r.left());
    WriteProfileInt(section, QStringLiteral("top"), r.top());
    WriteProfileInt(section, QStringLiteral("width"), r.width());
    WriteProfileInt(section, QStringLiteral("height"), r.height());
    WriteProfileInt(section, QStringLiteral("Maximized"), placement.maximized ? 1 : 0);
}

void SaveWindowPlacement(const QWidget* window, const QString& section)
{
    WriteWindowPlacement(GetWindowPlacement(window), section);
}

void RestoreWindowPlacement(QWidget* window, const QString& section, bool restoreShowState, const QRect* defaultRect)
{
    const bool resizable = window->minimumSize() != window->maximumSize();
    const QRect base = defaultRect ? *defaultRect : normalRect(window);
    QRect r(GetProfileInt(section, QStringLiteral("left"), base.left()),
            GetProfileInt(section, QStringLiteral("top"), base.top()), base.width(), base.height());
    if (resizable) {
        const QSize size(GetProfileInt(section, QStringLiteral("width"), base.width()),
                         GetProfileInt(section, QStringLiteral("height"), base.height()));
        // A damaged size must not leave an invisible window, nor one larger
        // than all screens together.
        const QSize largest = desktopSize().expandedTo(base.size());
        if (!size.isEmpty() && size.width() <= largest.width() && size.height() <= largest.height())
            r.setSize(size);
    }
    r = fitOnScreen(r, WindowFrameMargins(window), resizable);
    const bool maximized = restoreShowState && GetProfileInt(section, QStringLiteral("Maximized"), 0) != 0;
    window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    window->setGeometry(r);
    if (maximized)
        window->showMaximized();
    else if (restoreShowState)
        window->showNormal();
    else
        window->hide();
}

QMargins WindowFrameMargins(const QWidget* window)
{
    if (window->isVisible())
        return frameOf(window);
    for (const QWidget* other : {window->parentWidget() ? window->parentWidget()->window() : nullptr,
                                 QApplication::activeWindow()})
        if (other && other != window && other->isVisible())
            return frameOf(other);
    return {};
}

QRect FirstFloatingPlace(QRect wanted, int width, const QRect& area, int title, const std::vector<QRect>& others)
{
    const int least = wanted.width();
    if (width > least) {
        const int grown = std::min(width, std::max(area.width(), least));
        wanted.adjust(-(grown - least) / 2, 0, grown - least - (grown - least) / 2, 0);
    }
    wanted = moveInside(wanted, area);
    if (clearOf(wanted, title, others))
        return wanted;
    // As wide as it would be first; else as wide as the room beside one of
    // the others, the widest first.
    std::vector<int> widths{wanted.width()};
    for (const QRect& other : others)
        for (const int room : {other.left() - area.left(), area.right() - other.right()})
            if (room >= least && room < wanted.width())
                widths.push_back(room);
    std::sort(widths.begin(), widths.end(), std::greater<>());
    const QPoint middle = wanted.center();
    const int h = wanted.height();
    for (const int w : widths) {
        std::vector<int> xs{middle.x() - w / 2}, ys{wanted.top()};
        for (const QRect& other : others) {
            xs.insert(xs.end(), {other.left() - w, other.right() + 1});
            ys.insert(ys.end(), {other.bottom() + 1, other.top() - h});
        }
        // Nearest by the way along the edges: a place beside in the same
        // band comes before one as far off aslant.
        std::optional<QRect> nearest;
        int distance = 0;
        for (const int x : xs)
            for (const int y : ys) {
                const QRect place = moveInside(QRect(x, y, w, h), area);
                const int from = (place.center() - middle).manhattanLength();
                if ((!nearest || from < distance) && clearOf(place, title, others)) {
                    nearest = place;
                    distance = from;
                }
            }
        if (nearest)
            return *nearest;
    }
    return wanted;
}

void SaveListColumns(const QHeaderView* header, const QString& section)
{
    const int count = header->count();
    QByteArray order(qsizetype(count) * 4, '\0');
    for (int i = 0; i < count; ++i) {
        WriteProfileInt(section, widthName(i), header->sectionSize(i));
        qToLittleEndian<qint32>(header->logicalIndex(i), order.data() + 4 * i);
    }
    WriteProfileBinary(section, kColumnOrder, order);
}

void RestoreListColumns(QHeaderView* header, const QString& section, const std::vector<int>& defaults)
{
    const int count = header->count();
    for (int i = 0; i < count; ++i) {
        const int fallback = size_t(i) < defaults.size() ? defaults[size_t(i)] : kDefaultColumnWidth;
        const int width = GetProfileInt(section, widthName(i), fallback);
        header->resizeSection(i, showableWidth(header, width) ? width : fallback);
    }
    QByteArray bytes;
    if (!GetProfileBinary(section, kColumnOrder, bytes) || bytes.size() != qsizetype(count) * 4)
        return;
    std::vector<int> order(static_cast<size_t>(count));
    std::vector<bool> seen(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        const qint32 column = qFromLittleEndian<qint32>(bytes.constData() + 4 * i);
        // A damaged order could hide or scramble columns: all or nothing.
        if (column < 0 || column >= count || seen[size_t(column)])
            return;
        seen[size_t(column)] = true;
        order[size_t(i)] = column;
    }
    for (int i = 0; i < count; ++i)
        header->moveSection(header->visualIndex(order[size_t(i)]), i);
}

void SaveListColumns(const QTreeView* list, const QString& section)
{
    SaveListColumns(list->header(), section);
}

void RestoreListColumns(QTreeView* list, const QString& section, const std::vector<int>& defaults)
{
    RestoreListColumns(list->header(), section, defaults);
}

void SaveListColumnWidths(const QHeaderView* header, const QString& section)
{
    for (int i = 0; i < header->count(); ++i)
        WriteProfileInt(section, section + QString::number(i), header->sectionSize(i));
}

void LoadListColumnWidths(QHeaderView* header, const QString& section)
{
    for (int i = 0; i < header->count(); ++i) {
        const int width = GetProfileInt(section, section + QString::number(i), 0);
        if (showableWidth(header, width))
            header->resizeSection(i, width);
    }
}

void SaveListColumnWidths(const QTreeView* list, const QString& section)
{
    SaveListColumnWidths(list->header(), section);
}

void LoadListColumnWidths(QTreeView* list, const QString& section)
{
    LoadListColumnWidths(list->header(), section);
}
