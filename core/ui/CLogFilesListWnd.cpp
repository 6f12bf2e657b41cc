/*
 * Shows the registered logs' paths as checkable items and carries each change of a box to the logs
 * and the profile. The constructor fills the list before it connects the signals, so setting the
 * first check states stores nothing. An item's text is the log's path and serves as the key for
 * finding its logs, for the profile entry and for showing the file. Closing deletes the window,
 * and the destructor saves its placement.
 */
#include "core/ui/CLogFilesListWnd.h"

#include "core/log/CLogFile.h"
#include "core/settings/Profile.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/WindowPlacement.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kPlacementSection = QStringLiteral("_LogFilesListWnd");
constexpr int kListId = 1193;

CLogFilesListWnd::Revealer& revealer()
{
    // One function shared by all windows of this class, made on first use; while it is empty,
    // RevealFirstSelected opens the folder.
    static CLogFilesListWnd::Revealer r;
    return r;
}

// Logs that share a path share one file and one stored flag: one item each.
std::vector<CLogFile*> logsOf(const QString& path)
{
    std::vector<CLogFile*> logs;
    for (CLogFile* log : CLogFile::Registered())
        if (log->GetFilePath() == path)
            logs.push_back(log);
    return logs;
}

} // namespace

void CLogFilesListWnd::SetRevealer(Revealer r)
{
    revealer() = std::move(r);
}

CLogFilesListWnd::CLogFilesListWnd(QWidget* parent)
    : QWidget(parent, Qt::Tool), m_list(new QListWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("log files"));
    // The default place is set first, so that a restored placement can replace it.
    setGeometry(100, 100, 400, 400);
    RestoreWindowPlacement(this, kPlacementSection, true);

    m_list->setObjectName(QStringLiteral("list%1").arg(kListId));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    QStringList paths;
    for (CLogFile* log : CLogFile::Registered()) {
        const QString path = log->GetFilePath();
        // Logs without a path get no item. For a shared path the first registered log gives the
        // box its state.
        if (path.isEmpty() || paths.contains(path))
            continue;
        paths.append(path);
        auto* item = new QListWidgetItem(path, m_list);
        item->setToolTip(path);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(log->IsEnabled() ? Qt::Checked : Qt::Unchecked);
    }
    connect(m_list, &QListWidget::itemChanged, this, &CLogFilesListWnd::OnItemChanged);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CLogFilesListWnd::RevealFirstSelected);
    m_list->installEventFilter(this);
    m_list->setFocus();
    m_ready = true;
}

CLogFilesListWnd::~CLogFilesListWnd()
{
    m_ready = false;
    SaveWindowPlacement(this, kPlacementSection);
}

bool CLogFilesListWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the list alone, so the keys are caught before the list acts on them. After
    // close() the object still exists here, because Qt defers the deletion.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            close();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RevealFirstSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CLogFilesListWnd::OnItemChanged(QListWidgetItem* changed)
{
    if (!m_ready || m_updating)
        return;
    // Each setCheckState below emits itemChanged again; the flag makes those nested calls return
    // at once, so one pass handles the whole group.
    m_updating = true;
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.size() > 1)
        for (QListWidgetItem* item : selected)
            item->setCheckState(changed->checkState());
    // Goes over all the items, as the selection may have changed several, and writes just those
    // whose logs differed.
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem* item = m_list->item(row);
        const bool on = item->checkState() == Qt::Checked;
        bool differs = false;
        for (CLogFile* log : logsOf(item->text())) {
            // Compared before SetEnabled, which would hide the difference. If two logs share a
            // path, one on and one off, and the box is checked, the second differs: both end up on
            // and 1 is written once.
            differs = differs || log->IsEnabled() != on;
            log->SetEnabled(on);
        }
        if (differs)
            WriteProfileInt(QLatin1String(CLogFile::kFlagsSection), item->text(), on ? 1 : 0);
    }
    m_updating = false;
}

void CLogFilesListWnd::RevealFirstSelected()
{
    // Takes the topmost selected row, whatever the order of selecting; with nothing selected
    // nothing happens.
    for (int row = 0; row < m_list->count(); ++row) {
        if (!m_list->item(row)->isSelected())
            continue;
        const QString path = m_list->item(row)->text();
        if (revealer())
            revealer()(path);
        else
            OpenUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        return;
    }
}

CLogFilesListWnd* ShowLogFilesList(QWidget* parent)
{
    auto* window = new CLogFilesListWnd(parent);
    window->show();
    return window;
}
