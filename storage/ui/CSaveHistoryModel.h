#pragma once
// The rows of the save history list: one per save of a record's container,
// numbered, with its date, what made it and the save it followed; the
// current save carries image 1, the others image 0. The model holds no rows
// of its own: it reads the record's history, and Refresh follows changes.

#include "storage/CVmDoc.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QPointer>

#include <tuple>
#include <vector>

class CSaveHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColumnNumber, ColumnTime, ColumnComment, ColumnPrevious, ColumnCount };
    /// The image a row is drawn with: 1 for the current save, else 0.
    static constexpr int ImageRole = Qt::UserRole;

    explicit CSaveHistoryModel(QObject* parent = nullptr);

    /// The record whose history the rows show; null: none.
    void SetDocument(CVmDoc* doc);
    CVmDoc* GetDocument() const { return m_doc; }
    /// Shows the record's history anew when it changed since.
    void Refresh();

    /// The comment of a save of \a kind.
    static QString KindText(int kind);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    using Row = std::tuple<double, int, int, LONGLONG>; // date, kind, parent, offset
    struct Shown {
        std::vector<Row> rows;
        int current = -1;
        bool operator==(const Shown&) const = default;
    };
    Shown Read() const;

    QPointer<CVmDoc> m_doc;
    Shown m_shown;
    QIcon m_images[2];
};
