#pragma once
// The rows of the data page's two-column list: a key (the fixed column,
// drawn like a header) and its value.
#include <string>
#include <utility>
#include <vector>

#include <QAbstractTableModel>

namespace korvel::wizard {

class TDataInfoModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Row = std::pair<std::string, std::string>;
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<Row> rows);
    const std::vector<Row>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Row> rows_;
};

}  // namespace korvel::wizard
