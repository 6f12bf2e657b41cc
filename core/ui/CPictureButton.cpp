/*
 * Paints a button into an off-screen surface and copies the result to the widget in one step. A
 * picture set by Create or SetPicture takes the place of the caption. The setters ask for a
 * repaint only when the value changes.
 */
#include "core/ui/CPictureButton.h"

#include "core/drawing/ButtonFaces.h"

#include <QApplication>
#include <QPainter>

CPictureButton::CPictureButton(QWidget* parent) : QAbstractButton(parent)
{
    // Every pixel is painted: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CPictureButton::~CPictureButton() = default;

bool CPictureButton::Create(const QString& caption, const QRect& rect, QWidget* parent, UINT id, UINT bitmapId)
{
    setText(caption);
    if (bitmapId) {
        m_pOwnPicture = std::make_unique<CMaskedBitmap>(bitmapId);
        m_pPicture = m_pOwnPicture.get();
    }
    // setParent hides the widget and moves it to the parent's origin, so the geometry and show()
    // must follow.
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    show();
    return true;
}

void CPictureButton::SetPicture(const CMaskedBitmap* picture)
{
    // Compares pointers, not pixels: new contents in the same bitmap need an update() from the
    // caller. The picture must live as long as it is set here.
    if (picture == m_pPicture)
        return;
    m_pPicture = picture;
    update();
}

void CPictureButton::SetPressed(bool pressed)
{
    if (pressed == m_bPressed)
        return;
    m_bPressed = pressed;
    update();
}

QSize CPictureButton::sizeHint() const
{
    // A 16 by 16 picture asks for 22 by 22. For a caption the font must match the one paintEvent
    // selects, or the text may not fit.
    if (m_pPicture && !m_pPicture->IsEmpty())
        return QSize(m_pPicture->GetWidth() + 6, m_pPicture->GetHeight() + 6);
    const QFontMetrics metrics(QApplication::font("QStatusBar"));
    return QSize(metrics.horizontalAdvance(text()) + 12, metrics.height() + 8);
}

void CPictureButton::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    m_dc.EnsureSize(w, h);
    const CRect client(0, 0, w, h);
    if (m_pPicture) {
        DrawPictureButton(m_dc, client, *m_pPicture, m_bPressed || isDown(), palette());
    } else {
        // The surface is kept between paints, so the font and colour are put back after drawing.
        const CFont old = m_dc.SelectFont(CFont(QApplication::font("QStatusBar")));
        const COLORREF oldColour = m_dc.SetTextColor(FromQColor(palette().color(QPalette::ButtonText)));
        DrawTextButton(m_dc, client, text(), m_bPressed, palette());
        m_dc.SetTextColor(oldColour);
        m_dc.SelectFont(old);
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_dc.GetImage(), QRect(0, 0, w, h));
}
