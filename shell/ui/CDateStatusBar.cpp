#include "shell/ui/CDateStatusBar.h"

#include "shell/ui/CStatusPane.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimeEdit>

#include <utility>

namespace {

// Holds one pane in the bar. A new text never changes a pane's size, yet at
// each a label has its parent laid out again: the whole bar repaints and the
// main window lays itself out anew, at every move of the pointer over the
// traces. The holder stops that there and passes on only a real change of
// the pane's size.
class PaneHolder : public QWidget
{
public:
    PaneHolder(QLabel* pane, QWidget* parent) : QWidget(parent), m_pane(pane)
    {
        pane->setParent(this);
        pane->show();
    }

    // What the bar's layout was told, to tell a change from a new text.
    QSize sizeHint() const override { return m_hint = m_pane->sizeHint(); }
    QSize minimumSizeHint() const override { return m_minimum = m_pane->minimumSizeHint(); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            if (m_pane->sizeHint() != m_hint || m_pane->minimumSizeHint() != m_minimum)
                updateGeometry();
            return true;
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override { m_pane->setGeometry(rect()); }

private:
    QLabel* m_pane;
    mutable QSize m_hint;
    mutable QSize m_minimum;
};

} // namespace

CDateStatusBar::CDateStatusBar(QWidget* parent) : QStatusBar(parent), m_wndTime(new QTimeEdit(this))
{
    m_wndTime->setObjectName(QString::number(ID_INDICATOR_DATE));
    m_wndTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_wndTime->setGeometry(0, 0, 200, 20);
    m_wndTime->hide();
    m_wndTime->installEventFilter(this);
    // A menu prompt passes; the idle message comes back after it.
    connect(this, &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty() && !m_strIdle.isEmpty())
            showMessage(m_strIdle);
    });
}

void CDateStatusBar::SetIdleMessage(const QString& text)
{
    const QString previous = std::exchange(m_strIdle, text);
    if (!text.isEmpty())
        showMessage(text);
    else if (!previous.isEmpty() && currentMessage() == previous)
        clearMessage();
}

void CDateStatusBar::SetIndicators(const std::vector<UINT>& ids, const std::function<QLabel*(UINT id)>& make)
{
    for (const auto& [id, label] : m_panes) {
        QWidget* holder = label->parentWidget();
        removeWidget(holder);
        delete holder;
    }
    m_panes.clear();
    for (UINT id : ids) {
        QLabel* label = make ? make(id) : nullptr;
        if (!label)
            label = new QLabel(this);
        label->setObjectName(QStringLiteral("pane%1").arg(id));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        auto* holder = new PaneHolder(label, this);
        holder->installEventFilter(this);
        addPermanentWidget(holder);
        m_panes.emplace_back(id, label);
    }
    m_wndTime->raise();
}

QLabel* CDateStatusBar::GetPane(UINT id) const
{
    for (const auto& [paneId, label] : m_panes)
        if (paneId == id)
            return label;
    return nullptr;
}

void CDateStatusBar::SetPaneText(UINT id, const QString& text)
{
    if (QLabel* label = GetPane(id))
        label->setText(text);
}

void CDateStatusBar::SetPaneWidth(UINT id, int width)
{
    if (auto* pane = qobject_cast<CStatusPane*>(GetPane(id))) {
        pane->SetPaneWidth(width);
        // Its holder passes the new size on by itself only while it shows.
        pane->parentWidget()->updateGeometry();
    }
}

QRect CDateStatusBar::GetItemRect(UINT id) const
{
    const QLabel* label = GetPane(id);
    return label ? QRect(label->mapTo(this, QPoint()), label->size()) : QRect();
}

void CDateStatusBar::BeginTimeEdit()
{
    if (!GetPane(ID_INDICATOR_DATE))
        return;
    PlaceEditor();
    m_wndTime->show();
    m_wndTime->raise();
    m_wndTime->setFocus(Qt::MouseFocusReason);
}

void CDateStatusBar::PlaceEditor()
{
    const QRect r = GetItemRect(ID_INDICATOR_DATE);
    if (!r.isEmpty())
        m_wndTime->setGeometry(r);
}

void CDateStatusBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (GetItemRect(ID_INDICATOR_DATE).contains(event->position().toPoint())) {
        BeginTimeEdit();
        event->accept();
        return;
    }
    QStatusBar::mouseDoubleClickEvent(event);
}

bool CDateStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_wndTime && event->type() == QEvent::FocusOut) {
        m_wndTime->hide();
    } else if (watched == m_wndTime && event->type() == QEvent::FocusIn) {
        Q_EMIT timeEditFocused();
    } else if (const QLabel* date = GetPane(ID_INDICATOR_DATE);
               date && watched == date->parentWidget()
               && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        if (m_wndTime->isVisible())
            PlaceEditor();
    }
    return QStatusBar::eventFilter(watched, event);
}
