/*
 * Shows the data list of one data place as a grid and lets the user pick a data set; a pick stores
 * its folder and list path in the environment and ends the dialog with 1, while every other close
 * ends it with 2. LoadList reads the saved search conditions and sort, ReloadList asks the list
 * control for the rows of the current place, keeps in disp_ the indexes of the parents that pass
 * the conditions, and FillGrid flattens those parents and their children into model rows that
 * point back into rows_ through ParentIndex and ChildIndex. A row action either changes the loaded
 * record through LoadedRecOf and redraws that one row, or reloads the whole list. The processing
 * type set by SetParams decides which function keys are offered and what a selection means, and
 * done saves the sort and the current place on every close.
 */
#include "dataselect/data_sentaku_box.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "common/messages.h"
#include "common/sjis_text.h"
#include "database/data_infomation.h"
#include "database/data_module.h"
#include "database/firebird/query.h"
#include "dataselect/box_support.h"
#include "dataselect/data_place_box.h"
#include "dataselect/data_status_text.h"
#include "dataselect/server_sentaku_box.h"
#include "dialogs/function_key_bar.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/ui_text.h"
#include "dialogs/ui_window.h"
#include "dialogs/worker.h"
#include "platform/ini_file.h"

namespace fs = std::filesystem;

namespace korvel {
namespace {

using ui::FKey;

// The name under which RegisterDataSelectionProcess makes this dialog known to the process
// registry.
const char* const kProcessName = "KvDataSenkaku";
const char* const kCaption = "データ選択";
// Used only in connection mode 1; modes 0 and 2 show kCaption.
const char* const kCaptionServer = "データ選択（サーバー）";

const char* const kMsgSyoriRange = "処理タイプに範囲外の値が設定されました。";
const char* const kMsgOtherProcesses =
    "メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。";
// The %s is filled with the window title when LoadList fails in Run.
const char* const kMsgInitFailed = "%s画面の初期化に失敗しました。\r処理を終了します。";
const char* const kMsgSharedStored = "このデータは、共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。";
const char* const kMsgNoDataCreate = "選択したパスにはデータが存在しません。\r新規にデータを作成しますか？";
const char* const kMsgBadPath = "データフォルダパスが不正です。\r処理を中止します。";
const char* const kMsgProductMismatch = "製品タイプ不整合のためデータを起動できませんでした。\r";
const char* const kMsgNoCompanyData = "このフォルダには財務データがありません。\r";
// The %s is filled with DataStatusText of the data's status.
const char* const kMsgCannotProcess = "このデータは、%sのため処理が行えません。";
// Appended only when the status is "in use", since that state can be left behind by an abnormal
// end.
const char* const kMsgAbnormalEnd = "\r前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。";
const char* const kMsgPreviousGone = "前回、選択したデータは削除されています。\r";
const char* const kMsgQuit = "を終了します。よろしいですか？";
const char* const kMsgListNotReady = "データリストが応答状態ではないので処理は行えません。";
const char* const kMsgRefreshAsk = "データリストの更新をおこないます。\rよろしいですか？";
const char* const kMsgRefreshFailed = "データリストの更新に失敗しました。";
const char* const kMsgSharedGetAsk = "共有データの取得を行います。よろしいですか？";
const char* const kMsgSharedPutAsk = "共有データの保管を行います。よろしいですか？";
const char* const kMsgAlreadyRegistered = "選択したフォルダには既にデータが登録されています。\r";
const char* const kMsgLockedByOther = "このデータは、違うオペレータによりロックされているため解除は行えません。";
const char* const kMsgCurrentData = "このデータは現在選択中のデータです。\r他の場所を選んで下さい。";
const char* const kMsgSlotTaken = "選択したパスには既にデータが存在します。\r他の場所を選んで下さい。";
// The sub-dialogs of the accounting product that this program does not have.
const char* const kMsgNotInThisProgram = "この機能は、このプログラムでは使用できません。";
const char* const kMsgSharedAreaEmpty = "選択した共有データの領域にはデータがありません。\rデータが作成されている領域を選択して下さい。";
const char* const kMsgSharedTwice = "選択した共有データは、既にデータリストに登録されています。";
const char* const kMsgNoDetails = "データの詳細情報は、このプログラムでは表示できません。";

const char* const kStateCaption = "選択データの状態";
const char* const kLockCaption = "ロックデータの状態";

// The text is built in a 512-byte buffer, so snprintf cuts a longer result short; every format
// passed here holds exactly one %s.
std::string Format1(const char* format, const std::string& arg) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, arg.c_str());
    return buf;
}

// Drops trailing slashes but keeps a lone "/": "/d/01//" becomes "/d/01", "/" stays "/". Paths are
// compared only after this, so "/d/01/" and "/d/01" count as the same folder.
std::string StripDelimiter(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The company database file inside a folder, e.g. "/d/01/" gives "/d/01/" plus the product's
// companyDbFile name; its presence is what this file takes as "data exists here".
std::string DbFileOf(const std::string& folder) {
    return StripDelimiter(folder) + "/" + ProductSettings().companyDbFile;
}

// A slot is in use when it has a name that is not the free-area name; empty local slots and free
// shared areas both count as unnamed.
bool Named(const TDataListRec& r) { return !r.ENTTEXT.empty() && !IsFreeAreaName(r.ENTTEXT); }

}  // namespace

// Each created dialog gets the caller's data module and owner window; ownership of the returned
// object is left to the registry.
void RegisterDataSelectionProcess() {
    RegisterProcess(kProcessName, [](TDM& dm, QWidget* owner) -> QObject* { return new TDataSentakuBox(dm, owner); });
}

// ---- creation ------------------------------------------------------------------------------

TDataSentakuBox::TDataSentakuBox(TDM& dm, QWidget* owner) : QDialog(owner), dm_(dm) {
    // The list control reads the rows in the mode of the connection; stand-alone mode always works
    // in place 0, the other modes resume in the place used last.
    ctl_ = std::make_unique<TDataSentakuListCtl>(dm_);
    ctl_->ListMode = static_cast<std::uint8_t>(Env().connectionMode);
    currentPlace_ = Env().connectionMode == 0 ? 0 : Env().currentDataPlace;
    previousSelection_ = Env().selectedDataFolder;
    // The timer fires once after the last typed key and is restarted by each key in eventFilter,
    // so the type-ahead search runs only when typing pauses.
    typeAheadTimer_.setSingleShot(true);
    connect(&typeAheadTimer_, &QTimer::timeout, this, [this] { OnTypeAheadTimeout(); });
    BuildWindow();
}

TDataSentakuBox::~TDataSentakuBox() = default;

