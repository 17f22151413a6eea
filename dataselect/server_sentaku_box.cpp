/*
 * Lets the user choose a shared data set on a network share. It lists the mount points that
 * contain the product's share folder, shows the server data list of the chosen one in a grid where
 * each parent row is followed by its child rows, and returns the chosen parent's folder and name.
 * Prepare loads the saved search conditions and the drives, then ReadList reads the stored list;
 * ReadList falls through to RefreshList when auto-refresh is on or the list is empty. RefreshList
 * rebuilds the list from the server folders and their information files in a single write of the
 * server lists and then fills the grid. rows_ holds the list control's records, and the grid rows
 * point back into it through ParentIndex. done saves the sort.
 */
#include "dataselect/server_sentaku_box.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "common/app_info.h"
#include "common/environment.h"
#include "common/messages.h"
#include "common/sjis_text.h"
#include "database/data_infomation.h"
#include "database/data_module.h"
#include "dialogs/function_key_bar.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/ui_text.h"
#include "dialogs/ui_window.h"
#include "dialogs/worker.h"
#include "platform/mounts.h"

namespace fs = std::filesystem;

namespace korvel {
namespace {

using ui::FKey;

const char* const kCaption = "共有データの選択";
const char* const kMsgNotFound = "[%s]が見つかりません";
const char* const kMsgRefreshAsk = "データリストの更新をおこないます。\rよろしいですか？";
const char* const kMsgTooMany = "これ以上の領域追加は行えません。(最大%d件)";
const char* const kMsgExists = "\"%s\"は既に作成されています。";
const char* const kMsgCreateFailed = "\"%s\"の作成に失敗しました。";
const char* const kMsgAreaInUse = "この領域は、現在データが作成されている可能性があるため選択できません。";
const char* const kMsgFolderGone[] = {
    "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。",
    "共有サーバーが起動している場合は [更新]ボタンを押しデータリストの再作成を行って下さい。"};
const char* const kMsgDamagedChild =
    "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
const char* const kStateCaption = "選択データの状態";
// On Windows this button opens the system's network-drive dialog; here a
// share is mounted with the system's own tools, which this explains.
const char* const kMsgHowToMount =
    "共有フォルダは、このコンピュータのフォルダにネットワークドライブとしてマウントして使用します。\r"
    "\r"
    "例（Windowsの共有フォルダ）:\r"
    "　sudo mount -t cifs //サーバー名/共有名 /mnt/共有名 -o username=ユーザー名,uid=$(id -u)\r"
    "例（NFS）:\r"
    "　sudo mount -t nfs サーバー名:/共有名 /mnt/共有名\r"
    "\r"
    "マウントしたフォルダの直下に[%s]フォルダがあると、ドライブの一覧に表示されます。";
const char* const kMsgNotInThisProgram = "この機能は、このプログラムでは使用できません。";

// The result is cut at 1023 bytes, and the format must take exactly one %s.
std::string Format(const char* format, const std::string& arg) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, format, arg.c_str());
    return buf;
}

// Only the bytes A–Z change; every other byte, multi-byte characters included, is left as it is.
std::string LowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// An area is one folder directly below the server folder.
bool IsPlainFolderName(const std::string& name) {
    // Separators, NUL, "." and ".." are refused, so a new area is always created directly inside
    // the server folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    // The error_code overload turns a missing or unreachable path into false instead of an
    // exception.
    return fs::is_directory(path, ec);
}

// The list's row filled from the data information of its folder.
void FillFromInformation(TDataSentakuListCtl& ctl, const TDataInfoRec& info, TDataListRec& row) {
    // ROWNO is saved before SetRecordFromDataInfo and restored after it, so the row keeps its
    // position number.
    const std::int32_t rowNo = row.ROWNO;
    ctl.SetRecordFromDataInfo(info, row);
    row.ROWNO = rowNo;
    row.KYOYULOCK = 0;
    // A row with ROWNO above 0 gets GASSAN 10; for example, ROWNO 3 gives 10, while ROWNO 0 takes
    // the information file's gassanKbn.
    row.GASSAN = rowNo > 0 ? 10 : info.gassanKbn;
    // A locked status counts as a lock only when an operator code is recorded with it.
    row.DATALOCK = info.status == datasts::kLocked && info.opCode != 0 ? 1 : 0;
    // An unnamed or free area is shown under the free-area name with no SHOUGOU.
    if (info.dataName.empty() || IsFreeAreaName(info.dataName)) {
        row.ENTTEXT = kFreeAreaName;
        row.SHOUGOU.clear();
    }
    row.DispName = row.ENTTEXT;
    // Only a broken status sets DATA_STATUS to 1; SelectCurrent checks this value on child rows.
    row.DATA_STATUS = info.status == datasts::kBroken ? 1 : 0;
}

}  // namespace

