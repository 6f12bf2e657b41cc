/*
 * Draws two thumbs over a track and lets the user drag them between fixed stops. A press records
 * the thumb in m_pressed, moves set its value to the nearest stop and notify, and the release
 * notifies once more and clears it. GetPartRect supplies the geometry for painting, hit tests and
 * repaints alike. It reads g_stopX, a table shared by all sliders and filled by resizeEvent, so
 * positions mean something only after a first resize.
 */
#include "core/ui/SpeedSlider.h"

#include "core/drawing/ButtonFaces.h"
#include "core/drawing/CDC.h"
#include "core/drawing/PictureFiles.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/text/TextFormat.h"
#include "core/ui/CTipWnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

// Resources of a static library are registered by name, from outside any namespace.
static void InitBitmapResources()
{
    Q_INIT_RESOURCE(bitmaps);
}

namespace {

// Pixel offsets from the track's left edge, not widget coordinates. All are zero until a slider is
// resized.
std::array<int, SpeedSlider::kStops> g_stopX{};

constexpr QRgb kThumbGrey = 0xC0C0C0;

// The bitmap with its grey pixels in \a face; the picture's top-left colour
// stays transparent.
CMaskedBitmap ThumbPicture(const QImage& bitmap, COLORREF face)
{
    // 32 bits per pixel, so that each scan line can be read as an array of QRgb below.
    QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
    const QRgb faceRgb = ToQColor(face).rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, which this format sets to 0xFF and kThumbGrey does
            // not have.
            if ((line[x] & 0xFFFFFF) == kThumbGrey)
                line[x] = faceRgb;
        }
    }
    return CMaskedBitmap(image, kTopLeftPixel);
}

// Exact comparison works because the stops are exact in binary and dragging stores values taken
// from that same table. -1 means the value is not a stop.
int StopOf(double value)
{
    for (int i = 0; i < SpeedSlider::kStops; ++i) {
        if (SpeedSlider::kStopValues[size_t(i)] == value)
            return i;
    }
    return -1;
}

} // namespace

SpeedSlider::SpeedSlider(QWidget* parent) : QWidget(parent), m_tip(new CTipWnd(this))
{
    // Has to come before LoadThumbs, which looks up the thumb pictures.
    InitBitmapResources();
    // Promises Qt that paintEvent covers every pixel, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves now also arrive with no button down; mouseMoveEvent ignores them while m_pressed is 0.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    LoadThumbs();
}

bool SpeedSlider::Create(const QRect& rect, QWidget* parent, int id)
{
    // Changing the parent hides a widget, so show() is needed below.
    setParent(parent);
    setObjectName(QString::number(id));
    m_tip->Create(this);
    setGeometry(rect);
    show();
    return true;
}

// The face colours are baked into the pictures, so they are made again on each palette change. A
// pressed thumb uses a mix of the face colour and white.
void SpeedSlider::LoadThumbs()
{
    const COLORREF face = FromQColor(palette().color(QPalette::Button));
    const COLORREF pressedFace = MixColours(RGB(255, 255, 255), face);
    QImage bitmap;
    ReadPicture(FindPictureResource(QStringLiteral("BITMAP"), kThumb1Bitmap), bitmap);
    m_thumb1 = ThumbPicture(bitmap, face);
    m_thumb1Pressed = ThumbPicture(bitmap, pressedFace);
    bitmap = QImage();
    ReadPicture(FindPictureResource(QStringLiteral("BITMAP"), kThumb2Bitmap), bitmap);
    m_thumb2 = ThumbPicture(bitmap, face);
    m_thumb2Pressed = ThumbPicture(bitmap, pressedFace);
}

const std::array<int, SpeedSlider::kStops>& SpeedSlider::StopPositions()
{
    return g_stopX;
}

int SpeedSlider::TrackWidth() const
{
    return GetPartRect(kTrack).width();
}

QRect SpeedSlider::GetPartRect(int part) const
{
    // Leaves room for half a thumb at each end. With a thumb 11 pixels wide the inset is 5 + 2 =
    // 7, so in a widget 200 wide the track covers x 7 to 192, and a thumb at the first stop starts
    // at x 2.
    const int inset = m_thumb1.GetWidth() / 2 + 2;
    const QRect track(QPoint(inset, 7), QPoint(width() - inset - 1, 16));
    const auto thumbAt = [&](double value, const CMaskedBitmap& picture, int top) {
        const int stop = StopOf(value);
        const int centre = track.left() + (stop >= 0 ? g_stopX[size_t(stop)] : 0);
        return QRect(centre - picture.GetWidth() / 2, top, picture.GetWidth(), picture.GetHeight());
    };
    switch (part) {
    case kTrack:
        return track;
    case kThumb1:
        return thumbAt(m_value1, m_thumb1, 1);
    case kThumb2:
        return thumbAt(m_value2, m_thumb2, 15);
    default:
        return {};
    }
}