void TDataSentakuBox::BuildWindow() {
    // Stand-alone mode (0) shows the shared-data buttons and the Shared column and hides the place
    // bar and the Lock column; the server modes do the reverse.
    const bool standAlone = Env().connectionMode == 0;
    auto* layout = MakeBoxLayout(this, Env().connectionMode == 1 ? kCaptionServer : kCaption);

    // Data places (client/server and SBC modes).
    placeBar_ = new QWidget(this);
    auto* placeLayout = new QHBoxLayout(placeBar_);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    placeLayout->addWidget(new QLabel(ui::Text("データの場所："), placeBar_));
    places_ = new QComboBox(placeBar_);
    places_->setObjectName("places");
    places_->setMinimumWidth(ui::Scaled(240));
    placeLayout->addWidget(places_);
    placeSetup_ = new QPushButton(ui::Text("設定"), placeBar_);
    placeLayout->addWidget(placeSetup_);
    placeLayout->addStretch();
    // activated is emitted only for the user's choice, not for setCurrentIndex, so FillPlaces can
    // set the combo without reloading the list.
    connect(places_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnPlaceChanged(i); });
    connect(placeSetup_, &QPushButton::clicked, this, [this] { OnPlaceSetup(); });
    layout->addWidget(placeBar_);
    placeBar_->setVisible(!standAlone);

    // Buttons above the grid.
    auto* top = new QHBoxLayout();
    searchButton_ = new QPushButton(ui::Text("検索"), this);
    searchCancelButton_ = new QPushButton(ui::Text("検索解除"), this);
    infoButton_ = new QPushButton(ui::Text("情報"), this);
    refreshButton_ = new QPushButton(ui::Text("更新"), this);
    sharedGetButton_ = new QPushButton(ui::Text("共有取得"), this);
    sharedPutButton_ = new QPushButton(ui::Text("共有保管"), this);
    autoShared_ = new QCheckBox(ui::Text("共有データの取得と保管を自動化する"), this);
    // The buttons take no focus, so the keyboard stays in the grid, where the event filter handles
    // Enter and type-ahead.
    for (QPushButton* b : {searchButton_, searchCancelButton_, infoButton_, refreshButton_, sharedGetButton_,
                           sharedPutButton_}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(ui::Scaled(84));
    }
    autoShared_->setFocusPolicy(Qt::NoFocus);
    top->addWidget(searchButton_);
    top->addWidget(searchCancelButton_);
    top->addSpacing(ui::Scaled(12));
    top->addWidget(infoButton_);
    top->addWidget(refreshButton_);
    top->addSpacing(ui::Scaled(12));
    top->addWidget(sharedGetButton_);
    top->addWidget(sharedPutButton_);
    top->addWidget(autoShared_);
    top->addStretch();
    layout->addLayout(top);
    sharedGetButton_->setVisible(standAlone);
    sharedPutButton_->setVisible(standAlone);
    autoShared_->setVisible(standAlone);
    connect(infoButton_, &QPushButton::clicked, this, [this] { OnInfo(); });
    connect(refreshButton_, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(sharedGetButton_, &QPushButton::clicked, this, [this] { OnSharedGet(); });
    connect(sharedPutButton_, &QPushButton::clicked, this, [this] { OnSharedPut(); });
    connect(autoShared_, &QCheckBox::toggled, this, [this](bool on) {
        Env().autoSharedData = on;
        UpdateRowControls();
    });
    // The search dialog is not part of this program.
    connect(searchButton_, &QPushButton::clicked, this,
            [this] { dm_.Messenger().Show(MsgType::Information, kMsgNotInThisProgram, MsgButtons::Ok); });
    // Keeps only the operator, list type and sort of the active record; every condition, including
    // those fixed by the JyokenSet parameter, goes back to its default until LoadList runs again.
    connect(searchCancelButton_, &QPushButton::clicked, this, [this] {
        TDataKensakuRec cleared;
        cleared.OpCode = active_.OpCode;
        cleared.ListType = active_.ListType;
        cleared.SortCol = active_.SortCol;
        cleared.SortType = active_.SortType;
        active_ = cleared;
        ReloadList();
    });

    // The grid.
    model_ = new TDataListModel(this);
    model_->SetColors(TDataListModel::ColorsFor(Env().connectionMode));
    model_->SetCommonDataFolder(Env().commonDataFolder);
    grid_ = MakeRowGrid(this, "grid", model_, model_->GetColors().cursor, false, Qt::ElideRight);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateRowControls(); });
    // Widths of the seven text columns in unscaled pixels; the third one is 32 narrower in the
    // server modes.
    const int widths[] = {40, 70, standAlone ? 280 : 248, 80, 180, 200, 90};
    for (int c = 0; c < 7; ++c) grid_->setColumnWidth(c, ui::Scaled(widths[c]));
    grid_->setColumnWidth(TDataListModel::kLock, ui::Scaled(32));
    grid_->setColumnWidth(TDataListModel::kShared, ui::Scaled(32));
    grid_->setColumnHidden(TDataListModel::kLock, standAlone);
    grid_->setColumnHidden(TDataListModel::kShared, !standAlone);
    // The columns from kDataLock on carry data for the code only and are never shown.
    for (int c = TDataListModel::kDataLock; c < TDataListModel::kColumnCount; ++c) grid_->setColumnHidden(c, true);
    // The filter sees the grid's key presses before the grid does, so Enter selects and printable
    // keys feed the type-ahead.
    grid_->installEventFilter(this);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { OnHeaderClicked(c); });
    connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { OnCellClicked(i); });
    connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) SelectCurrent();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateRowControls(); });
    layout->addWidget(grid_, 1);

    // The type-ahead text, over the grid's top edge.
    typeAhead_ = new QLabel(this);
    typeAhead_->setObjectName("typeAhead");
    typeAhead_->setFrameShape(QFrame::Box);
    typeAhead_->setAutoFillBackground(true);
    typeAhead_->setStyleSheet("QLabel { background: #ffffe1; padding: 1px 4px; }");
    typeAhead_->hide();

    // Function keys.
    keys_ = new ui::TFunctionKeyBar(this);
    connect(keys_, &ui::TFunctionKeyBar::keyActivated, this, [this](FKey k) { OnKey(k); });
    layout->addWidget(keys_);

    // The window starts as wide as the visible columns plus 40 scaled pixels, but never narrower
    // than the key bar needs; FitColumns may widen it later.
    int width = 0;
    for (int c = 0; c < TDataListModel::kColumnCount; ++c)
        if (!grid_->isColumnHidden(c)) width += grid_->columnWidth(c);
    resize(std::max(width + ui::Scaled(40), keys_->sizeHint().width() + ui::Scaled(16)), ui::Scaled(560));
    ApplyKeyCaptions();
}

// ---- parameters ------------------------------------------------------------------------------

