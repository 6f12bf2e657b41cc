/*
 * Makes a label act as a link by filtering its events, without subclassing it. Converting saves
 * the label's font, palette and focus policy, and Release puts them back, both before another
 * label is taken and on destruction. Hovering, clicks and Space arrive in eventFilter, which
 * changes the look through SetHover and ApplyColour or opens the target.
 */
#include "core/ui/CHyperlink.h"

#include "core/strings/StringTable.h"
#include "core/ui/OpenUrl.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QUrl>

namespace {

constexpr int kMaxTargetLength = 256;

} // namespace

CHyperlink::CHyperlink() : m_open([](const QUrl& url) { return OpenUrl(url); }) {}

CHyperlink::~CHyperlink()
{
    Release();
}

bool CHyperlink::ConvertStaticToHyperlink(QLabel* label, const QString& target)
{
    if (!label)
        return false;
    // This must come before the saving below: converting the same label twice would otherwise
    // store the link colour as its original look.
    Release();
    m_label = label;
    m_strTarget = target;
    m_font = label->font();
    m_palette = label->palette();
    m_focusPolicy = label->focusPolicy();
    label->setFocusPolicy(Qt::StrongFocus);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    ApplyColour();
    return true;
}

bool CHyperlink::ConvertDlgItemToHyperlink(QWidget* dialog, int id, const QString& target)
{
    // Id 1001 finds the label named "1001". When there is none, the call returns false and a link
    // made earlier stays in place.
    return dialog && ConvertStaticToHyperlink(dialog->findChild<QLabel*>(QString::number(id)), target);
}

void CHyperlink::Release()
{
    // The QPointer is null when the label was destroyed first; nothing is left to restore then.
    if (!m_label)
        return;
    m_label->removeEventFilter(this);
    m_label->setFont(m_font);
    m_label->setPalette(m_palette);
    m_label->setFocusPolicy(m_focusPolicy);
    m_label->unsetCursor();
    m_label = nullptr;
    m_bHover = false;
}

void CHyperlink::ApplyColour()
{
    // Starting from the saved palette changes the text colour alone and leaves the other roles as
    // they were.
    QPalette palette = m_palette;
    palette.setColor(QPalette::WindowText, m_bVisited ? kVisitedColour : kLinkColour);
    m_label->setPalette(palette);
}

void CHyperlink::SetHover(bool hover)
{
    // Repeated Enter or Leave events stop here, so OnSelect and OnDeselect are called from here
    // only when the hover state changes.
    if (hover == m_bHover)
        return;
    m_bHover = hover;
    QFont font = m_font;
    font.setUnderline(hover);
    m_label->setFont(font);
    if (hover)
        OnSelect();
    else
        OnDeselect();
}

void CHyperlink::Open()
{
    const QUrl url = QUrl::fromUserInput(m_strTarget);
    if (m_open)
        m_open(url);
    m_bVisited = true;
    // The label is tested again because the opener runs other code, during which it may have been
    // destroyed.
    if (m_label)
        ApplyColour();
}

bool CHyperlink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_label)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        SetHover(true);
        break;
    case QEvent::Leave:
        SetHover(false);
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A button pressed on the label but let go outside it opens nothing.
        if (mouse->button() == Qt::LeftButton && m_label->rect().contains(mouse->position().toPoint()))
            Open();
        break;
    }
    case QEvent::KeyRelease:
        // A held key can send repeated releases; only the real one opens the target, so it opens
        // once.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            Open();
            return true;
        }
        break;
    case QEvent::FocusIn:
        OnSelect();
        m_label->update();
        break;
    case QEvent::FocusOut:
        OnDeselect();
        m_label->update();
        break;
    case QEvent::Paint: {
        // The label paints itself (its handler reached through QObject,
        // where it is public), then the focus rectangle goes around it.
        static_cast<QObject*>(m_label.data())->event(event);
        if (m_label->hasFocus()) {
            QPainter painter(m_label);
            QStyleOptionFocusRect option;
            option.initFrom(m_label);
            m_label->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, m_label);
        }
        // The label has been painted above; letting the event through would paint it a second
        // time, over the focus rectangle.
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool SetDlgItemHyperlink(QWidget* dialog, CHyperlink& link, int id)
{
    return link.ConvertDlgItemToHyperlink(dialog, id, LoadStr(UINT(id)).left(kMaxTargetLength));
}
