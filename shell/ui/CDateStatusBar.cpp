#include "shell/ui/CDateStatusBar.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimeEdit>

#include <utility>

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
        removeWidget(label);
        delete label;
    }
    m_panes.clear();
    for (UINT id : ids) {
        QLabel* label = make ? make(id) : nullptr;
        if (!label)
            label = new QLabel(this);
        label->setParent(this);
        label->setObjectName(QStringLiteral("pane%1").arg(id));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->installEventFilter(this);
        addPermanentWidget(label);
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

QRect CDateStatusBar::GetItemRect(UINT id) const
{
    const QLabel* label = GetPane(id);
    return label ? label->geometry() : QRect();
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
    } else if (watched == GetPane(ID_INDICATOR_DATE)
               && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        if (m_wndTime->isVisible())
            PlaceEditor();
    }
    return QStatusBar::eventFilter(watched, event);
}