void SpeedSlider::SetValue(double value, int thumb)
{
    double* stored = thumb == kThumb1 ? &m_value1 : thumb == kThumb2 ? &m_value2 : nullptr;
    if (!stored || *stored == value)
        return;
    // The rectangle depends on the value, so the old place is marked for repainting before the
    // change and the new one after it.
    update(GetPartRect(thumb));
    *stored = value;
    update(GetPartRect(thumb));
}

double SpeedSlider::GetValue(int thumb) const
{
    return thumb == kThumb1 ? m_value1 : thumb == kThumb2 ? m_value2 : 0.0;
}

void SpeedSlider::Notify(int wParam)
{
    postAppMessage(parentWidget(), WM_SLIDER_CHANGED, WPARAM(wParam), 0);
    Q_EMIT Notified(int(WM_SLIDER_CHANGED), wParam);
}

void SpeedSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC dc(&painter);
    const QPalette& p = palette();
    dc.FillSolidRect(CRect(0, 0, width(), height()), FromQColor(p.color(QPalette::Button)));
    const QRect track = GetPartRect(kTrack);
    dc.Draw3dRect(track.x(), track.y(), track.width(), track.height(), FromQColor(p.color(QPalette::Shadow)),
                  FromQColor(p.color(QPalette::Light)));
    const QRect thumb1 = GetPartRect(kThumb1);
    (m_pressed == kThumb1 ? m_thumb1Pressed : m_thumb1).Draw(dc, CPoint(thumb1.x(), thumb1.y()));
    const QRect thumb2 = GetPartRect(kThumb2);
    (m_pressed == kThumb2 ? m_thumb2Pressed : m_thumb2).Draw(dc, CPoint(thumb2.x(), thumb2.y()));
}

void SpeedSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // Thumb 1 is tested first and wins where the two overlap. A press elsewhere starts no drag.
    if (GetPartRect(kThumb1).contains(at))
        m_pressed = kThumb1;
    else if (GetPartRect(kThumb2).contains(at))
        m_pressed = kThumb2;
    else
        return;
    update(GetPartRect(m_pressed));
}

void SpeedSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed != kThumb1 && m_pressed != kThumb2)
        return;
    const int x = event->position().toPoint().x() - GetPartRect(kTrack).left();
    int nearest = 0;
    // Positions beyond the track's ends simply pick the first or last stop. The strict comparison
    // gives a tie to the lower one: with stops at 0, 20, 40 and so on, x = 50 is as near to 40 as
    // to 60 and picks 40, the value 0.5.
    for (int i = 1; i < kStops; ++i) {
        if (std::abs(g_stopX[size_t(i)] - x) < std::abs(g_stopX[size_t(nearest)] - x))
            nearest = i;
    }
    double value = kStopValues[size_t(nearest)];
    if (m_pressed == kThumb1) {
        if (value != m_value1) {
            update(GetPartRect(kThumb1));
            m_value1 = value;
            update(GetPartRect(kThumb1));
            Notify(1);
        }
    } else {
        // Raised before the comparison, so dragging on to the left of 0.25 does not notify again.
        if (value == 0.0)
            value = 0.25;
        if (value != m_value2) {
            update(GetPartRect(kThumb1));
            update(GetPartRect(kThumb2));
            m_value2 = value;
            update(GetPartRect(kThumb2));
            Notify(2);
        }
    }
    // Measured after the value has changed, so the tip follows the thumb to its new stop. It is
    // shown on every move of a drag, changed or not.
    const QRect thumb = GetPartRect(m_pressed);
    const QPoint at = mapToGlobal(QPoint(thumb.center().x(), 0));
    m_tip->Show(at.x(), at.y(), FormatSignificant(GetValue(m_pressed), 3), CTipWnd::kBottomAtY);
}

void SpeedSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Kept in a local because m_pressed is cleared before Notify, so code reacting to the signal
    // already sees no pressed part. Releasing thumb 2 sends 0x102, and a release without a drag
    // sends 0x100.
    const int pressed = m_pressed;
    if (pressed)
        update(GetPartRect(pressed));
    m_tip->Hide();
    m_pressed = 0;
    Notify(0x100 + pressed);
}

void SpeedSlider::resizeEvent(QResizeEvent* event)
{
    const int trackWidth = TrackWidth();
    // Integer steps of a seventh of the width: a track of 140 gives 0, 20 and so on up to 120, so
    // the last stop lies one step short of the right end.
    for (int i = 0; i < kStops; ++i)
        g_stopX[size_t(i)] = i * trackWidth / kStops;
    // The other speed sliders' thumbs moved with the table.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* other = qobject_cast<SpeedSlider*>(widget); other && other != this)
            other->update();
    }
    QWidget::resizeEvent(event);
}

void SpeedSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        LoadThumbs();
    QWidget::changeEvent(event);
}