TServerSentakuBox::TServerSentakuBox(TDM& dm, QWidget* owner) : QDialog(owner), dm_(dm) {
    ctl_ = std::make_unique<TDataSentakuListCtl>(dm_);
    ctl_->ListMode = static_cast<std::uint8_t>(Env().connectionMode);
    ctl_->ServerMode = 1;
    InputQuery = QtInputQuery(this);
    BuildWindow();
}

TServerSentakuBox::~TServerSentakuBox() = default;

void TServerSentakuBox::BuildWindow() {
    auto* layout = MakeBoxLayout(this, kCaption);

    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(ui::Text("共有ドライブ："), this));
    drives_ = new QComboBox(this);
    drives_->setObjectName("drives");
    drives_->setMinimumWidth(ui::Scaled(260));
    drives_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    top->addWidget(drives_);
    connectButton_ = new QPushButton(ui::Text("共有割当"), this);
    refreshButton_ = new QPushButton(ui::Text("更新"), this);
    for (QPushButton* b : {connectButton_, refreshButton_}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(ui::Scaled(84));
        top->addWidget(b);
    }
    top->addSpacing(ui::Scaled(12));
    autoRefresh_ = new QCheckBox(ui::Text("データリストを自動更新する"), this);
    autoRefresh_->setFocusPolicy(Qt::NoFocus);
    autoRefresh_->setChecked(Env().serverListAutoRefresh);
    top->addWidget(autoRefresh_);
    top->addStretch();
    layout->addLayout(top);
    // activated fires only when the user picks an item, so the setCurrentIndex calls in FillDrives
    // do not read the list a second time.
    connect(drives_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnDriveChanged(i); });
    connect(connectButton_, &QPushButton::clicked, this, [this] { ConnectDrive(); });
    connect(refreshButton_, &QPushButton::clicked, this, [this] { RefreshList(true); });
    // The box writes straight to the environment, which is where ReadList looks for the
    // auto-refresh setting.
    connect(autoRefresh_, &QCheckBox::toggled, this, [](bool on) { Env().serverListAutoRefresh = on; });

    model_ = new TDataListModel(this);
    model_->SetColors(TDataListModel::ColorsFor(1));  // white, RGB(225,240,255), cursor RGB(0,64,128)
    model_->SetCommonDataFolder(Env().commonDataFolder);
    grid_ = MakeRowGrid(this, "grid", model_, model_->GetColors().cursor, false, Qt::ElideRight);
    const int widths[] = {40, 70, 248, 80, 180, 220, 90};
    // Only the first seven columns get widths here; FitColumns uses the same widths as the least
    // each of them gets.
    for (int c = 0; c < 7; ++c) grid_->setColumnWidth(c, ui::Scaled(widths[c]));
    grid_->setColumnWidth(TDataListModel::kShared, ui::Scaled(32));
    grid_->setColumnHidden(TDataListModel::kLock, true);
    // Every column from kDataLock to the end is hidden.
    for (int c = TDataListModel::kDataLock; c < TDataListModel::kColumnCount; ++c) grid_->setColumnHidden(c, true);
    grid_->installEventFilter(this);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateKeys(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateKeys(); });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { OnHeaderClicked(c); });
    connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) SelectCurrent();
    });
    layout->addWidget(grid_, 1);

    keys_ = new ui::TFunctionKeyBar(this);
    connect(keys_, &ui::TFunctionKeyBar::keyActivated, this, [this](FKey k) { OnKey(k); });
    layout->addWidget(keys_);

    int width = 0;
    for (int c = 0; c < TDataListModel::kColumnCount; ++c)
        if (!grid_->isColumnHidden(c)) width += grid_->columnWidth(c);
    // The window is as wide as the larger of the visible columns plus a margin and the key bar.
    resize(std::max(width + ui::Scaled(40), keys_->sizeHint().width() + ui::Scaled(16)), ui::Scaled(520));
    UpdateKeys();
}

