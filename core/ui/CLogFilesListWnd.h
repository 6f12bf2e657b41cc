#pragma once
// The log files list: a tool window listing every module log's file with a
// check box for its enable flag. A change is written to the profile at
// once; with several items selected, one check box sets them all. Enter or
// a double click shows the log's file in the file manager; Escape closes.

#include <QWidget>

#include <functional>

class QListWidget;
class QListWidgetItem;

class CLogFilesListWnd : public QWidget
{
    Q_OBJECT
public:
    // How a log's file is shown; tests replace it to see the path without
    // starting a file manager. An empty function restores the default.
    using Revealer = std::function<void(const QString& path)>;
    static void SetRevealer(Revealer revealer);

    explicit CLogFilesListWnd(QWidget* parent);
    // Saves the placement.
    ~CLogFilesListWnd() override;

    QListWidget* List() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnItemChanged(QListWidgetItem* item);
    void RevealFirstSelected();

    QListWidget* m_list;
    bool m_ready = false;
    bool m_updating = false;
};

// Creates a new list window owned by parent and shows it.
CLogFilesListWnd* ShowLogFilesList(QWidget* parent);
