#pragma once
// Windows and lists that keep their placement and columns in the profile.

#include <QMargins>
#include <QRect>
#include <QString>

#include <vector>

class QHeaderView;
class QTreeView;
class QWidget;

// Where a window is: its normal (not maximised) rectangle, and whether it
// is maximised.
struct WindowPlacement {
    QRect normal;
    bool maximized = false;
};
WindowPlacement GetWindowPlacement(const QWidget* window);
// Writes \a placement as "left", "top", "width", "height" and "Maximized"
// (1 or 0) to the profile section.
void WriteWindowPlacement(const WindowPlacement& placement, const QString& section);
// Writes the window's placement as it is now.
void SaveWindowPlacement(const QWidget* window, const QString& section);
// Places the window from the section. Position from "left" and "top"; size
// from "width" and "height" only for a window that can be resized, and not
// a damaged one (empty, or larger than all screens together); the defaults
// are defaultRect, or else the window's own normal rectangle. With
// restoreShowState the window is shown, maximised when "Maximized" is 1;
// without it the window is hidden until its owner shows it. The window,
// with the frame the window system gives it, comes up wholly in the work
// area of the screen it most lies on (the primary one for a rectangle on
// none): moved, and made smaller where it can be and is too large.
void RestoreWindowPlacement(QWidget* window, const QString& section, bool restoreShowState,
                            const QRect* defaultRect = nullptr);
// The frame the window system puts around \a window: its own once it has
// shown, else that of its owner's window or the active one, which the same
// window manager frames alike (none while no window shows).
QMargins WindowFrameMargins(const QWidget* window);

// Where a floating window first stands, frame included (\a title pixels at
// its top being its title bar): at \a wanted, its share of the work area
// \a area, grown about its middle to \a width where its content needs more
// (within the area). Where that would cover a title bar of one of \a others
// (the frames of the floating windows placed before it) or one of them
// would cover its own, whichever comes to the top, it stands where it is
// clear of them nearest to that: beside, below or above one of them,
// narrowed to the room there where it must (never below the width of
// \a wanted); where nothing is clear, at its own place.
QRect FirstFloatingPlace(QRect wanted, int width, const QRect& area, int title, const std::vector<QRect>& others);

// Columns, one way: "Width<i>" per column and "ColumnOrder", a binary value
// of one 32-bit column index per position. An order that is not exactly a
// permutation of the current columns is ignored. Either way, a stored width
// below the header's smallest section or beyond the widest screen is not
// taken. A column without a width taken opens at its width in \a defaults,
// past their end at 50 pixels.
void SaveListColumns(const QHeaderView* header, const QString& section);
void RestoreListColumns(QHeaderView* header, const QString& section, const std::vector<int>& defaults = {});
void SaveListColumns(const QTreeView* list, const QString& section);
void RestoreListColumns(QTreeView* list, const QString& section, const std::vector<int>& defaults = {});

// Columns, the other way: the width of column i as "<section><i>". A missing
// width, or one that cannot be taken, leaves the column as it is.
void SaveListColumnWidths(const QHeaderView* header, const QString& section);
void LoadListColumnWidths(QHeaderView* header, const QString& section);
void SaveListColumnWidths(const QTreeView* list, const QString& section);
void LoadListColumnWidths(QTreeView* list, const QString& section);
