#pragma once
// The start-up picture: centred on the screen, on top, not activated, with
// the version text at its bottom centre; it closes itself after 2.5 s, or
// as soon as a box or dialog that waits for the user shows.

#include <QBasicTimer>
#include <QPixmap>
#include <QString>
#include <QWidget>

class CSplashWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShowMs = 2500;

    /// \a version is drawn under the picture's bottom centre; empty draws
    /// no text.
    explicit CSplashWnd(const QString& version, QWidget* parent = nullptr);

    /// Loads the picture, places and shows the window, paints it at once
    /// and starts the timer. False when the picture cannot be loaded.
    bool Create();

    const QPixmap& GetPicture() const { return m_bmpSplash; }
    bool IsTimerActive() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QString m_strVersion;
    QPixmap m_bmpSplash;
    QBasicTimer m_timer;
};