void TDataSentakuBox::SetParams(const std::vector<std::string>& lines) {
    std::string v;
    int n = 0;
    syoriType_ = 0;
    if (ProcessParamValue(lines, "SyoriType", v) && ProcessParamInt(v, n)) {
        if (n < 0 || n > 5) throw std::runtime_error(kMsgSyoriRange);
        syoriType_ = n;
    }
    formStyle_ = 0;
    if (ProcessParamValue(lines, "FormStyle", v) && ProcessParamInt(v, n)) formStyle_ = n;
    // Any FormStyle other than 0, 1 and 2 keeps the window on top.
    if (formStyle_ != 0 && formStyle_ != 1 && formStyle_ != 2) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // ManualFree is set only by a value that trims to exactly "1".
    manualFree_ = ProcessParamValue(lines, "ManualFree", v) && TrimAscii(v) == "1";
    if (ProcessParamValue(lines, "OnlySA_Syori", v)) onlySaSyori_ = v;
    if (ProcessParamValue(lines, "OnlySA_BackupPath", v)) onlySaBackupPath_ = v;

    // The presence of JyokenSet alone turns fixed conditions on; of the version keys the last one
    // read wins (DataVerMore over DataVerMajor over DataVer), and DataVerKind records which it was
    // as 2, 1 or 0.
    hasFixed_ = ProcessParamValue(lines, "JyokenSet", v);
    if (hasFixed_) {
        fixed_ = TDataKensakuRec{};
        fixed_.JyokenUse = 1;
        if (ProcessParamValue(lines, "DataType", v) && ProcessParamInt(v, n)) fixed_.DataType = n;
        if (ProcessParamValue(lines, "CodeType", v) && ProcessParamInt(v, n)) fixed_.CodeType = n;
        if (ProcessParamValue(lines, "DataVer", v)) {
            fixed_.DataVer = TrimAscii(v);
            fixed_.DataVerKind = 0;
        }
        if (ProcessParamValue(lines, "DataVerMajor", v)) {
            fixed_.DataVer = TrimAscii(v);
            fixed_.DataVerKind = 1;
        }
        if (ProcessParamValue(lines, "DataVerMore", v)) {
            fixed_.DataVer = TrimAscii(v);
            fixed_.DataVerKind = 2;
        }
    }
    // The offered keys depend on syoriType_, which was just set.
    ApplyKeyCaptions();
}

// Esc and F12 are offered to every type; types 0 and 1 get every key, type 2 all but F3, type 4
// only F4 and F5, types 3 and 5 nothing more. A key not offered shows only its name, and so does
// F12 while the list is disabled or the cursor row cannot be selected. F9 to F11 are left blank.
void TDataSentakuBox::ApplyKeyCaptions() {
    static const FKey kKeys[] = {FKey::Esc, FKey::F1, FKey::F2, FKey::F3, FKey::F4, FKey::F5, FKey::F6, FKey::F7,
                                 FKey::F8, FKey::F12};
    const bool server = Env().connectionMode != 0;
    auto base = [&](FKey k) -> std::string {
        switch (k) {
            case FKey::Esc: return "ESC:ｷｬﾝｾﾙ";
            case FKey::F1: return "F1:ヘルプ";
            case FKey::F2: return "F2:コピー";
            case FKey::F3: return "F3:新規作成";
            case FKey::F4: return server ? "F4:領域追加" : "F4:割当解除";
            case FKey::F5: return "F5:ﾃﾞｰﾀ削除";
            case FKey::F6: return "F6:保存";
            case FKey::F7: return "F7:復元";
            case FKey::F8: return "F8:印刷";
            case FKey::F12: return "F12:選択";
            default: return {};
        }
    };
    auto offered = [&](FKey k) {
        if (k == FKey::Esc || k == FKey::F12) return true;
        switch (syoriType_) {
            case 0:
            case 1: return true;
            case 2: return k != FKey::F3;
            case 4: return k == FKey::F4 || k == FKey::F5;
            default: return false;
        }
    };
    for (FKey k : kKeys) {
        QString caption = offered(k) ? ui::Text(base(k)) : ui::TFunctionKeyBar::KeyName(k);
        if (k == FKey::F12 && !(listEnabled_ && RowSelectable(CurrentRow()))) caption = ui::TFunctionKeyBar::KeyName(k);
        keys_->SetCaption(k, caption);
    }
    for (FKey k : {FKey::F9, FKey::F10, FKey::F11}) keys_->SetCaption(k, QString());
}

// ---- running ---------------------------------------------------------------------------------

int TDataSentakuBox::Run(int mode) {
    if (mode == 1) {
        // A positive answer to AskMenu(10) stops the modal run before anything is loaded.
        if (AskMenu(10, "") > 0) {
            dm_.Messenger().Show(MsgType::Warning, kMsgOtherProcesses, MsgButtons::Ok);
            return -1;
        }
        AskMenu(11, "KalorinMenu");
        AskMenu(4, "");
    }
    try {
        // Any exception while loading is reported with the window title and ends the run.
        LoadList();
    } catch (const std::exception&) {
        dm_.Messenger().Show(MsgType::Error, Format1(kMsgInitFailed, ui::ToStd(windowTitle())), MsgButtons::Ok);
        return -1;
    }
    if (mode != 1) {
        // The modeless dialog deletes itself on close, so the caller must not keep its pointer.
        setAttribute(Qt::WA_DeleteOnClose);
        ownsItself_ = true;
        show();
        return 1;
    }
    TProcessCursorPause normalCursor;
    return exec();
}

// In the server modes the places are read first, so that currentPlace_ is valid before ReloadList
// reads the list of that place.
void TDataSentakuBox::LoadList() {
    if (Env().connectionMode != 0) FillPlaces();
    TKensakuJyokenStore store(dm_);
    saved_ = TDataKensakuRec{};
    saved_.OpCode = Env().loginCode;
    saved_.ListType = 0;
    store.SelectRecord(saved_);
    active_ = saved_;
    // Conditions switched off are cleared, so values stored with them cannot filter the list.
    if (active_.JyokenUse == 0) {
        active_.DataType = active_.CodeType = active_.Tanto = 0;
        active_.DataCode.clear();
        active_.DataName.clear();
        active_.DataVer.clear();
    }
    // Fixed conditions replace the saved ones but keep the saved operator, list type and sort.
    if (hasFixed_) {
        TDataKensakuRec f = fixed_;
        f.OpCode = active_.OpCode;
        f.ListType = active_.ListType;
        f.SortCol = active_.SortCol;
        f.SortType = active_.SortType;
        active_ = f;
    }
    // Only the search dialog could set conditions in this program.
    searchButton_->setEnabled(syoriType_ != 3);
    searchCancelButton_->setEnabled(syoriType_ != 3 && active_.JyokenUse == 1);
    autoShared_->setChecked(Env().autoSharedData);
    ReloadList();
    FitColumns();
    loaded_ = true;
}

// Each of the seven text columns ends between its least width and twice that: with a least of 70,
// content of 60 gives 66 and so 70, content of 200 gives 206 and so 140. The window then grows to
// the columns plus scroll bar, frames and 20 scaled pixels, but never shrinks.
void TDataSentakuBox::FitColumns() {
    // The widths are the least each column gets; a font wider than the one
    // they were measured with widens them to their texts (within reason).
    const bool standAlone = Env().connectionMode == 0;
    const int widths[] = {40, 70, standAlone ? 280 : 248, 80, 180, 200, 90};
    int total = 0;
    for (int c = 0; c < 7; ++c) {
        const int least = ui::Scaled(widths[c]);
        grid_->resizeColumnToContents(c);
        const int wanted = grid_->columnWidth(c) + ui::Scaled(6);
        grid_->setColumnWidth(c, std::max(least, std::min(wanted, least * 2)));
    }
    for (int c = 0; c < TDataListModel::kColumnCount; ++c)
        if (!grid_->isColumnHidden(c)) total += grid_->columnWidth(c);
    const int frame = grid_->verticalScrollBar()->sizeHint().width() + 2 * grid_->frameWidth() + ui::Scaled(20);
    resize(std::max(width(), total + frame), height());
}

