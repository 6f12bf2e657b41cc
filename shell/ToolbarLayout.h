#pragma once
// The buttons of the main window's three toolbars, and the layout of the
// view toolbar that the user can customise. A layout is a list of command
// ids (0 for a separator) taken from the view toolbar's palette; it is
// kept in the profile as "MainFrameToolBar"/"main", four bytes per id.

#include "platform/WinTypes.h"

#include <QByteArray>

#include <span>
#include <vector>

namespace ToolbarLayout {

/// Toolbar resources: the main, view and master toolbars.
constexpr UINT kMainToolbar = 31000;
constexpr UINT kViewToolbar = 203;
constexpr UINT kMasterToolbar = 318;

/// The buttons of each toolbar as loaded; for the view toolbar, the
/// palette of every button it may show.
std::span<const UINT> MainButtons();
std::span<const UINT> ViewPalette();
std::span<const UINT> MasterButtons();
/// The view toolbar's layout when none was saved.
std::span<const UINT> DefaultViewLayout();

/// True when \a id is an entry of the palette (0, a separator, is one).
bool InPalette(UINT id);

/// Four little-endian bytes per id.
QByteArray ToBytes(std::span<const UINT> ids);
/// The ids of \a bytes that the palette holds, in order; the default
/// layout when the bytes are no whole number of ids or leave no button.
std::vector<UINT> FromBytes(const QByteArray& bytes);

/// The saved layout, or the default one.
std::vector<UINT> Load();
void Save(std::span<const UINT> ids);

} // namespace ToolbarLayout