// ---- drives and the list ------------------------------------------------------------------

void TServerSentakuBox::Prepare(const std::string& lastDrive) {
    // The previous choice is cleared so that a cancelled Open leaves no path behind.
    chosenPath_.clear();
    chosenName_.clear();
    conditions_ = TDataKensakuRec{};
    conditions_.OpCode = Env().loginCode;
    conditions_.ListType = 1;
    TKensakuJyokenStore(dm_).SelectRecord(conditions_);
    // A saved sort column outside the seven visible columns falls back to column 5.
    if (conditions_.SortCol < 0 || conditions_.SortCol > 6) conditions_.SortCol = 5;
    FillDrives(lastDrive);
    ReadList(true);
}

int TServerSentakuBox::Open(const std::string& lastDrive) {
    Prepare(lastDrive);
    // Any result other than Accepted, Esc and the close button included, gives 2.
    return exec() == QDialog::Accepted ? 1 : 2;
}

void TServerSentakuBox::FillDrives(const std::string& wanted) {
    driveFolders_.clear();
    drives_->clear();
    const std::string& share = ProductSettings().shareDir;
    for (const auto& mount : NetworkMountPoints()) {
        // An empty share name lists no mount at all.
        if (share.empty() || !IsDirectory(mount + "/" + share)) continue;
        driveFolders_.push_back(mount);
        drives_->addItem(ui::Text(mount));
    }
    // The only item is then a not-found notice; with serverFolder_ empty, refresh, area add and F4
    // are all off.
    if (driveFolders_.empty()) {
        drives_->addItem(ui::Text(Format(kMsgNotFound, share)));
        drives_->setCurrentIndex(0);
        serverFolder_.clear();
        return;
    }
    auto found = std::find(driveFolders_.begin(), driveFolders_.end(), wanted);
    // A wanted drive that is no longer mounted falls back to the first drive.
    const int index = found == driveFolders_.end() ? 0 : static_cast<int>(found - driveFolders_.begin());
    drives_->setCurrentIndex(index);
    serverFolder_ = driveFolders_[static_cast<std::size_t>(index)] + "/" + share;
    Env().lastServerDrive = driveFolders_[static_cast<std::size_t>(index)];
}

void TServerSentakuBox::OnDriveChanged(int index) {
    // An index that is not a real drive, such as the not-found notice, is ignored.
    if (index < 0 || index >= static_cast<int>(driveFolders_.size())) return;
    Env().lastServerDrive = driveFolders_[static_cast<std::size_t>(index)];
    serverFolder_ = Env().lastServerDrive + "/" + ProductSettings().shareDir;
    ReadList(true);
}

void TServerSentakuBox::ReadList(bool refreshWhenNeeded, const std::string& cursorPath) {
    rows_.clear();
    if (serverFolder_.empty()) {
        FillGrid({});
        return;
    }
    ctl_->ServerExecute(0, serverFolder_, conditions_.SortType != 0,
                        static_cast<std::uint8_t>(SortKindOfGridColumn(conditions_.SortCol)));
    rows_ = ctl_->Rows();
    // The refresh runs without asking and ends in FillGrid itself, so cursorPath is not used on
    // this path.
    if (refreshWhenNeeded && (Env().serverListAutoRefresh || rows_.empty())) {
        RefreshList(false);
        return;
    }
    FillGrid(cursorPath);
}

