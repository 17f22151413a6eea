#pragma once
// The grid of the data selection: one row per displayed data set, each
// consolidation parent followed by its children. The model gives the texts,
// the hidden values other code reads, the sort marks of the headers and the
// colours (damaged rows red, rows that need a database update in grey text,
// alternating rows).
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QPixmap>

#include "dataselect/data_sentaku_list_ctl.h"

namespace korvel {

struct TDataGridRow {
    TDataListRec Rec;      // the data set of the row (a parent or a child)
    int ParentIndex = 0;   // index of the parent in the loaded rows
    int ChildIndex = -1;   // index in the parent's children; -1 for the parent
    int SharedHeld = 0;    // 1: a shared data set fetched into the working folder
    int NeedsUpdate = 0;   // 1: the data needs a database update
    bool IsChildRow() const { return ChildIndex >= 0; }
};

// Company data of this version or later never needs an update here (the
// newest step of the company database upgrade).
bool VersionNeedsUpdate(int major, int minor1, int minor2);

class TDataListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        kNo = 0,
        kCode = 1,
        kName = 2,
        kNendo = 3,
        kPeriod = 4,
        kFolder = 5,
        kVersion = 6,
        kLock = 7,      // client/server and SBC modes
        kShared = 8,    // stand-alone mode
        kDataLock = 9,  // hidden values from here on
        kSharedHeld = 10,
        kVersionText = 11,
        kNeedsUpdate = 12,
        kGassan = 13,
        kParentIndex = 14,
        kChildIndex = 15,
        kDataStatus = 16,
        kColumnCount = 17
    };

    struct Colors {
        QColor back = QColor(255, 255, 255);
        QColor second = QColor(225, 240, 255);
        QColor cursor = QColor(0, 64, 128);
    };
    // Stand-alone: the product settings' grid colours (when set); the
    // server modes: white, RGB(225,240,255), cursor RGB(0,64,128).
    static Colors ColorsFor(int connectionMode);

    explicit TDataListModel(QObject* parent = nullptr);

    void SetRows(std::vector<TDataGridRow> rows);
    const std::vector<TDataGridRow>& Rows() const { return rows_; }
    const TDataGridRow& Row(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    // Replaces one row's data (after a lock, a damage mark, a refresh).
    void UpdateRow(int row, const TDataGridRow& value);
    // The sorted grid column (-1 none) and its direction.
    void SetSort(int column, bool descending);
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return descending_; }
    void SetColors(const Colors& colors);
    const Colors& GetColors() const { return colors_; }
    // The part of the folder column shown as "~" (the common data folder).
    void SetCommonDataFolder(const std::string& folder) { commonDataFolder_ = folder; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QPixmap LockIcon();
    static QPixmap SharedIcon();

private:
    QString Text(const TDataGridRow& r, int column) const;

    std::vector<TDataGridRow> rows_;
    int sortColumn_ = -1;
    bool descending_ = false;
    Colors colors_;
    std::string commonDataFolder_;
};

}  // namespace korvel
