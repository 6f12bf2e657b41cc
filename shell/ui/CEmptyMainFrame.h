#pragma once
// The main window until the full main frame takes its place: the
// application's title and icon around an empty document area.

#include <QMainWindow>

class QMdiArea;

class CEmptyMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    /// The window's name, as the single-instance socket is named.
    static constexpr const char* kWindowName = "TarvikVelmora6Main";

    explicit CEmptyMainFrame(QWidget* parent = nullptr);

    QMdiArea* GetMdiArea() const { return m_pMdiArea; }

Q_SIGNALS:
    /// The user (or an orderly quit) closed the window.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QMdiArea* m_pMdiArea;
};
