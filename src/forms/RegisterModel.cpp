/*
 * Table model that shows a data source's query to the register grid, reading every cell from the
 * query when asked rather than copying rows. Bind installs a change callback on the source, and
 * Unbind removes it. DataChanged turns each change into row removals, inserts or a reset, and
 * reports the query's current row. MoveCursor moves the query while moving_ is set, so the change
 * that move causes is not reported back.
 */
#include "RegisterModel.h"

#include "store/TDataSource.h"

#include <algorithm>

RegisterModel::RegisterModel(QObject* parent) : QAbstractTableModel(parent) {}

// Clears the callback, which captures this, so the source never calls into a deleted model.
RegisterModel::~RegisterModel() { Unbind(); }

void RegisterModel::Bind(TDataSource& source) {
    Unbind();
    source_ = &source;
    source_->SetOnDataChange([this] { DataChanged(); });
    DataChanged();
}

void RegisterModel::Unbind() {
    if (source_ == nullptr) return;
    source_->SetOnDataChange(nullptr);
    source_ = nullptr;
    beginResetModel();
    rows_ = 0;
    endResetModel();
}

TDbQuery* RegisterModel::Query() const { return source_ ? source_->DataSet() : nullptr; }

// A new result of the same columns is told as the rows it changed, removed and added, which
// keeps the header and the current row as they are; other changes reset the model.
void RegisterModel::DataChanged() {
    // A move the grid asked for through MoveCursor is neither refreshed nor echoed back as
    // CursorMoved.
    if (moving_) return;
    const TDbQuery* query = Query();
    const int rows = query ? query->RecordCount() : 0;
    // A query with no fields counts as a change of columns. With the same columns, going from 10
    // rows to 7 removes rows 7 to 9, then marks rows 0 to 6 changed.
    const bool sameColumns = query && query->FieldCount() > 0 && query->FieldCount() == titles_.size();
    if (sameColumns) {
        const int kept = std::min(rows, rows_);
        if (rows < rows_) {
            beginRemoveRows({}, rows, rows_ - 1);
            rows_ = rows;
            endRemoveRows();
        } else if (rows > rows_) {
            beginInsertRows({}, rows_, rows - 1);
            rows_ = rows;
            endInsertRows();
        }
        if (kept > 0) emit dataChanged(index(0, 0), index(kept - 1, int(titles_.size()) - 1));
    } else {
        beginResetModel();
        // A closed query resets to its row count but keeps the old titles, so the header stays.
        if (query && query->FieldCount() > 0) {
            titles_.clear();
            for (int i = 0; i < query->FieldCount(); ++i) titles_ << query->Fields(i).DisplayLabel;
        }
        rows_ = rows;
        endResetModel();
    }
    // RecNo counts from 1, the grid's rows from 0.
    if (query && query->RecordCount() > 0) emit CursorMoved(query->RecNo() - 1);
}

void RegisterModel::TitlesChanged() {
    const TDbQuery* query = Query();
    // Titles are only relabelled when the column count still matches.
    if (!query || query->FieldCount() != titles_.size()) return;
    bool changed = false;
    for (int i = 0; i < query->FieldCount(); ++i) {
        if (titles_[i] == query->Fields(i).DisplayLabel) continue;
        titles_[i] = query->Fields(i).DisplayLabel;
        changed = true;
    }
    if (changed) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(titles_.size()) - 1);
}

void RegisterModel::MoveCursor(int row) {
    TDbQuery* query = Query();
    // Out-of-range rows and the row already current do nothing, so the query is not moved
    // needlessly.
    if (query == nullptr || row < 0 || row >= query->RecordCount() || query->RecNo() == row + 1) return;
    moving_ = true;
    query->SetRecNo(row + 1);
    moving_ = false;
}

int RegisterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int RegisterModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant RegisterModel::data(const QModelIndex& index, int role) const {
    const TDbQuery* query = Query();
    if (query == nullptr || !index.isValid() || index.column() >= query->FieldCount()) return {};
    const QVariant value = query->ValueAt(index.row(), index.column());
    const bool number = value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
                        value.typeId() == QMetaType::Double;
    switch (role) {
    case Qt::DisplayRole:
        // Doubles show with up to 15 significant digits.
        if (value.typeId() == QMetaType::Double) return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    case Qt::TextAlignmentRole:
        // Numbers are right-aligned, everything else left-aligned.
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= titles_.size()) return {};
    if (role == Qt::DisplayRole) return titles_.at(section);
    return {};
}