void TServerSentakuBox::FillGrid(const std::string& cursorPath) {
    std::vector<TDataGridRow> grid;
    int cursor = 0;
    // Each parent is added before its children, so parent A with two children and then parent B
    // give grid rows A, A0, A1, B; with B's path as cursorPath, the cursor lands on row 3. Without
    // a match it stays on row 0.
    for (std::size_t p = 0; p < rows_.size(); ++p) {
        TDataSentakuListCtl::NumberChildNames(rows_[p]);
        auto add = [&](const TDataListRec& rec, int child) {
            TDataGridRow g;
            g.Rec = rec;
            g.ParentIndex = static_cast<int>(p);
            g.ChildIndex = child;
            if (!cursorPath.empty() && rec.PASNAME == cursorPath) cursor = static_cast<int>(grid.size());
            grid.push_back(std::move(g));
        };
        add(rows_[p], -1);
        for (int c = 0; c < rows_[p].ChildCount(); ++c) add(rows_[p].Children[static_cast<std::size_t>(c)], c);
    }
    // The sort is set before the rows so the model takes them in the current order.
    model_->SetSort(conditions_.SortCol, conditions_.SortType != 0);
    model_->SetRows(std::move(grid));
    FitColumns();
    if (model_->rowCount() > 0) {
        grid_->setCurrentIndex(model_->index(cursor, 0));
        grid_->scrollTo(model_->index(cursor, 0));
    }
    UpdateKeys();
}

void TServerSentakuBox::RefreshList(bool ask) {
    if (serverFolder_.empty()) return;
    IMessenger& m = dm_.Messenger();
    // Only the button asks first; automatic refreshes go ahead without a question.
    if (ask && m.Show(MsgType::Confirmation, kMsgRefreshAsk, MsgButtons::YesNo) != MsgResult::Yes) return;
    // The folder and sort are copied so the work uses the values at the moment it started.
    const std::string folder = serverFolder_;
    const bool descending = conditions_.SortType != 0;
    const auto sortKind = static_cast<std::uint8_t>(SortKindOfGridColumn(conditions_.SortCol));
    auto progress = MakeProgress("更新中", "データリストの更新中…", false);
    try {
        ui::RunWithProgress(*progress, this, [&] {
            // The list is replaced in one go: another computer reads the old
            // one or the new one, never half of it, and its own refresh or
            // area add waits meanwhile instead of writing rows in between.
            ctl_->WriteServerLists(true, [&] {
                // A false from any step ends the write with false before the next row is stored.
                if (!ctl_->ServerExecute(1, folder, descending, sortKind)) return false;
                TDataSentakuRecArray rebuilt = ctl_->Rows();
                TDataInfomation info(dm_);
                for (auto& row : rebuilt) {
                    TDataInfoRec rec;
                    // A row whose information file cannot be read keeps what ServerExecute gave
                    // it.
                    if (info.ReadIniFile("", row.PASNAME, rec)) FillFromInformation(*ctl_, rec, row);
                    if (!ctl_->UpdateServerDataListRecord(row, true, true)) return false;
                    for (auto& child : row.Children) {
                        TDataInfoRec c;
                        if (info.ReadIniFile("", child.PASNAME, c)) FillFromInformation(*ctl_, c, child);
                        // Each child carries its parent's REC before it is stored.
                        child.REC = row.REC;
                        if (!ctl_->UpdateServerDataListChildRecord(child, true, true)) return false;
                    }
                }
                return true;
            });
            // After the write, the stored list is read back in the current sort so that rows_
            // matches it.
            ctl_->ServerExecute(0, folder, descending, sortKind);
        });
    } catch (const std::exception& e) {
        dm_.Reporter().ShowFailure(e, "共有データリストの更新に失敗しました。");
        // After a failure the stored list is still read back, so the grid shows what is on the
        // server.
        ctl_->ServerExecute(0, folder, descending, sortKind);
    }
    rows_ = ctl_->Rows();
    FillGrid({});
}

// ---- keys ------------------------------------------------------------------------------------

void TServerSentakuBox::FitColumns() {
    // The widths are the least each column gets; longer texts (a mount
    // point's path, the era dates of the period) widen it, within reason.
    const int widths[] = {40, 70, 248, 80, 180, 220, 90};
    int total = 0;
    for (int c = 0; c < 7; ++c) {
        const int least = ui::Scaled(widths[c]);
        grid_->resizeColumnToContents(c);
        const int wanted = grid_->columnWidth(c) + ui::Scaled(6);
        // A column gets its content width plus a margin, kept between its least width and twice
        // that; for example, a least of 80 with content 200 gives 160, and content 50 gives 80.
        grid_->setColumnWidth(c, std::max(least, std::min(wanted, least * 2)));
    }
    for (int c = 0; c < TDataListModel::kColumnCount; ++c)
        if (!grid_->isColumnHidden(c)) total += grid_->columnWidth(c);
    const int frame = ui::Scaled(60);
    // The dialog only ever widens here, never narrows.
    resize(std::max(width(), total + frame), height());
}

