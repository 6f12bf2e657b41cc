/*
 * Presents the traces or pseudo-electrodes of the edited montage as a two-column Qt table. The
 * model keeps no rows of its own: each count and text is read from the editor model at the moment
 * a view asks, so changes made there must be announced through Refill or RowChanged. Typed names
 * go the other way, through setData to the editor's RenameRow, which may refuse them.
 */
#include "model/MontageEditorListModel.h"

#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "model/MontageEditorModel.h"
#include "model/MontageStringIds.h"

MontageEditorListModel::MontageEditorListModel(MontageEditorModel& editor, QObject* parent)
    : QAbstractTableModel(parent), m_editor(editor)
{
}

void MontageEditorListModel::SetTab(int tab)
{
    // The tab decides both the row count and what a row means, so it changes inside the reset,
    // where views drop their old indexes.
    beginResetModel();
    m_tab = tab;
    endResetModel();
}

void MontageEditorListModel::Refill()
{
    // Nothing changes between the two calls; the editor's rows have already changed, and the reset
    // makes the views read them again.
    beginResetModel();
    endResetModel();
}

void MontageEditorListModel::RowChanged(int row)
{
    Q_EMIT dataChanged(index(row, 0), index(row, 1));
}

int MontageEditorListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : m_editor.GetRowCount(m_tab);
}

int MontageEditorListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QString MontageEditorListModel::PropertiesText(int row) const
{
    const CVmTrace* trace = m_editor.GetMontage().m_traces[row];
    QString text;
    // Negative values mean the view's setting and are left out, while 0 is shown. A trace with
    // nothing set gives an empty text.
    const auto add = [&text](double value, UINT unit) {
        if (value >= 0)
            text += FormatSignificant(value, 3) + QLatin1Char(' ') + LoadStr(unit) + QLatin1Char(' ');
    };
    add(trace->m_dSensitivity, IDS_SENSITIVITY_UNIT);
    add(trace->m_dLowPass, IDS_FREQUENCY_UNIT);
    add(trace->m_dHighPass, IDS_FREQUENCY_UNIT);
    return text;
}

QVariant MontageEditorListModel::data(const QModelIndex& index, int role) const
{
    // The montage can have lost rows since the index was made, so the row is checked against the
    // present count before it is used on the arrays.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    const CMontage& montage = m_editor.GetMontage();
    if (m_tab == MontageEditorModel::kPseudoTab) {
        const PseudoEl* pseudo = montage.m_pseudoEls[row];
        // Editing works on the name whichever column is asked; the second column's member list is
        // for display alone.
        if (role == Qt::EditRole || (role == Qt::DisplayRole && index.column() == 0))
            return pseudo->m_strName;
        if (role == Qt::DisplayRole) {
            QString members;
            for (const QString& member : pseudo->m_electrodes)
                members += member + QLatin1Char(' ');
            return members;
        }
        return {};
    }
    const CVmTrace* trace = montage.m_traces[row];
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? trace->GetDisplayName() : PropertiesText(row);
    case Qt::EditRole:
        // A trace without a name opens its edit with "first-second", the same text that setData
        // compares against.
        return trace->GetDisplayName();
    case ColorRole:
        return trace->m_nColor;
    default:
        return {};
    }
}

QVariant MontageEditorListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return LoadStr(section == 0 ? IDS_COLUMN_NAME : IDS_COLUMN_PROPERTIES);
}

Qt::ItemFlags MontageEditorListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return index.column() == 0 ? flags | Qt::ItemIsEditable : flags;
}

bool MontageEditorListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() != 0)
        return false;
    const QString text = value.toString();
    // Confirming the name shown gives a trace named after its electrodes no
    // name of its own, so that it follows them.
    if (text == data(index, Qt::EditRole).toString())
        return false;
    // Applied to the row edited, now: later another row could stand there.
    const QString refusal = m_editor.RenameRow(m_tab, index.row(), text);
    // The refusal is captured by value, as the queued call runs after this method has returned.
    // With this object as context, Qt drops the call if the model is destroyed first.
    if (!refusal.isEmpty()) {
        // Told after the edit has closed, so that no message shows while
        // the editor still holds the focus.
        QMetaObject::invokeMethod(
            this, [refusal] { AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION); }, Qt::QueuedConnection);
        return false;
    }
    // Both columns are announced before renamed, so views have been told of the new name when its
    // listeners run.
    RowChanged(index.row());
    Q_EMIT renamed();
    return true;
}
