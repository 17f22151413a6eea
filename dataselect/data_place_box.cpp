/*
 * A dialog for the data places kept in the DATAPLACEMAN table. The user can name a free place (its
 * folder is created on the data server), rename a place, release it, or move it up or down.
 * places_ holds the rows in ORDERKBN order. TDataPlaceModel only points at that vector, so the
 * grid shows its state after ShowPlaces or RowsChanged. Each action edits one entry and marks it
 * with State: 1 after F2, 2 after a rename or reorder, 9 after removal. It then calls SaveRows,
 * which writes every marked entry in one transaction and reloads from the database if that fails.
 * The lookup methods answer from the last LoadPlaces.
 */
#include "dataselect/data_place_box.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "common/environment.h"
#include "common/messages.h"
#include "common/sjis_text.h"
#include "database/data_module.h"
#include "database/firebird/query.h"
#include "dialogs/function_key_bar.h"
#include "dialogs/ui_text.h"
#include "dialogs/ui_window.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"

namespace korvel {

using ui::FKey;

namespace {

const char* const kCaption = "データの場所の設定";
const char* const kStandardName = "標準の場所";
const char* const kMsgNoName = "名称が入力されていません。";
const char* const kMsgFolderExists = "既にデータサーバーにフォルダが作成されています。";
const char* const kMsgFolderFailed = "データサーバーへフォルダの作成が失敗しました。";
const char* const kMsgHasData[] = {"このフォルダ配下には会計データが存在しているため削除することが出来ません。",
                                   "どうしても削除を行いたい場合は、配下の会計データをすべて削除してから処理して下さい。"};
const char* const kMsgLoadFailed = "データの場所の取得に失敗しました。";
const char* const kMsgSaveFailed = "データの場所の保存に失敗しました。";

// Place 0 uses the root itself; any other place gets the number padded to two digits. Example:
// root "/srv/data" and rec 5 give "/srv/data05". A rec of 123 gives "/srv/data123".
std::string FolderOfPlace(const std::string& dataRoot, int rec) {
    if (rec == 0) return dataRoot;
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%.2d", rec);
    return dataRoot + suffix;
}

// Trailing slashes are removed, but a lone "/" is kept, so the root never becomes empty.
std::string StripSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

// The grid: "No" (position from 1), "名称", "フォルダパス".
class TDataPlaceModel : public QAbstractTableModel {
public:
    explicit TDataPlaceModel(QObject* parent) : QAbstractTableModel(parent) {}
    // Only the pointer is stored. The vector must outlive the model or be replaced here first, and
    // a change to its size needs another SetPlaces for the reset.
    void SetPlaces(const TDataPlaceList* places) {
        beginResetModel();
        places_ = places;
        endResetModel();
    }
    // Used when entries change in place without a change in count; all three columns of the range
    // are refreshed.
    void RowsChanged(int first, int last) { emit dataChanged(index(first, 0), index(last, 2)); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() || !places_ ? 0 : static_cast<int>(places_->size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !places_) return {};
        const TDataPlaceRec& p = places_->at(static_cast<std::size_t>(index.row()));
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
                // Shows the position in the list, not REC, so the numbers stay 1, 2, 3… after a
                // reorder.
                case 0: return index.row() + 1;
                case 1: return ui::Text(p.NAME);
                case 2: return ui::Text(p.PATH);
                default: return {};
            }
        }
        if (role == Qt::BackgroundRole) return index.row() % 2 ? QColor(225, 240, 255) : QColor(255, 255, 255);
        // Unnamed places (free slots) are greyed.
        if (role == Qt::ForegroundRole && p.NAME.empty()) return QColor(128, 128, 128);
        if (role == Qt::TextAlignmentRole && index.column() == 0)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        static const char* const kTitles[] = {"No", "名称", "フォルダパス"};
        return section >= 0 && section < 3 ? ui::Text(kTitles[section]) : QVariant();
    }

private:
    const TDataPlaceList* places_ = nullptr;
};

// Measured in CP932 bytes. A root longer than 40 is replaced by the fixed name; a shorter root
// serves as its own name.
std::string TDataPlaceBox::StandardPlaceName(const std::string& dataRoot) {
    return Cp932Length(dataRoot) > 40 ? kStandardName : dataRoot;
}