int TServerSentakuBox::CurrentRow() const {
    const QModelIndex i = grid_->currentIndex();
    return i.isValid() ? i.row() : -1;
}

bool TServerSentakuBox::RowSelectable(int gridRow) const {
    // Child rows and the -1 of "no current row" cannot be chosen.
    return gridRow >= 0 && gridRow < model_->rowCount() && !model_->Row(gridRow).IsChildRow();
}

void TServerSentakuBox::UpdateKeys() {
    if (!keys_) return;
    keys_->SetCaption(FKey::Esc, ui::Text("ESC:ｷｬﾝｾﾙ"));
    keys_->SetCaption(FKey::F1, ui::Text("F1:ヘルプ"));
    // When an action is unavailable its key shows only the bare key name; SelectCurrent checks for
    // exactly that caption on F12.
    keys_->SetCaption(FKey::F4, serverFolder_.empty() ? ui::TFunctionKeyBar::KeyName(FKey::F4) : ui::Text("F4:領域追加"));
    keys_->SetCaption(FKey::F12, RowSelectable(CurrentRow()) ? ui::Text("F12:選択") : ui::TFunctionKeyBar::KeyName(FKey::F12));
    for (FKey k : {FKey::F2, FKey::F3, FKey::F5, FKey::F6, FKey::F7, FKey::F8, FKey::F9, FKey::F10, FKey::F11})
        keys_->SetCaption(k, QString());
    refreshButton_->setEnabled(!serverFolder_.empty());
}

void TServerSentakuBox::OnKey(FKey key) {
    switch (key) {
        case FKey::Esc: reject(); return;
        case FKey::F4: AddArea(); return;
        case FKey::F12: SelectCurrent(); return;
        case FKey::F1: dm_.Messenger().Show(MsgType::Information, kMsgNotInThisProgram, MsgButtons::Ok); return;
        default: return;
    }
}

void TServerSentakuBox::OnHeaderClicked(int column) {
    if (column < 0 || column > 6) return;
    // Clicking the same column again flips the direction, while a new column starts with SortType
    // 0; columns outside 0–6 are ignored.
    conditions_.SortType = column == conditions_.SortCol ? (conditions_.SortType == 0 ? 1 : 0) : 0;
    conditions_.SortCol = column;
    // A sort change only re-reads the list and never triggers a refresh.
    ReadList(false);
}

