#pragma once
// A font description with the fields of the stored font record. The face
// name is UTF-8 in a fixed field of 32 bytes with its terminating zero.

#include "platform/WinTypes.h"

#include <QString>

struct LogFont
{
    LONG lfHeight = 0; // negative: character height in pixels; positive: cell height
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[32] = {};

    // Cut to 31 bytes at a character boundary.
    void SetFaceName(const QString& face);
    QString FaceName() const;

    bool operator==(const LogFont&) const = default;
};

// The vertical resolution of the screen in dots per inch (96 until start-up
// sets the real one); fonts are sized with it.
int ScreenLogPixelsY();
void SetScreenLogPixelsY(int dpi);

