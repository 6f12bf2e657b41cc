#pragma once
// Conversions between the stored font record and QFont.

#include "core/settings/LogFont.h"

#include <QFont>

// A negative height is a character height in pixels, a positive one a cell
// height (taken as the pixel size); 0 keeps Qt's default size.
QFont toQFont(const LogFont& font);
// The pixel size, or the point size at dpiY (the screen's by default), as a
// negative height; character set 1 (the default set).
LogFont fromQFont(const QFont& font, int dpiY = 0);

// Fonts stored without a size take the primary screen's resolution; start-up
// calls this once the application object exists.
void UpdateScreenLogPixels();