void TDataSentakuBox::FillPlaces() {
    places_->clear();
    placeRecs_.clear();
    // The place box is used here only for its lookups and is never shown; placeRecs_ keeps the REC
    // of each combo entry at the same index.
    TDataPlaceBox places(dm_, this);
    places.LoadPlaces(true);
    // PlaceRecOfIndex returns -1 past the last named place, which ends the loop.
    for (int i = 0; places.PlaceRecOfIndex(i) >= 0; ++i) {
        placeRecs_.push_back(places.PlaceRecOfIndex(i));
        places_->addItem(ui::Text(places.Places()[static_cast<std::size_t>(i)].NAME));
    }
    // A place that was removed (or a list that could not be read) falls
    // back to the standard place.
    if (places.IndexOfPlaceRec(currentPlace_) < 0) currentPlace_ = 0;
    const int index = places.IndexOfPlaceRec(currentPlace_);
    if (index >= 0) places_->setCurrentIndex(index);
}

// The place box saves each change at once, so after it closes the places and the list are read
// again, which also moves the cursor back to the first row.
void TDataSentakuBox::OnPlaceSetup() {
    TDataPlaceBox box(dm_, this);
    // A hook, when set, gets the box before it opens.
    if (PlaceBoxHook) PlaceBoxHook(box);
    box.Open(currentPlace_);
    FillPlaces();
    ReloadList();
}

void TDataSentakuBox::ReloadList() {
    // A stored sort column outside 0 to 6 falls back to column 0.
    const int sortColumn = active_.SortCol >= 0 && active_.SortCol <= 6 ? active_.SortCol : 0;
    ctl_->SetDataPlace(currentPlace_);
    ctl_->Execute(0, static_cast<std::uint8_t>(SortKindOfGridColumn(sortColumn)), active_.SortType != 0, "");
    rows_ = ctl_->Rows();
    children_ = ctl_->ChildRows();
    disp_.clear();
    // disp_ holds the rows_ indexes of the parents that pass the conditions; their children are
    // not tested and follow their parent.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (PassesConditions(active_, rows_[i])) disp_.push_back(static_cast<std::int32_t>(i));
    model_->SetSort(sortColumn, active_.SortType != 0);
    FillGrid(0);
}

// SharedHeld is 1 only for a shared record (NETDRIVE 1) that is held here (KYOYULOCK 1).
TDataGridRow TDataSentakuBox::GridRowOf(const TDataListRec& rec, int parentIndex, int childIndex) const {
    TDataGridRow g;
    g.Rec = rec;
    g.ParentIndex = parentIndex;
    g.ChildIndex = childIndex;
    g.SharedHeld = rec.NETDRIVE == 1 && rec.KYOYULOCK == 1 ? 1 : 0;
    // Only data marked for an update is asked about its version.
    g.NeedsUpdate = rec.UPDATE_LOCK == 1 && VersionNeedsUpdate(rec.VER_MAJOR, rec.VER_MINOR1, rec.VER_MINOR2) ? 1 : 0;
    return g;
}

void TDataSentakuBox::FillGrid(int keepRow) {
    std::vector<TDataGridRow> grid;
    for (std::int32_t index : disp_) {
        // The parent is copied, so NumberChildNames changes only the displayed names and rows_
        // keeps the stored ones.
        TDataSentakuRec parent = rows_[static_cast<std::size_t>(index)];
        grid.push_back(GridRowOf(parent, index, -1));
        TDataSentakuListCtl::NumberChildNames(parent);
        for (int c = 0; c < parent.ChildCount(); ++c)
            grid.push_back(GridRowOf(parent.Children[static_cast<std::size_t>(c)], index, c));
    }
    model_->SetRows(std::move(grid));
    if (model_->rowCount() > 0) {
        // keepRow is clamped into the grid, e.g. 12 with 5 rows gives row 4.
        const int row = std::clamp(keepRow, 0, model_->rowCount() - 1);
        grid_->setCurrentIndex(model_->index(row, 0));
    }
    UpdateRowControls();
}

// Maps a grid row back to its record in rows_, so a change made through it survives FillGrid but
// not ReloadList, which replaces rows_. at() throws when an index no longer fits.
TDataListRec& TDataSentakuBox::LoadedRecOf(int gridRow) {
    const TDataGridRow& g = model_->Row(gridRow);
    TDataSentakuRec& parent = rows_.at(static_cast<std::size_t>(g.ParentIndex));
    return g.IsChildRow() ? parent.Children.at(static_cast<std::size_t>(g.ChildIndex)) : parent;
}

void TDataSentakuBox::RedrawRow(int gridRow) {
    const TDataGridRow& g = model_->Row(gridRow);
    // Works on a copy of the loaded record and numbers a child's name on a copy of its parent, as
    // FillGrid does, so the redrawn row shows the same name as before.
    TDataListRec rec = LoadedRecOf(gridRow);
    if (g.IsChildRow()) {
        TDataSentakuRec parent = rows_.at(static_cast<std::size_t>(g.ParentIndex));
        TDataSentakuListCtl::NumberChildNames(parent);
        rec.DispName = parent.Children.at(static_cast<std::size_t>(g.ChildIndex)).DispName;
    }
    model_->UpdateRow(gridRow, GridRowOf(rec, g.ParentIndex, g.ChildIndex));
    UpdateRowControls();
}

int TDataSentakuBox::CurrentRow() const {
    const QModelIndex i = grid_->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Damaged data is never selectable; in stand-alone mode a shared record that is not held here is
// selectable only while the shared data is handled automatically.
bool TDataSentakuBox::RowSelectable(int gridRow) const {
    if (gridRow < 0 || gridRow >= model_->rowCount()) return false;
    const TDataListRec& r = model_->Row(gridRow).Rec;
    if (r.IsDamaged()) return false;
    if (Env().connectionMode == 0 && r.NETDRIVE == 1 && r.KYOYULOCK == 0 && !Env().autoSharedData) return false;
    return true;
}

void TDataSentakuBox::UpdateRowControls() {
    // Signals connected in BuildWindow can arrive before the key bar exists.
    if (!keys_) return;
    ApplyKeyCaptions();
    const int row = CurrentRow();
    bool get = false, put = false;
    // Lists that hide the empty slots fetch into the first one of them.
    const bool hiddenSlot = !Env().autoSharedData && HiddenEmptySlot() >= 0;
    if (row < 0) get = hiddenSlot;
    if (row >= 0 && !Env().autoSharedData) {
        const TDataListRec& r = model_->Row(row).Rec;
        // For a local row, get is offered on an empty parent slot, or on any row when a hidden
        // slot can take the data; for a named shared row, get is offered when it is not held here
        // and put when it is.
        if (r.NETDRIVE != 1) {
            get = (r.ENTTEXT.empty() && r.DATA_STATUS == 0 && !model_->Row(row).IsChildRow()) || hiddenSlot;
        } else if (Named(r) && r.DATA_STATUS == 0) {
            get = r.KYOYULOCK == 0;
            put = r.KYOYULOCK == 1;
        }
    }
    sharedGetButton_->setEnabled(get && listEnabled_);
    sharedPutButton_->setEnabled(put && listEnabled_);
}

void TDataSentakuBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    grid_->setFocus();
    int target = -1;
    // The previous selection is stripped before the comparison, the row's LocalPath is not.
    const std::string previous = StripDelimiter(previousSelection_);
    for (int r = 0; r < model_->rowCount() && !previous.empty(); ++r) {
        if (model_->Row(r).Rec.LocalPath == previous) {
            target = r;
            break;
        }
    }
    if (target >= 0) {
        grid_->setCurrentIndex(model_->index(target, 0));
        // Up to six rows above the chosen one stay in sight.
        grid_->scrollTo(model_->index(std::max(0, target - 6), 0), QAbstractItemView::PositionAtTop);
    }
    UpdateRowControls();
    // The type-ahead box sits on the grid's top edge.
    typeAhead_->move(grid_->x() + grid_->width() / 10 + 4, std::max(0, grid_->y() - 12));
}

