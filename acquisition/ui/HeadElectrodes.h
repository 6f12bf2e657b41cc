#pragma once
// The head seen from above with one circle per electrode, as the impedance
// window and the overscale indicator show it: the head fills its frame (its
// inside in the window's face colour), each circle sits at its place mapped
// into the frame with a radius of a thirtieth of the frame's width, and an
// optional label stands centred on top of it.

#include "platform/WinTypes.h"

#include <QFont>
#include <QString>

#include <vector>

class CDibDC;

struct HeadElectrodeMark {
    CPoint place; // percent of the frame
    COLORREF fill = RGB(255, 255, 255);
    QString label; // empty: none
};

/// The client point of \a place (percent of \a frame; integer division).
CPoint HeadPlaceToClient(const CRect& frame, CPoint place);
/// The circle's bounding square: the point's 1 x 1 square grown by the
/// frame's width / 30 on every side.
CRect HeadElectrodeCircle(const CRect& frame, CPoint place);

/// Paints \a client of the surface: the face colour, the head in \a frame,
/// then the circles and labels in \a font.
void PaintHeadElectrodes(CDibDC& dc, const CRect& client, const CRect& frame,
                         const std::vector<HeadElectrodeMark>& marks, COLORREF face, const QFont& font);
