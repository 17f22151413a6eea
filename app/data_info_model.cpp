/*
 * Serves the wizard's data page as a flat two-column Qt table of key and value strings. SetRows
 * swaps the whole vector inside a model reset, and data then answers display text for both columns
 * and a button-coloured background for the key column.
 */
#include "app/data_info_model.h"

#include <QApplication>
#include <QPalette>

namespace korvel::wizard {

// The reset brackets the swap, so attached views drop old indexes before the new rows arrive.
void TDataInfoModel::SetRows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int TDataInfoModel::rowCount(const QModelIndex& parent) const {
    // Rows exist only under the invisible root, so the model stays a flat table.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDataInfoModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TDataInfoModel::data(const QModelIndex& index, int role) const {
    // Out-of-range rows answer an empty QVariant, which views read as no data.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) return QString::fromStdString(index.column() == 0 ? r.first : r.second);
    // The key column is a fixed column, in the colour of buttons.
    if (role == Qt::BackgroundRole && index.column() == 0) return QApplication::palette().button();
    return {};
}

QVariant TDataInfoModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Any section other than 0 takes the value column's heading.
    return section == 0 ? QString::fromUtf8("項目") : QString::fromUtf8("内容");
}

}  // namespace korvel::wizard