// ---- keys ------------------------------------------------------------------------------------

void TDataSentakuBox::keyPressEvent(QKeyEvent* event) {
    // Esc and the function keys are the key bar's (on release); Enter
    // belongs to the grid.
    if (KeyBarOrGridKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Enter on the grid selects; keys with Ctrl or Alt pass through untouched.
bool TDataSentakuBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsEnterKey(key)) {
            SelectCurrent();
            return true;
        }
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        const QString text = key->text();
        if (text.size() == 1) {
            const QChar c = text.at(0);
            // Digits, letters, the keypad's signs and the punctuation keys.
            if (c.unicode() > 0x20 && c.unicode() < 0x7F) {
                if (typeAheadText_.size() < 8) {
                    typeAheadText_ += c;
                    ++typeAheadKeys_;
                    typeAhead_->setText(typeAheadText_);
                    typeAhead_->adjustSize();
                    typeAhead_->move(grid_->x() + grid_->width() / 10 + 4, std::max(0, grid_->y() - 12));
                    typeAhead_->show();
                    typeAhead_->raise();
                    // The wait grows with the keys typed: 500 ms after the first, 1000 ms after
                    // the second and every later one.
                    typeAheadTimer_.start(std::min(1000, 500 * typeAheadKeys_));
                }
                return true;
            }
        }
    }
    // Coming back to the grid refreshes the buttons and captions for its cursor row.
    if (watched == grid_ && event->type() == QEvent::FocusIn) UpdateRowControls();
    return QDialog::eventFilter(watched, event);
}

// Searches from the row after the cursor, wrapping round and testing the cursor row last: with 10
// rows and the cursor on 7 the order is 8, 9, 0 to 7. The first visible row whose DATACODE starts
// with the typed text, ignoring case, gets the cursor; with no match the cursor stays.
void TDataSentakuBox::OnTypeAheadTimeout() {
    const QString wanted = typeAheadText_;
    typeAheadText_.clear();
    typeAheadKeys_ = 0;
    typeAhead_->hide();
    const int count = model_->rowCount();
    if (wanted.isEmpty() || count == 0) return;
    const int start = std::max(0, CurrentRow());
    for (int step = 1; step <= count; ++step) {
        const int r = (start + step) % count;
        if (grid_->isRowHidden(r)) continue;
        if (ui::Text(model_->Row(r).Rec.DATACODE).startsWith(wanted, Qt::CaseInsensitive)) {
            grid_->setCurrentIndex(model_->index(r, 0));
            grid_->scrollTo(model_->index(r, 0));
            UpdateRowControls();
            return;
        }
    }
}

// Only Esc and F12 act here; every other key, offered or not, only shows that the function is not
// in this program.
void TDataSentakuBox::OnKey(FKey key) {
    switch (key) {
        case FKey::Esc: Cancel(); return;
        case FKey::F12: SelectCurrent(); return;
        default:
            // The data management keys of the other processing types belong
            // to the accounting product.
            dm_.Messenger().Show(MsgType::Information, kMsgNotInThisProgram, MsgButtons::Ok);
            return;
    }
}

// Clicking the sorted column flips the order; clicking another column sorts it ascending. Columns
// past 6 and a disabled list are ignored.
void TDataSentakuBox::OnHeaderClicked(int column) {
    if (column < 0 || column > 6 || !listEnabled_) return;
    const int current = model_->SortColumn() < 0 ? 0 : model_->SortColumn();
    active_.SortType = column == current ? (active_.SortType == 0 ? 1 : 0) : 0;
    active_.SortCol = column;
    ReloadList();
}

void TDataSentakuBox::OnPlaceChanged(int comboIndex) {
    if (comboIndex < 0 || comboIndex >= static_cast<int>(placeRecs_.size())) return;
    // The list is disabled while it is read again, so F12, the header, info and refresh refuse
    // meanwhile.
    listEnabled_ = false;
    ApplyKeyCaptions();
    // The combo index maps to the place REC through placeRecs_, filled in the same order.
    currentPlace_ = placeRecs_[static_cast<std::size_t>(comboIndex)];
    ReloadList();
    listEnabled_ = true;
    UpdateRowControls();
}

// ---- the selection ---------------------------------------------------------------------------

int TDataSentakuBox::CheckDataFolder(const std::string& rawPath, bool quiet) {
    const std::string path = StripDelimiter(rawPath);
    IMessenger& m = dm_.Messenger();
    if (NormalizeText(path).empty()) {
        if (syoriType_ == 3) return -2;
        throw std::runtime_error(kMsgBadPath);
    }
    const int mode = Env().connectionMode;
    if (mode < 0 || mode > 2) {
        if (!quiet) m.Show(MsgType::Error, kMsgProductMismatch, MsgButtons::Ok);
        return -1;
    }
    // Stand-alone mode looks for the file locally (location 0), the server modes on the server
    // (location 1).
    const int location = mode == 0 ? 0 : 1;
    if (!dm_.FileExistsAt(location, DbFileOf(path))) {
        if (!quiet) m.Show(MsgType::Warning, kMsgNoCompanyData, MsgButtons::Ok);
        return 0;
    }
    TDataInfomation info(dm_);
    TDataInfoRec rec;
    info.ReadIniFile(Env().serverHost, path, rec);
    const int s = rec.status;
    // A data set that cannot be opened is no empty folder: the
    // verification tells damaged from merely unusable.
    if (s == datasts::kCannotOpen) {
        if (quiet) return -1;
        // A verification result of 0 counts as damaged.
        return dm_.CheckDataHook(Env().serverHost, path, false, false) == 0 ? -3 : -1;
    }
    // Held by this very login (here, or locked by it in the data list).
    const bool own = (s == datasts::kInUse && TDataInfomation::HeldHere(rec)) ||
                     (s == datasts::kLocked && rec.opCode == Env().loginCode);
    const bool allowed = own || s == datasts::kFree || (mode != 0 && s == datasts::kInUse);
    if (!allowed) {
        if (!quiet) {
            std::string text = Format1(kMsgCannotProcess, DataStatusText(s));
            if (s == datasts::kInUse) text += kMsgAbnormalEnd;
            ShowDataStateReport(dm_.Messenger(), kStateCaption, DataStateLines(path, rec.opCode, rec.opName), text);
        }
        // -3 when the status says broken or the environment marks the data as corrupt, else -1.
        return s == datasts::kBroken || Env().dataCorrupt ? -3 : -1;
    }
    return 1;
}

