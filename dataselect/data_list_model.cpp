/*
 * A table model over a vector of TDataGridRow, replaced whole by SetRows or one row at a time by
 * UpdateRow. Columns 0 to 8 are shown. Columns 9 to 16 carry the same row's raw values as text for
 * other code to read. data picks text, tool tips, icons, colours and alignment by role. SetSort
 * only moves the ▲/▼ mark in the header; the order of rows is whatever SetRows was given. Colours
 * come from ColorsFor and SetColors, and SetCommonDataFolder sets what the folder column
 * abbreviates.
 */
#include "dataselect/data_list_model.h"

#include <cstdio>
#include <tuple>

#include <QPainter>
#include <QPainterPath>

#include "common/app_info.h"
#include "dialogs/ui_text.h"

namespace korvel {
namespace {

// One title per column; the hidden columns 9 to 16 have empty titles. Trailing spaces in a title
// are kept as they stand.
const char* const kHeaders[TDataListModel::kColumnCount] = {
    "No", "コード", "データ名  ", "会計年度", "会計期間", "データフォルダ", "バージョン", "鍵", "共有",
    "", "", "", "", "", "", "", ""};

// The newest step of the company database upgrade.
constexpr std::tuple<int, int, int> kNewestCompanyStep{8, 0, 0};

// A record counts as named when ENTTEXT is non-empty and IsFreeAreaName rejects it. Only named
// rows show a NENDO and a period.
bool Named(const TDataListRec& r) { return !r.ENTTEXT.empty() && !IsFreeAreaName(r.ENTTEXT); }

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again. Example: "/srv/d/x" with from "/srv/d" and to "~" gives "~/x". An empty `from`
// leaves the text unchanged.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Tuples compare from left to right: (7,9,9) is less than (8,0,0) and needs an update, while
// (8,0,0) and (8,0,1) do not.
bool VersionNeedsUpdate(int major, int minor1, int minor2) {
    return std::make_tuple(major, minor1, minor2) < kNewestCompanyStep;
}

// Only mode 0 can take the product colours, and then only when at least one of the three stored
// values is non-zero. Otherwise the defaults of Colors are kept.
TDataListModel::Colors TDataListModel::ColorsFor(int connectionMode) {
    Colors c;
    const TProductSettings& p = ProductSettings();
    // Product settings without grid colours keep the server modes' ones.
    if (connectionMode == 0 && (p.gridColors[0] | p.gridColors[1] | p.gridColors[2]) != 0) {
        c.back = ui::FromColorRef(p.gridColors[0]);
        c.second = ui::FromColorRef(p.gridColors[1]);
        c.cursor = ui::FromColorRef(p.gridColors[2]);
    }
    return c;
}

TDataListModel::TDataListModel(QObject* parent) : QAbstractTableModel(parent) {}

// A reset rather than per-row signals, because the number of rows can change. Any current index or
// selection in the views is lost.
void TDataListModel::SetRows(std::vector<TDataGridRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void TDataListModel::UpdateRow(int row, const TDataGridRow& value) {
    // Rows outside the model are ignored silently.
    if (row < 0 || row >= rowCount()) return;
    rows_[static_cast<std::size_t>(row)] = value;
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

// Every header section is marked as changed, so the mark also disappears from the column that was
// sorted before. Rows are not reordered here.
void TDataListModel::SetSort(int column, bool descending) {
    sortColumn_ = column;
    descending_ = descending;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void TDataListModel::SetColors(const Colors& colors) {
    colors_ = colors;
    // With no rows there is no valid index range to emit.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

int TDataListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDataListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QString TDataListModel::Text(const TDataGridRow& g, int column) const {
    const TDataListRec& r = g.Rec;
    // 48 bytes is enough for "%d 期" (the suffix takes 4 bytes in UTF-8) and for three ints joined
    // by dots.
    char buf[48];
    switch (column) {
        // Child rows leave No empty, so the numbers run only over parents.
        case kNo: return g.IsChildRow() ? QString() : QString::number(r.REC);
        case kCode: return ui::Text(r.DATACODE);
        case kName: return ui::Text(r.DispName);
        case kNendo:
            if (!Named(r)) return {};
            std::snprintf(buf, sizeof buf, "%d 期", r.NENDO);
            return ui::Text(buf);
        case kPeriod: return Named(r) ? ui::Text(r.PeriodText) : QString();
        // Occurrences of the common data folder inside PASNAME become "~"; while that folder is
        // empty the path is shown unchanged.
        case kFolder: return ui::Text(ReplaceAll(r.PASNAME, commonDataFolder_, "~"));
        case kVersion: return ui::Text(r.VER_TEXT);
        case kLock:
        // These columns show only the icons returned for DecorationRole.
        case kShared: return {};
        case kDataLock: return QString::number(r.DATALOCK);
        case kSharedHeld: return QString::number(g.SharedHeld);
        case kVersionText:
            // Built from the three numeric fields, unlike kVersion, which shows VER_TEXT as it
            // stands.
            std::snprintf(buf, sizeof buf, "%d.%d.%d", r.VER_MAJOR, r.VER_MINOR1, r.VER_MINOR2);
            return QString::fromLatin1(buf);
        case kNeedsUpdate: return QString::number(g.NeedsUpdate);
        case kGassan: return QString::number(r.GASSAN);
        case kParentIndex: return QString::number(g.ParentIndex);
        case kChildIndex: return QString::number(g.ChildIndex);
        case kDataStatus: return QString::number(r.DATA_STATUS);
        default: return {};
    }
}

QVariant TDataListModel::data(const QModelIndex& index, int role) const {
    // Views can ask for indexes outside the current shape, for example during a reset; they get an
    // empty value.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return {};
    const TDataGridRow& g = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole: return Text(g, index.column());
        case Qt::ToolTipRole:
            // Only the columns likely to be cut short repeat their text as a tool tip.
            if (index.column() == kName || index.column() == kPeriod || index.column() == kFolder)
                return Text(g, index.column());
            return {};
        case Qt::DecorationRole:
            if (index.column() == kLock && g.Rec.DATALOCK != 0) return LockIcon();
            // Shared icon only when NETDRIVE is 1 and KYOYULOCK is 0; any other combination shows
            // nothing.
            if (index.column() == kShared && g.Rec.NETDRIVE == 1 && g.Rec.KYOYULOCK == 0) return SharedIcon();
            return {};
        case Qt::BackgroundRole:
            // A non-zero DATA_STATUS paints the row red and overrides the alternating colours.
            if (g.Rec.DATA_STATUS != 0) return QColor(255, 0, 0);
            // Alternation follows the position in the model, so even rows use back and odd rows
            // use second.
            return index.row() % 2 == 0 ? colors_.back : colors_.second;
        case Qt::ForegroundRole:
            // Only the value 1 greys the text; other values keep the view's default.
            if (g.NeedsUpdate == 1) return QColor(128, 128, 128);
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == kNo || index.column() == kNendo)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            if (index.column() == kLock || index.column() == kShared) return QVariant::fromValue(Qt::AlignCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

// Only horizontal display text is given; the vertical header, which MakeRowGrid hides anyway, gets
// nothing.
QVariant TDataListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    if (role != Qt::DisplayRole) return {};
    QString text = ui::Text(kHeaders[section]);
    // Example: with SetSort(3, true) the header of column 3 reads "会計年度▼".
    if (section == sortColumn_) text += descending_ ? QStringLiteral("▼") : QStringLiteral("▲");
    return text;
}

// Drawn in code rather than loaded from a file. drawArc takes angles in sixteenths of a degree, so
// 180 * 16 is the upper half circle of the shackle, above a rounded body with a keyhole.
QPixmap TDataListModel::LockIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.drawArc(QRectF(4, 1.5, 8, 9), 0, 180 * 16);
    p.drawLine(QPointF(4, 6), QPointF(4, 8));
    p.drawLine(QPointF(12, 6), QPointF(12, 8));
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.setBrush(QColor(230, 180, 30));
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 60, 0));
    p.drawEllipse(QRectF(7, 9.5, 2, 2));
    p.drawRect(QRectF(7.5, 10.5, 1, 2.5));
    return pm;
}

QPixmap TDataListModel::SharedIcon() {
    // A folder with an arrow: the data set waits on the shared server.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 80, 160), 1));
    p.setBrush(QColor(110, 160, 230));
    QPainterPath folder;
    folder.moveTo(1.5, 4.5);
    folder.lineTo(6, 4.5);
    folder.lineTo(7.5, 6);
    folder.lineTo(14.5, 6);
    folder.lineTo(14.5, 14.5);
    folder.lineTo(1.5, 14.5);
    folder.closeSubpath();
    p.drawPath(folder);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(QPointF(8, 8), QPointF(8, 13));
    p.drawLine(QPointF(5.5, 10.5), QPointF(8, 13));
    p.drawLine(QPointF(10.5, 10.5), QPointF(8, 13));
    return pm;
}

}  // namespace korvel
