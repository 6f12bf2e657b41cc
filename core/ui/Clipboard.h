#pragma once
// Plain text on the system clipboard.

#include <QString>

// Places \a text on the clipboard; \a emptyFirst drops whatever else the
// clipboard held. False when there is no clipboard (no GUI application).
bool CopyTextToClipboard(const QString& text, bool emptyFirst = true);

// The clipboard's text, empty when it holds none.
QString GetClipboardText();