void TServerSentakuBox::keyPressEvent(QKeyEvent* event) {
    // Esc and the function keys are the key bar's; Enter belongs to the grid.
    if (KeyBarOrGridKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TServerSentakuBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter in the grid chooses the current row instead of pressing the dialog's default
        // button.
        if (IsEnterKey(key)) {
            SelectCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- area add ------------------------------------------------------------------------------

void TServerSentakuBox::AddArea() {
    if (serverFolder_.empty()) return;
    IMessenger& m = dm_.Messenger();
    // The limit is counted over parent rows only.
    if (static_cast<int>(rows_.size()) >= kMaxAreas) {
        char text[128];
        std::snprintf(text, sizeof text, kMsgTooMany, kMaxAreas);
        m.Show(MsgType::Warning, text, MsgButtons::Ok);
        return;
    }
    std::string name = ctl_->NewServerFolderName(serverFolder_, 1);
    if (!InputQuery({"データの領域追加", "新しく作成するフォルダ名を入力して下さい。", "", 10}, name)) return;
    // The name is lower-cased after NormalizeText, so "Data1" is checked and created as "data1".
    name = LowerAscii(NormalizeText(name));
    if (name.empty()) return;
    const std::string folder = serverFolder_ + "/" + name;
    if (!IsPlainFolderName(name)) {
        m.Show(MsgType::Error, Format(kMsgCreateFailed, folder), MsgButtons::Ok);
        return;
    }
    std::error_code ec;
    // symlink_status makes a dangling link count as existing too.
    if (fs::exists(fs::symlink_status(folder, ec))) {
        m.Show(MsgType::Warning, Format(kMsgExists, folder), MsgButtons::Ok);
        return;
    }
    // create_directory also returns false when the folder appeared meanwhile; that case gets the
    // failure message.
    if (!fs::create_directory(folder, ec) || ec) {
        m.Show(MsgType::Error, Format(kMsgCreateFailed, folder), MsgButtons::Ok);
        return;
    }
    TDataListRec row;
    ctl_->InitDataListRecord(row, folder);
    row.ENTTEXT = kNewAreaName;
    row.DispName = row.ENTTEXT;
    row.NETDRIVE = 1;
    // The new row is stored at once, and the list is then read again with the cursor on the new
    // folder.
    ctl_->UpdateServerDataListRecord(row, true, true);
    ReadList(false, folder);
}

// ---- the choice ------------------------------------------------------------------------------

void TServerSentakuBox::SelectCurrent() {
    const int gridRow = CurrentRow();
    // The F12 caption check keeps Enter and a double-click in step with the state the key bar
    // shows.
    if (!RowSelectable(gridRow) || keys_->Caption(FKey::F12) == ui::TFunctionKeyBar::KeyName(FKey::F12)) return;
    const TDataGridRow& g = model_->Row(gridRow);
    // Only parent rows reach this point, so ParentIndex points to the data set itself.
    const TDataSentakuRec& row = rows_.at(static_cast<std::size_t>(g.ParentIndex));
    IMessenger& m = dm_.Messenger();
    TDataInfomation info(dm_);
    TDataInfoRec state;
    info.ReadStatus(row.PASNAME, state);
    // A free area whose status is in use is refused, since data may be being created in it.
    if (state.status == datasts::kInUse && IsFreeAreaName(row.ENTTEXT)) {
        m.Show(MsgType::Information, kMsgAreaInUse, MsgButtons::Ok);
        return;
    }
    if (!IsDirectory(row.PASNAME)) {
        TMessage2InfoRec box;
        PrepareMessage2(msgkind::kWarning, box);
        box.lines[0].text = kMsgFolderGone[0];
        box.lines[1].text = kMsgFolderGone[1];
        m.ShowMessage2(box);
        return;
    }
    // One broken child, whether marked in the list or in its information file, refuses the whole
    // data set.
    if (row.IsParent()) {
        for (const auto& child : row.Children) {
            TDataInfoRec c;
            info.ReadStatus(child.PASNAME, c);
            if (child.DATA_STATUS == 1 || c.status == datasts::kBroken) {
                ShowDataStateReport(m, kStateCaption, {"【データフォルダ】", "　" + child.PASNAME, "", "【オペレータ】", "",
                                                       "【オペレータ名】", ""},
                                    kMsgDamagedChild);
                return;
            }
        }
    }
    // The choice is set before accept so that the caller can read it after exec returns.
    chosenPath_ = row.PASNAME;
    chosenName_ = row.ENTTEXT;
    accept();
}

void TServerSentakuBox::ConnectDrive() {
    const std::vector<std::string> before = driveFolders_;
    dm_.Messenger().Show(MsgType::Information, Format(kMsgHowToMount, ProductSettings().shareDir), MsgButtons::Ok);
    // A share mounted meanwhile is offered, and chosen when it is new.
    const std::string current = Env().lastServerDrive;
    // FillDrives keeps the current drive when it is still mounted.
    FillDrives(current);
    for (std::size_t i = 0; i < driveFolders_.size(); ++i) {
        // The first mount that was not there before becomes the current drive and its list is
        // read.
        if (std::find(before.begin(), before.end(), driveFolders_[i]) == before.end()) {
            drives_->setCurrentIndex(static_cast<int>(i));
            OnDriveChanged(static_cast<int>(i));
            return;
        }
    }
    // With no new mount, the list is read again only when the drives changed, for example when one
    // vanished.
    if (driveFolders_ != before) ReadList(true);
}

void TServerSentakuBox::done(int result) {
    // The sort goes with the search conditions of the shared-server list.
    if (conditions_.ListType == 1) TKensakuJyokenStore(dm_).UpdateRecordSortField(conditions_);
    QDialog::done(result);
}

}  // namespace korvel