void TDataSentakuBox::SelectCurrent() {
    const int row = CurrentRow();
    if (!listEnabled_ || row < 0 || !RowSelectable(row)) return;
    const TDataGridRow g = model_->Row(row);
    const TDataListRec rec = g.Rec;
    const std::string localPath = StripDelimiter(rec.LocalPath);
    IMessenger& m = dm_.Messenger();

    // Types 2 and 4 choose a target slot: the current data and named slots are refused, and an
    // empty slot ends with 1 without touching the selected folder.
    if (syoriType_ == 2 || syoriType_ == 4) {
        if (!localPath.empty() && localPath == StripDelimiter(Env().selectedDataFolder)) {
            m.Show(MsgType::Information, kMsgCurrentData, MsgButtons::Ok);
            return;
        }
        if (Named(rec)) {
            m.Show(MsgType::Information, kMsgSlotTaken, MsgButtons::Ok);
            return;
        }
        done(1);
        return;
    }
    // For types 0 and 1 data marked for an update only gets the numbered message and is not
    // opened.
    if ((syoriType_ == 0 || syoriType_ == 1) && g.NeedsUpdate == 1) {
        TMessage2InfoRec box;
        box.number = 4113;
        m.ShowMessage2(box);
        return;
    }
    if (Env().connectionMode == 0 && rec.NETDRIVE == 1 && rec.KYOYULOCK == 0 && !Env().autoSharedData) {
        m.Show(MsgType::Information, kMsgSharedStored, MsgButtons::Ok);
        return;
    }
    int outcome = 0;
    try {
        outcome = CheckDataFolder(localPath, false);
    } catch (const std::exception&) {
        outcome = dm_.CheckDataHook(Env().serverHost, localPath, false, false) == 0 ? -3 : -1;
    }
    switch (outcome) {
        case 1:
            Env().selectedDataFolder = localPath;
            Env().selectedListPath = rec.PASNAME;
            done(1);
            return;
        // No database file yet: the folder is made and, after the user agrees, NewData runs the
        // creation wizard before the folder is selected.
        case 0: {
            MakeFolder(localPath);
            if (m.Show(MsgType::Confirmation, kMsgNoDataCreate, MsgButtons::YesNo) != MsgResult::Yes) return;
            NewData(row, localPath);
            Env().selectedDataFolder = localPath;
            Env().selectedListPath = rec.PASNAME;
            done(1);
            return;
        }
        case -3: {
            // Damaged data is marked in the loaded record, which makes RowSelectable refuse the
            // row.
            LoadedRecOf(row).DATA_STATUS = 1;
            RedrawRow(row);
            return;
        }
        default: return;
    }
}

// Runs the creation wizard for an empty folder. A folder that already holds a database file must
// be free, otherwise nothing happens. While the wizard runs the folder is marked with status 9,
// the creating operator and, in the server modes, a data-list lock.
void TDataSentakuBox::NewData(int gridRow, const std::string& localPath) {
    TDataListRec& rec = LoadedRecOf(gridRow);
    TDataInfomation info(dm_);
    TDataInfoRec state;
    // The database file is looked for in the local file system, whatever the mode.
    const bool hasDb = fs::exists(DbFileOf(localPath));
    if (hasDb) {
        info.ReadIniFile(Env().serverHost, localPath, state);
        if (state.status != datasts::kFree) return;
    }
    const int mode = Env().connectionMode;
    if (mode == 0)
        MakeFolder(localPath);
    else
        dm_.MakeDirectoryAt(1, localPath);
    TDataInfoRec creating = state;
    creating.status = 9;
    creating.opCode = Env().loginCode;
    creating.opName = Env().operatorName;
    info.WriteIniFile(localPath, "DATASTS", creating);
    if (mode != 0) {
        if (NormalizeText(rec.PASNAME).empty()) throw std::runtime_error(kMsgBadPath);
        int holder = 0;
        if (info.TakeDataListLock(localPath, holder) == DataLockOutcome::Taken) rec.DATALOCK = holder;
    }
    // The wizard gets its parameters as \r-separated Name=Value pairs: the folder, the data-list
    // REC and this window's id.
    char params[1024];
    const int listRec = rec.REC;
    std::snprintf(params, sizeof params, "DataPath=%s\rDataListRec=%d\rPHandle=%lld", localPath.c_str(), listRec,
                  static_cast<long long>(winId()));
    const int outcome = StartProcess("KvKihonWiz", 1, params);
    // Outcome 1 frees the new data; outcome 2 removes the folder unless it is a shared slot;
    // anything else frees the status again.
    if (outcome == 1) {
        info.WriteStatus(localPath, datasts::kFree);
    } else if (outcome == 2 && rec.NETDRIVE != 1) {
        if (mode == 0)
            fs::remove_all(localPath);
        else
            dm_.RemoveDirectoryAt(1, localPath, false);
    } else {
        // Nothing was created: the folder is not left marked as being created.
        info.WriteStatus(localPath, datasts::kFree);
    }
    // The data-list lock taken above is given back before the row is read again.
    if (mode != 0 && rec.DATALOCK != 0) {
        info.ReleaseDataListLock(localPath);
        rec.DATALOCK = 0;
    }
    const TDataGridRow g = model_->Row(gridRow);
    // The row is refreshed from what the wizard left, or emptied again when no database file was
    // made.
    RefreshLoadedRow(g.ParentIndex, g.ChildIndex);
}

void TDataSentakuBox::Cancel() {
    // Type 1 asks before closing, with the program's name in the question.
    if (syoriType_ == 1) {
        const std::string ask = Env().appName + kMsgQuit;
        if (dm_.Messenger().Show(MsgType::Confirmation, ask, MsgButtons::YesNo) != MsgResult::Yes) return;
    }
    done(2);
}

// closing_ makes a nested call return at once. Any result other than 1 becomes 2. On cancel, type
// 3 checks the previous selection quietly: a folder without data gets a message, otherwise it
// stays selected with its list path cleared.
void TDataSentakuBox::done(int result) {
    if (closing_) return;
    if (result != 1) result = 2;
    if (result == 2 && syoriType_ == 3) {
        const std::string previous = StripDelimiter(Env().selectedDataFolder);
        if (!previous.empty()) {
            int state = 0;
            try {
                state = CheckDataFolder(previous, true);
            } catch (const std::exception&) {
                state = -1;
            }
            if (state == 0) {
                dm_.Messenger().Show(MsgType::Information, kMsgPreviousGone, MsgButtons::Ok);
            } else {
                Env().selectedDataFolder = previous;
                Env().selectedListPath.clear();
            }
        }
    }
    closing_ = true;
    // The sort is saved only after LoadList has completed, since before that saved_ holds no
    // stored record.
    if (loaded_) {
        active_.SortCol = model_->SortColumn() < 0 ? 0 : model_->SortColumn();
        active_.SortType = model_->SortDescending() ? 1 : 0;
        saved_.SortCol = active_.SortCol;
        saved_.SortType = active_.SortType;
        TKensakuJyokenStore(dm_).UpdateRecordSortField(saved_);
    }
    // Stand-alone mode always stores place 0.
    Env().currentDataPlace = Env().connectionMode == 0 ? 0 : currentPlace_;
    // Types 2 and 5 close without fnPutSysDef.
    if (syoriType_ != 2 && syoriType_ != 5) dm_.fnPutSysDef();
    QDialog::done(result);
    closing_ = false;
}

// ---- buttons ---------------------------------------------------------------------------------