TDataPlaceBox::TDataPlaceBox(TDM& dm, QWidget* owner) : QDialog(owner), dm_(dm) {
    // Set before the window is built; a test may assign its own query afterwards.
    InputQuery = QtInputQuery(this);
    BuildWindow();
}

TDataPlaceBox::~TDataPlaceBox() = default;

void TDataPlaceBox::BuildWindow() {
    auto* layout = MakeBoxLayout(this, kCaption);
    layout->addWidget(new QLabel(ui::Text("データ管理フォルダの一覧"), this));

    auto* middle = new QHBoxLayout();
    model_ = new TDataPlaceModel(this);
    // The last column stretches, and long paths are cut in the middle, so both the root and the
    // number at the end stay visible.
    grid_ = MakeRowGrid(this, "places", model_, QColor(0, 64, 128), true, Qt::ElideMiddle);
    grid_->setColumnWidth(0, ui::Scaled(40));
    grid_->setColumnWidth(1, ui::Scaled(200));
    grid_->setColumnWidth(2, ui::Scaled(360));
    // The hint names the standard folder as the data server has it.
    grid_->setToolTip(ui::Text(
        "データの場所（データ管理フォルダ）を設定します。\r"
        "1行目は標準の場所（データサーバーの " + Env().dataRootFolder + "）で、削除できません。\r"
        "名称のない行で [F2:新規作成] を押すと、データサーバーにその行のフォルダを作成して使用を始めます。\r"
        "[F3:名称変更] で名称を変更し、[F5:削除] で使用をやめます（会計データの残っている場所は削除できません）。\r"
        "[上へ] [下へ] でデータ選択に表示する順番を変更します。"));
    // Each move of the cursor row re-evaluates which keys and buttons apply to that row.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateKeys(); });
    middle->addWidget(grid_, 1);
    auto* side = new QVBoxLayout();
    upButton_ = new QPushButton(ui::Text("上へ"), this);
    downButton_ = new QPushButton(ui::Text("下へ"), this);
    closeButton_ = new QPushButton(ui::Text("閉じる"), this);
    for (QPushButton* b : {upButton_, downButton_, closeButton_}) {
        b->setAutoDefault(false);
        // No focus and no auto-default: the grid keeps the keyboard, and Enter never presses these
        // buttons.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(ui::Scaled(84));
    }
    side->addWidget(upButton_);
    side->addWidget(downButton_);
    side->addStretch();
    side->addWidget(closeButton_);
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    connect(upButton_, &QPushButton::clicked, this, [this] { MoveUp(); });
    connect(downButton_, &QPushButton::clicked, this, [this] { MoveDown(); });
    // Closing always reports 1, like Esc.
    connect(closeButton_, &QPushButton::clicked, this, [this] { done(1); });

    keys_ = new ui::TFunctionKeyBar(this);
    connect(keys_, &ui::TFunctionKeyBar::keyActivated, this, [this](FKey k) { OnKey(k); });
    layout->addWidget(keys_);
    // The window is at least wide enough for the whole key bar.
    resize(std::max(ui::Scaled(720), keys_->sizeHint().width() + ui::Scaled(16)), ui::Scaled(520));
    UpdateKeys();
}

// ---- loading ---------------------------------------------------------------------------------

