#pragma once
// What the capture window draws into its off-screen surface, apart from
// the window: the picture stretched into the picture area (through the
// brightness table when one is given) with " REC " blinking over it while
// a writer runs, or the blue screen with the status text; the loudspeaker's
// status at the picture's foot; the camera's level meter; " MIC " and the
// microphone's meter while the gate is open; the drag arrow; the 3-D border
// and the toolbar strip.

#include "capture/CaptureSource.h"
#include "core/drawing/PictureLut.h"
#include "platform/WinTypes.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QString>

class CDibDC;

struct CaptureScene
{
    /// Null or empty: no picture.
    const CaptureFrame* frame = nullptr;
    QString status;
    /// Shown along the picture's foot, unless the status is shown.
    QString speakerStatus;
    /// Null: the picture as received.
    const PictureLut* lut = nullptr;
    bool recording = false; // requested or running
    bool writing = false;   // a writer runs
    qint64 tick = 0;        // ms, for the blink
    int cameraLevel = 0;    // bit lengths
    bool micLabel = false;
    int micLevel = 0;
    bool dragging = false;
    QPoint dragFrom;
    QPoint dragTo;
    bool toolbar = true;
    COLORREF highlight = RGB(255, 255, 255);
    COLORREF darkShadow = RGB(64, 64, 64);
    COLORREF buttonFace = RGB(212, 208, 200);
    QFont font;
};

/// The " REC " box: the text's extent placed 1.5 text widths left of the
/// picture's right edge and half a text height below its top.
QRect RecLabelRect(CDibDC& dc, const QRect& picture);
/// The whole client area (\a w x \a h) of the window; \a scratch keeps the
/// adjusted copy of the picture between paints.
void PaintCaptureScene(CDibDC& dc, int w, int h, const CaptureScene& scene, QImage& scratch);