void TDataSentakuBox::OnCellClicked(const QModelIndex& index) {
    UpdateRowControls();
    // Only the Lock column in the server modes acts on a click; every click still refreshes the
    // buttons.
    if (!index.isValid() || index.column() != TDataListModel::kLock || Env().connectionMode == 0) return;
    LockColumnClicked(index.row());
}

// Toggles this login's data-list lock on a row and redraws it; returns 1 on success, -1 after a
// message. Only free or locked data is handled, and a record without PASNAME is refused.
int TDataSentakuBox::LockColumnClicked(int gridRow) {
    TDataListRec& rec = LoadedRecOf(gridRow);
    const std::string folder = StripDelimiter(rec.LocalPath);
    TDataInfomation info(dm_);
    TDataInfoRec state;
    info.ReadIniFile(Env().serverHost, folder, state);
    if (state.status != datasts::kFree && state.status != datasts::kLocked) {
        ShowDataStateReport(dm_.Messenger(), kStateCaption, DataStateLines(folder, state.opCode, state.opName),
                        Format1(kMsgCannotProcess, DataStatusText(state.status)));
        return -1;
    }
    if (NormalizeText(rec.PASNAME).empty()) {
        dm_.Messenger().Show(MsgType::Error, kMsgBadPath, MsgButtons::Ok);
        return -1;
    }
    int holder = 0;
    // A row that is locked, by status or by its DATALOCK, is unlocked; an unlocked one gets the
    // lock.
    if (rec.DATALOCK != 0 || state.status == datasts::kLocked) {
        // Only one's own lock is given back, in one statement.
        if (!info.ReleaseDataListLock(folder)) {
            ShowDataStateReport(dm_.Messenger(), kLockCaption, DataStateLines(folder, state.opCode, state.opName), kMsgLockedByOther);
            return -1;
        }
        rec.DATALOCK = 0;
    } else {
        if (info.TakeDataListLock(folder, holder) != DataLockOutcome::Taken) {
            TDataInfoRec now;
            info.ReadIniFile(Env().serverHost, folder, now);
            // The lock could not be taken, so the status is read again to name its current holder.
            ShowDataStateReport(dm_.Messenger(), kLockCaption, DataStateLines(folder, now.opCode, now.opName), kMsgLockedByOther);
            return -1;
        }
        rec.DATALOCK = holder;
    }
    RedrawRow(gridRow);
    return 1;
}

// Named data with a nonzero KISHU and no damage mark is verified first; a result of 0 marks it
// damaged. Every other case, including verified data, ends with the message that details are not
// available.
void TDataSentakuBox::OnInfo() {
    if (!listEnabled_) {
        dm_.Messenger().Show(MsgType::Information, kMsgListNotReady, MsgButtons::Ok);
        return;
    }
    const int row = CurrentRow();
    if (row < 0) return;
    TDataListRec& rec = LoadedRecOf(row);
    if (Named(rec) && rec.KISHU != 0 && rec.DATA_STATUS == 0) {
        const std::string folder = StripDelimiter(rec.LocalPath);
        auto progress = MakeProgress("データ検証", "データを検証しています…", false);
        const int sound = ui::RunWithProgress(*progress, this, [&] {
            return dm_.CheckDataHook(Env().serverHost, folder, true, false);
        });
        if (sound == 0) {
            rec.DATA_STATUS = 1;
            RedrawRow(row);
            return;
        }
    }
    // The data details dialog belongs to the accounting product.
    dm_.Messenger().Show(MsgType::Information, kMsgNoDetails, MsgButtons::Ok);
}

// Brings one loaded record in line with its folder and returns false only when a child record was
// removed. Records already marked damaged are skipped.
bool TDataSentakuBox::RefreshLoadedRow(int parentIndex, int childIndex) {
    TDataSentakuRec& parent = rows_.at(static_cast<std::size_t>(parentIndex));
    TDataListRec& rec = childIndex >= 0 ? parent.Children.at(static_cast<std::size_t>(childIndex)) : parent;
    if (rec.DATA_STATUS != 0) return true;
    const int mode = Env().connectionMode;
    std::string folder = StripDelimiter(rec.LocalPath);
    // A shared data set waiting on the server is described by the server copy.
    if (rec.NETDRIVE == 1 && rec.KYOYULOCK == 0 && !fs::exists(DbFileOf(folder)) && fs::exists(DbFileOf(rec.PASNAME)))
        folder = StripDelimiter(rec.PASNAME);
    TDataInfomation info(dm_);
    if (dm_.FileExistsAt(mode == 0 ? 0 : 1, DbFileOf(folder))) {
        // Stand-alone mode first rebuilds the data's ini file, then its values are copied into the
        // record and written to the data list.
        if (mode == 0) info.RefreshIniFile(folder, "DATAINFO");
        TDataInfoRec inf;
        info.ReadIniFile(Env().serverHost, folder, inf);
        ctl_->SetRecordFromDataInfo(inf, rec);
        ctl_->UpdateDataListRecord(rec, false, true);
        return true;
    }
    if (mode == 0) {
        std::error_code ec;
        // The database file is gone, so the .ini at the same path is removed too; a missing file
        // is ignored through the error code.
        fs::remove(fs::path(DbFileOf(folder)).replace_extension(".ini"), ec);
    }
    // A child without data leaves the data list and its parent; children are not turned into empty
    // slots.
    if (childIndex >= 0) {
        ctl_->DeleteDataListRecord(rec, true);
        TDataSentakuListCtl::RemoveChildRecord(parent, childIndex);
        return false;
    }
    if (!Named(rec)) return true;
    const TDataListRec before = rec;
    // A named parent without data becomes an empty slot that keeps its REC, path and NETDRIVE; a
    // shared one becomes a free area that counts as held here.
    ctl_->InitDataListRecord(rec, before.PASNAME);
    rec.REC = before.REC;
    rec.NENDO = 0;
    rec.NETDRIVE = before.NETDRIVE;
    if (before.NETDRIVE == 1) {
        rec.ENTTEXT = kFreeAreaName;
        rec.KYOYULOCK = 1;
    }
    rec.DispName = rec.ENTTEXT;
    rec.PeriodText.clear();
    rec.LocalPath = TDataSentakuListCtl::LocalPathOf(rec);
    ctl_->UpdateDataListRecord(rec, false, true);
    return true;
}

// Asks, then refreshes every loaded record under a progress dialog that can be cancelled; the list
// is read again whatever happened, and the cursor goes back to the same row number if it still
// exists.
void TDataSentakuBox::OnRefresh() {
    IMessenger& m = dm_.Messenger();
    if (!listEnabled_) {
        m.Show(MsgType::Information, kMsgListNotReady, MsgButtons::Ok);
        return;
    }
    if (m.Show(MsgType::Confirmation, kMsgRefreshAsk, MsgButtons::YesNo) != MsgResult::Yes) return;
    const int keep = CurrentRow();
    auto progress = MakeProgress("更新中", "データリストの更新中…", true);
    try {
        ui::RunWithProgress(*progress, this, [&] {
            // The server modes renumber the extra records before the walk.
            if (Env().connectionMode != 0) ctl_->RenumberExtraRecords();
            int line = 0;
            for (std::size_t p = 0; p < rows_.size(); ++p) {
                // Children are walked from the last to the first and the parent last (index -1),
                // so removing child c never shifts one still to come: 3 children go 2, 1, 0, then
                // -1.
                for (int c = rows_[p].ChildCount() - 1; c >= -1; --c) {
                    if (progress->CancelPressed()) return;
                    char text[128];
                    std::snprintf(text, sizeof text, "データリスト（%d行目）の更新中…", ++line);
                    progress->SetInfoLabel(ui::Text(text));
                    RefreshLoadedRow(static_cast<int>(p), c);
                }
            }
        });
    } catch (const fb::DatabaseError& e) {
        dm_.Reporter().Report(e, "TDataSentakuBox.DataListRefresh", kMsgRefreshFailed, true);
    } catch (const std::exception& e) {
        dm_.Reporter().ShowFailure(e, kMsgRefreshFailed);
    }
    ReloadList();
    if (keep >= 0 && keep < model_->rowCount()) grid_->setCurrentIndex(model_->index(keep, 0));
}

