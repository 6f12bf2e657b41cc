#pragma once
// The user's columns of a list on its header: which show, in what order
// (sections move by dragging) and how wide, kept in the profile section
// "<window section>List". The header menu shows and hides columns and
// offers the reset command when there is one.

#include "core/settings/ColumnLayout.h"

#include <QPointer>
#include <QStringList>

class QHeaderView;
class QMenu;
class QTreeView;

/// The width that shows the header of \a list's column \a column and each
/// of \a texts whole in a cell of the list, with the list's picture beside
/// them when \a icon; and the header as whole with each of \a titles (its
/// title in other languages) in place of its own.
int ReadableColumnWidth(const QTreeView* list, int column, const QStringList& texts, bool icon,
                        const QStringList& titles = {});

class CListColumns
{
public:
    /// \a resetId: the command that restores the default arrangement (0:
    /// none).
    explicit CListColumns(UINT resetId = 0) : m_nResetId(resetId) {}

    /// Takes the list and the width of an average digit in its font.
    void Attach(QTreeView* list);
    /// A column showing the model's column \a model. A negative width
    /// counts characters (average digits).
    void AddColumn(UINT id, int width, int format, bool visible, int model);
    /// Reads the arrangement kept under \a key (none: the default one);
    /// Apply shows it.
    void Load(const QString& key);
    /// Puts the arrangement on the header: visible columns in current
    /// order with their widths, the others hidden.
    void Apply();
    /// Appends one checkable item per column (visible ones first, in the
    /// order they show), then the reset command.
    void BuildHeaderMenu(QMenu* menu);
    /// A column's id shows or hides it; the reset id restores the defaults.
    /// False for an id that is neither.
    bool OnColumnCommand(UINT id);
    /// Keeps the arrangement as it shows now under \a key.
    void Save(const QString& key);

    const ColumnLayout& Layout() const { return m_layout; }
    int AverageDigitWidth() const { return m_nDigitWidth; }
    /// ReadableColumnWidth of the model's column \a model.
    int ReadableWidth(int model, const QStringList& texts, bool icon, const QStringList& titles = {}) const;

private:
    QHeaderView* Header() const;
    /// Takes the widths and the order the user gave the visible columns.
    void TakeFromHeader();

    ColumnLayout m_layout;
    QPointer<QTreeView> m_list;
    int m_nDigitWidth = 8;
    UINT m_nResetId;
};