bool TDataPlaceBox::FillMissingPlaces() {
    // The installation starts with place 0 alone; the others are made on
    // first use, place 0 keeping what the installation gave it.
    fb::Query q(dm_.IBDatabaseDEF, dm_.IBTransactionDEF);
    // A quick count first; when kPlaceCount rows or more exist, nothing is read or written.
    q.SetSql("SELECT COUNT(REC) AS RECCNT FROM DATAPLACEMAN");
    q.Open();
    const int count = q.FieldByName("RECCNT").AsInteger();
    q.Close();
    // Runs inside the transaction of LoadPlaces, so anything thrown here reaches its handlers.
    // Every path that returns gives true.
    if (count >= kPlaceCount) return true;
    std::set<int> present;
    q.SetSql("SELECT REC,PATH FROM DATAPLACEMAN");
    bool standardWithoutFolder = false;
    for (q.Open(); !q.Eof(); q.Next()) {
        const int rec = q.FieldByName("REC").AsInteger();
        present.insert(rec);
        // Place 0 with a blank PATH gets the root folder written in; its name is not changed.
        if (rec == 0 && TrimAscii(q.FieldByName("PATH").AsString()).empty()) standardWithoutFolder = true;
    }
    q.Close();
    // The root without a trailing slash, so FolderOfPlace can append the two digits.
    const std::string root = StripSlash(Env().dataRootFolder);
    if (standardWithoutFolder) {
        q.SetSql("UPDATE DATAPLACEMAN SET PATH=:PATH WHERE REC=0");
        q.ParamByName("PATH").AsString(root);
        q.ExecSQL();
    }
    q.SetSql("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH)\nVALUES(:REC,:ORDERKBN,:NAME,:PATH)");
    // Only missing REC values are inserted, each with ORDERKBN rec+1 and its numbered folder. Only
    // place 0 gets a name; the others start unnamed, which makes them free slots.
    for (int rec = 0; rec < kPlaceCount; ++rec) {
        if (present.count(rec)) continue;
        q.ParamByName("REC").AsInteger(rec);
        q.ParamByName("ORDERKBN").AsInteger(rec + 1);
        q.ParamByName("NAME").AsString(rec == 0 ? StandardPlaceName(root) : std::string());
        q.ParamByName("PATH").AsString(FolderOfPlace(root, rec));
        q.ExecSQL();
    }
    return true;
}