// Returns -1 while any visible parent row is an empty local slot, since the user can pick it;
// otherwise the rows_ index of the first empty slot, or -1 when there is none.
int TDataSentakuBox::HiddenEmptySlot() const {
    auto empty = [](const TDataListRec& r) { return r.NETDRIVE != 1 && r.ENTTEXT.empty() && r.DATA_STATUS == 0; };
    int first = -1;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (!model_->Row(r).IsChildRow() && empty(model_->Row(r).Rec)) return -1;  // the user picks one
    for (std::size_t i = 0; i < rows_.size() && first < 0; ++i)
        if (empty(rows_[i])) first = static_cast<int>(i);
    return first;
}

// Fetches shared data. Without a cursor row, or on a local row while a hidden slot exists, the
// data goes to the hidden slot; an empty local row takes it itself, and a named one is refused. On
// a shared row the server copy is fetched again after a question.
void TDataSentakuBox::OnSharedGet() {
    const int row = CurrentRow();
    IMessenger& m = dm_.Messenger();
    // The call's conditions may hide every empty slot (the wizard lists
    // its own kind of data only): the data set then goes to the first.
    const int hidden = Env().autoSharedData ? -1 : HiddenEmptySlot();
    if (row < 0 || (hidden >= 0 && model_->Row(row).Rec.NETDRIVE != 1)) {
        if (hidden >= 0) TakeSharedData(rows_[static_cast<std::size_t>(hidden)]);
        return;
    }
    const TDataListRec rec = model_->Row(row).Rec;
    if (rec.NETDRIVE != 1) {
        if (Named(rec)) {
            m.Show(MsgType::Information, kMsgAlreadyRegistered, MsgButtons::Ok);
            return;
        }
        TakeSharedData(rec);
        return;
    }
    if (m.Show(MsgType::Confirmation, kMsgSharedGetAsk, MsgButtons::YesNo) != MsgResult::Yes) return;
    auto progress = MakeProgress("共有データ受信中", "共有データから受信中…", false);
    int result = 0;
    try {
        result = ui::RunWithProgress(*progress, this, [&] {
            TDataSentakuRec shared;
            if (!ctl_->PrepareSharedRecord(rec.LocalPath, shared)) return 0;
            const int r = ctl_->GetSharedData(shared, 0);
            // A result other than 1 marks the local copy as shared.
            if (r != 1) TDataInfomation(dm_).SetShareMark(shared.LocalPath, 1);
            return r;
        });
    } catch (const std::exception& e) {
        m.Show(MsgType::Warning, e.what(), MsgButtons::Ok);
    }
    (void)result;
    // The cursor returns to the same row number when the reloaded grid still has it.
    ReloadList();
    if (row < model_->rowCount()) grid_->setCurrentIndex(model_->index(row, 0));
}

// Lets the user choose a server folder and registers it in an empty slot as shared data not held
// here, then fetches it.
void TDataSentakuBox::TakeSharedData(const TDataListRec& emptySlot) {
    IMessenger& m = dm_.Messenger();
    TServerSentakuBox server(dm_, this);
    if (ServerSelectionHook) ServerSelectionHook(server);
    // The chooser opens at the server drive used last; anything but 1 means the user gave up.
    if (server.Open(Env().lastServerDrive) != 1) return;
    const std::string serverFolder = server.ChosenPath();
    // This program cannot create data in an empty area, and a data set
    // worked on from two slots would be stored back over itself.
    if (!dm_.FileExistsAt(0, DbFileOf(serverFolder))) {
        m.Show(MsgType::Warning, kMsgSharedAreaEmpty, MsgButtons::Ok);
        return;
    }
    if (ctl_->IsDataPathToroku(serverFolder)) {
        m.Show(MsgType::Warning, kMsgSharedTwice, MsgButtons::Ok);
        return;
    }
    TDataListRec slot = emptySlot;
    slot.NETDRIVE = 1;
    slot.KYOYULOCK = 0;
    slot.PASNAME = serverFolder;
    slot.ENTTEXT = server.ChosenName();
    slot.DispName = slot.ENTTEXT;
    slot.LocalPath = TDataSentakuListCtl::LocalPathOf(slot);
    // The slot is written to the data list before the fetch, and a failed write stops here.
    if (!ctl_->UpdateDataListRecord(slot, true, true)) return;
    auto progress = MakeProgress("共有データ受信中", "共有データから受信中…", false);
    try {
        ui::RunWithProgress(*progress, this, [&] {
            TDataSentakuRec shared;
            if (!ctl_->PrepareSharedRecord(slot.LocalPath, shared)) return 0;
            const int r = ctl_->GetSharedData(shared, 0);
            if (r != 1) TDataInfomation(dm_).SetShareMark(serverFolder, 1);
            return r;
        });
    } catch (const std::exception& e) {
        m.Show(MsgType::Warning, e.what(), MsgButtons::Ok);
    }
    ReloadList();
    // The cursor goes to the parent row with the slot's REC, wherever the new sort puts it.
    for (int r = 0; r < model_->rowCount(); ++r)
        if (!model_->Row(r).IsChildRow() && model_->Row(r).Rec.REC == slot.REC) grid_->setCurrentIndex(model_->index(r, 0));
}

// Stores a shared data set back to the server; the button is enabled only for a named shared row
// held here.
void TDataSentakuBox::OnSharedPut() {
    const int row = CurrentRow();
    if (row < 0) return;
    IMessenger& m = dm_.Messenger();
    const TDataListRec rec = model_->Row(row).Rec;
    if (m.Show(MsgType::Confirmation, kMsgSharedPutAsk, MsgButtons::YesNo) != MsgResult::Yes) return;
    auto progress = MakeProgress("共有データ送信中", "共有データへ送信中…", false);
    try {
        ui::RunWithProgress(*progress, this, [&] {
            TDataSentakuRec shared;
            if (!ctl_->PrepareSharedRecord(rec.LocalPath, shared)) return 0;
            return ctl_->PutSharedData(shared, 0);
        });
    } catch (const std::exception& e) {
        m.Show(MsgType::Warning, e.what(), MsgButtons::Ok);
    }
    // The list is read again even when the put failed or threw, so the grid shows the stored
    // state.
    ReloadList();
    if (row < model_->rowCount()) grid_->setCurrentIndex(model_->index(row, 0));
}

}  // namespace korvel
