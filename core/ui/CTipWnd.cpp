/*
 * Keeps the lines given to Show and leaves measuring, placing and painting to the tipbox
 * functions, with the same font for the size and the drawing.
 */
#include "core/ui/CTipWnd.h"

#include <QApplication>
#include <QPainter>

CTipWnd::CTipWnd(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(QApplication::font("QStatusBar"));
}

bool CTipWnd::Create(QWidget* owner)
{
    // The flags are passed on because setParent alone would clear them and make the tip a child
    // inside its owner.
    if (owner != parentWidget())
        setParent(owner, windowFlags());
    hide();
    setGeometry(0, 0, 10, 10);
    return true;
}

void CTipWnd::Show(int x, int y, const QString& text, int flags)
{
    m_lines = text.split(u'\n');
    setGeometry(tipbox::Place(tipbox::Size(QFontMetrics(font()), m_lines), QPoint(x, y), flags));
    show();
    // When the tip is already up and its geometry stays the same, only this repaints the new text.
    update();
}

void CTipWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    tipbox::Paint(painter, rect(), palette(), QFontMetrics(font()), m_lines);
}