// On success places_ holds the rows in ORDERKBN, then REC order. With namedOnly, free slots are
// left out.
bool TDataPlaceBox::LoadPlaces(bool namedOnly) {
    places_.clear();
    fb::Query q(dm_.IBDatabaseDEF, dm_.IBTransactionDEF);
    try {
        fb::OwnTransaction own(dm_.IBTransactionDEF);
        FillMissingPlaces();
        const std::string where = namedOnly ? "\nWHERE NAME<>''" : "";
        q.SetSql("SELECT COUNT(REC) AS RECCNT FROM DATAPLACEMAN" + where);
        q.Open();
        // The count only sizes the reservation; a negative count is treated as 0.
        places_.reserve(static_cast<std::size_t>(std::max(0, q.FieldByName("RECCNT").AsInteger())));
        q.Close();
        q.SetSql("SELECT REC,ORDERKBN,NAME,PATH FROM DATAPLACEMAN" + where + "\nORDER BY ORDERKBN,REC");
        for (q.Open(); !q.Eof(); q.Next()) {
            TDataPlaceRec p;
            p.REC = q.FieldByName("REC").AsInteger();
            p.ORDERKBN = q.FieldByName("ORDERKBN").AsInteger();
            p.NAME = q.FieldByName("NAME").AsString();
            p.PATH = q.FieldByName("PATH").AsString();
            places_.push_back(std::move(p));
        }
        q.Close();
        // The creation of missing rows and the reads are committed together.
        own.Commit();
        return true;
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        places_.clear();
        dm_.Reporter().Report(e, "TDataPlaceBox.LoadPlaces", kMsgLoadFailed, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        places_.clear();
        dm_.Reporter().ShowFailure(e, kMsgLoadFailed);
    }
    return false;
}

// ---- lookups ---------------------------------------------------------------------------------

std::string TDataPlaceBox::PlaceNamesText() const {
    std::string out;
    // Each name is followed by "\r", so an unnamed place gives an empty line and positions match
    // the indexes of places_.
    for (const auto& p : places_) out += p.NAME + "\r";
    return out;
}

// An index outside places_ gives -1.
int TDataPlaceBox::PlaceRecOfIndex(int index) const {
    return index >= 0 && index < static_cast<int>(places_.size()) ? places_[static_cast<std::size_t>(index)].REC : -1;
}

std::string TDataPlaceBox::PlaceFolderOfIndex(int index) const {
    return index >= 0 && index < static_cast<int>(places_.size()) ? places_[static_cast<std::size_t>(index)].PATH
                                                                  : std::string();
}

// A linear search by REC; -1 when the place is not loaded.
int TDataPlaceBox::IndexOfPlaceRec(int rec) const {
    for (std::size_t i = 0; i < places_.size(); ++i)
        if (places_[i].REC == rec) return static_cast<int>(i);
    return -1;
}

std::string TDataPlaceBox::PlaceFolderOfRec(int rec) const {
    const int i = IndexOfPlaceRec(rec);
    return i < 0 ? std::string() : places_[static_cast<std::size_t>(i)].PATH;
}

// ---- the dialog ------------------------------------------------------------------------------

void TDataPlaceBox::Prepare(int currentPlace) {
    // If loading fails the list is empty. An unknown currentPlace gives -1, which becomes row 0.
    LoadPlaces(false);
    ShowPlaces(std::max(0, IndexOfPlaceRec(currentPlace)));
}

int TDataPlaceBox::Open(int currentPlace) {
    Prepare(currentPlace);
    // The result is 1 whatever the user did.
    exec();
    return 1;
}

void TDataPlaceBox::ShowPlaces(int cursorRow) {
    model_->SetPlaces(&places_);
    // The folder's end tells the places apart ("data", "data05"): the
    // column is as wide as the paths, the window with it.
    grid_->resizeColumnToContents(2);
    // The path column is fitted to its contents, kept at least 360 scaled pixels, and given 8
    // pixels of slack.
    grid_->setColumnWidth(2, std::max(ui::Scaled(360), grid_->columnWidth(2) + ui::Scaled(8)));
    const int wanted = grid_->columnWidth(0) + grid_->columnWidth(1) + grid_->columnWidth(2) + ui::Scaled(150);
    // The window only grows here; it is never made narrower.
    resize(std::max(width(), wanted), height());
    if (!places_.empty()) {
        // The requested row is clamped into the list, so a stale row after a reload still lands on
        // a valid entry.
        cursorRow = std::clamp(cursorRow, 0, static_cast<int>(places_.size()) - 1);
        grid_->setCurrentIndex(model_->index(cursorRow, 0));
        grid_->scrollTo(model_->index(cursorRow, 0));
    }
    UpdateKeys();
}

int TDataPlaceBox::CurrentRow() const {
    const QModelIndex i = grid_->currentIndex();
    // -1 when there is no current index or it lies beyond places_.
    return i.isValid() && i.row() < static_cast<int>(places_.size()) ? i.row() : -1;
}

void TDataPlaceBox::UpdateKeys() {
    // The selection hookup in BuildWindow is made before the key bar exists, so calls before then
    // do nothing.
    if (!keys_) return;
    const int row = CurrentRow();
    const TDataPlaceRec* p = row >= 0 ? &places_[static_cast<std::size_t>(row)] : nullptr;
    const bool named = p && !p->NAME.empty();
    // A key that does not apply shows only its bare key name. F2 applies only to an unnamed row,
    // F3 to a named one, and F5 to a named row other than REC 0.
    auto caption = [](FKey k, bool on, const char* text) {
        return on ? ui::Text(text) : ui::TFunctionKeyBar::KeyName(k);
    };
    keys_->SetCaption(FKey::Esc, ui::Text("ESC:閉じる"));
    keys_->SetCaption(FKey::F2, caption(FKey::F2, p && !named, "F2:新規作成"));
    keys_->SetCaption(FKey::F3, caption(FKey::F3, named, "F3:名称変更"));
    keys_->SetCaption(FKey::F5, caption(FKey::F5, named && p->REC != 0, "F5:削除"));
    for (FKey k : {FKey::F1, FKey::F4, FKey::F6, FKey::F7, FKey::F8, FKey::F9, FKey::F10, FKey::F11, FKey::F12})
        keys_->SetCaption(k, QString());
    upButton_->setEnabled(row > 0);
    // Up is enabled from the second row on, and Down on every row except the last.
    downButton_->setEnabled(row >= 0 && row < static_cast<int>(places_.size()) - 1);
}

void TDataPlaceBox::OnKey(FKey key) {
    switch (key) {
        case FKey::Esc: done(1); return;
        case FKey::F2: NewPlace(); return;
        case FKey::F3: RenamePlace(); return;
        case FKey::F5: RemovePlace(); return;
        default: return;
    }
}

// Esc, Return and Enter are swallowed here, so QDialog cannot close or accept the window on them.
void TDataPlaceBox::keyPressEvent(QKeyEvent* event) {
    // Esc is the key bar's (on release).
    if (KeyBarOrGridKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDataPlaceBox::NewPlace() {
    const int row = CurrentRow();
    // The key bar's state is checked again, so F2 on a row where it does not apply does nothing.
    if (row < 0 || !keys_->IsActive(FKey::F2)) return;
    IMessenger& m = dm_.Messenger();
    std::string name;
    if (!InputQuery({"新規作成", "新しく作成するデータ管理フォルダの名称を入力して下さい。",
                     "新しく作成するデータ管理フォルダの名称を入力します。", 20},
                    name))
        return;
    // After NormalizeText, a name that is empty is refused and nothing changes.
    name = NormalizeText(name);
    if (name.empty()) {
        m.Show(MsgType::Warning, kMsgNoName, MsgButtons::Ok);
        return;
    }
    TDataPlaceRec& p = places_[static_cast<std::size_t>(row)];
    const int location = Env().connectionMode;
    // A folder that already exists is reported and then used. A failed creation stops before the
    // entry is touched.
    if (dm_.DirectoryExistsAt(location, p.PATH)) {
        m.Show(MsgType::Information, kMsgFolderExists, MsgButtons::Ok);
    } else if (!dm_.MakeDirectoryAt(location, p.PATH)) {
        m.Show(MsgType::Error, kMsgFolderFailed, MsgButtons::Ok);
        return;
    }
    p.NAME = name;
    // State 1 makes Save also call SP_DATALIST_INSERT for this place.
    p.State = 1;
    SaveRows();
}

void TDataPlaceBox::RenamePlace() {
    const int row = CurrentRow();
    if (row < 0 || !keys_->IsActive(FKey::F3)) return;
    TDataPlaceRec& p = places_[static_cast<std::size_t>(row)];
    std::string name = p.NAME;
    if (!InputQuery({"名称の変更", "データ管理フォルダの名称を入力して下さい。", "データ管理フォルダの管理名称を変更します。", 20},
                    name))
        return;
    name = NormalizeText(name);
    if (name.empty()) {
        dm_.Messenger().Show(MsgType::Warning, kMsgNoName, MsgButtons::Ok);
        return;
    }
    p.NAME = name;
    // A rename is State 2: Save only updates NAME and ORDERKBN.
    p.State = 2;
    SaveRows();
}

void TDataPlaceBox::RemovePlace() {
    const int row = CurrentRow();
    if (row < 0 || !keys_->IsActive(FKey::F5)) return;
    TDataPlaceRec& p = places_[static_cast<std::size_t>(row)];
    // Place 0 is never removed, even if this is reached without F5 being active.
    if (p.REC == 0) return;
    IMessenger& m = dm_.Messenger();
    // A place whose data folders exist keeps its data list.
    bool hasData = false;
    std::vector<std::string> folders;
    fb::Query q(dm_.IBDatabaseDEF, dm_.IBTransactionDEF);
    try {
        fb::OwnTransaction own(dm_.IBTransactionDEF);
        q.SetSql("SELECT PASNAME FROM DATALIST_EX\nWHERE (DATAPLACEREC=:REC)\nORDER BY REC");
        q.ParamByName("REC").AsInteger(p.REC);
        for (q.Open(); !q.Eof(); q.Next()) folders.push_back(q.FieldByName("PASNAME").AsString());
        q.Close();
        own.Commit();
    } catch (const std::exception&) {
        q.CloseQuietly();
        hasData = true;  // what cannot be looked at is not removed
    }
    const int location = Env().connectionMode;
    // Blank PASNAME values are skipped. The first existing folder is enough to refuse the removal.
    for (const auto& f : folders) {
        if (hasData) break;
        if (!TrimAscii(f).empty() && dm_.DirectoryExistsAt(location, f)) hasData = true;
    }
    if (hasData) {
        TMessage2InfoRec box;
        PrepareMessage2(msgkind::kWarning, box);
        box.lines[0].text = kMsgHasData[0];
        box.lines[1].text = kMsgHasData[1];
        m.ShowMessage2(box);
        return;
    }
    // Only an explicit Yes proceeds.
    if (m.Show(MsgType::Confirmation, "[" + p.NAME + "]を削除します。よろしいですか？", MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // The row stays in DATAPLACEMAN with an empty NAME, so it becomes a free slot again. State 9
    // makes Save delete its DATALIST_EX rows.
    p.NAME.clear();
    p.State = 9;
    SaveRows();
}

// Out-of-range rows are ignored, which covers Up on the first row and Down on the last. After the
// swap ORDERKBN is renumbered from 1. Only entries whose number changed are marked, and a State of
// 1 or 9 is kept. Example: swapping positions 1 and 2 with orders 2 and 3 marks both entries with
// State 2.
void TDataPlaceBox::Swap(int row, int other) {
    if (row < 0 || other < 0 || row >= static_cast<int>(places_.size()) || other >= static_cast<int>(places_.size()))
        return;
    std::swap(places_[static_cast<std::size_t>(row)], places_[static_cast<std::size_t>(other)]);
    for (std::size_t i = 0; i < places_.size(); ++i) {
        const int order = static_cast<int>(i) + 1;
        if (places_[i].ORDERKBN != order) {
            places_[i].ORDERKBN = order;
            if (places_[i].State == 0) places_[i].State = 2;
        }
    }
    model_->RowsChanged(std::min(row, other), std::max(row, other));
    // The cursor follows the moved entry, so SaveRows picks up the new position.
    grid_->setCurrentIndex(model_->index(other, 0));
    SaveRows();
}

void TDataPlaceBox::MoveUp() { Swap(CurrentRow(), CurrentRow() - 1); }
void TDataPlaceBox::MoveDown() { Swap(CurrentRow(), CurrentRow() + 1); }

void TDataPlaceBox::SaveRows() {
    const int row = CurrentRow();
    // REC is remembered before saving, because after a failed save the reload may put the place at
    // another row.
    const int rec = row >= 0 ? places_[static_cast<std::size_t>(row)].REC : 0;
    if (!Save()) {
        // The grid shows what the database holds.
        LoadPlaces(false);
        ShowPlaces(std::max(0, IndexOfPlaceRec(rec)));
        return;
    }
    // On success the memory copy already matches the database and is shown again with the cursor
    // row kept.
    ShowPlaces(row);
}

// Every marked entry is written in one transaction, and no entry is saved on its own. A failure
// reports the error and returns false with every State left as it was.
bool TDataPlaceBox::Save() {
    fb::Query q(dm_.IBDatabaseDEF, dm_.IBTransactionDEF);
    try {
        fb::OwnTransaction own(dm_.IBTransactionDEF);
        for (const auto& p : places_) {
            if (p.State == 0) continue;
            // Every marked State updates ORDERKBN and NAME. States 1 and 9 then do their extra
            // step.
            q.SetSql("UPDATE DATAPLACEMAN SET ORDERKBN=:ORDERKBN,NAME=:NAME\nWHERE REC=:REC");
            q.ParamByName("ORDERKBN").AsInteger(p.ORDERKBN);
            q.ParamByName("NAME").AsString(p.NAME);
            q.ParamByName("REC").AsInteger(p.REC);
            q.ExecSQL();
            if (p.State == 1) {
                q.SetSql("SELECT REC FROM SP_DATALIST_INSERT(:REC,:PATH,:MAXCNT)");
                q.ParamByName("REC").AsInteger(p.REC);
                q.ParamByName("PATH").AsString(p.PATH);
                q.ParamByName("MAXCNT").AsInteger(kSlotCount);
                // The procedure's result rows are fetched and thrown away; only running it
                // matters.
                for (q.Open(); !q.Eof(); q.Next()) {
                }
                q.Close();
            } else if (p.State == 9) {
                q.SetSql("DELETE FROM DATALIST_EX\nWHERE DATAPLACEREC=:REC");
                q.ParamByName("REC").AsInteger(p.REC);
                q.ExecSQL();
            }
        }
        own.Commit();
        // States are cleared only after the commit succeeds.
        for (auto& p : places_) p.State = 0;
        return true;
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        dm_.Reporter().Report(e, "TDataPlaceBox.Save", kMsgSaveFailed, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        dm_.Reporter().ShowFailure(e, kMsgSaveFailed);
    }
    return false;
}

}  // namespace korvel
