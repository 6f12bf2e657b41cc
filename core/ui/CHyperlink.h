#pragma once
// Turns a text label of a dialog into a web-style link: blue, purple once
// used, a hand cursor, underlined while the mouse is over it; a click, or
// Space while it has the focus, opens its target with the desktop's handler.
// The label is given back as it was when the link goes.

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <functional>


class QUrl;
class QWidget;

class CHyperlink : public QObject
{
    Q_OBJECT
public:
    static inline const QColor kLinkColour = QColor(0, 0, 255);
    static inline const QColor kVisitedColour = QColor(128, 0, 128);

    CHyperlink();
    ~CHyperlink() override;

    // Makes \a label a link to \a target; false for no label.
    bool ConvertStaticToHyperlink(QLabel* label, const QString& target);
    // The same for the dialog's label of that id (its object name).
    bool ConvertDlgItemToHyperlink(QWidget* dialog, int id, const QString& target);

    QLabel* GetLabel() const { return m_label; }
    const QString& GetTarget() const { return m_strTarget; }
    bool IsVisited() const { return m_bVisited; }
    bool IsHovering() const { return m_bHover; }
    // How the target opens; the desktop's handler unless replaced.
    void SetOpener(std::function<bool(const QUrl&)> open) { m_open = std::move(open); }

protected:
    // The mouse came over the link or it took the focus; and back.
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Release();
    void Open();
    void SetHover(bool hover);
    void ApplyColour();

    QPointer<QLabel> m_label;
    QString m_strTarget;
    bool m_bHover = false;
    bool m_bVisited = false;
    // The label as it was.
    QFont m_font;
    QPalette m_palette;
    Qt::FocusPolicy m_focusPolicy = Qt::NoFocus;
    std::function<bool(const QUrl&)> m_open;
};

// Links the dialog's label \a id to the text of string \a id (at most 256
// characters; empty when there is none).
bool SetDlgItemHyperlink(QWidget* dialog, CHyperlink& link, int id);
