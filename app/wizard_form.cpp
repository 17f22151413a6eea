/*
 * Runs the link wizard's window. It builds the pages and buttons, reads the caller's argument and
 * the export job at creation, and logs on once the window first shows. The user then picks and
 * connects a data set, names the intermediate file and creates it. The data module dm_ is made
 * first and used by the process host, the list control and the job; the destructor resets them in
 * that dependency order and then posts the result to a calling window. Long steps run through
 * RunLong, whose busy_ flag makes closeEvent, PollDeferredTimers and the program's stop watch
 * wait, and closing releases the data set and the logon once.
 */
#include "app/wizard_form.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "app/data_info_model.h"
#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "database/data_infomation.h"
#include "database/data_module.h"
#include "database/firebird/firebird_root.h"
#include "dataselect/app_ini_create_box.h"
#include "dataselect/data_sentaku_list_ctl.h"
#include "dataselect/logon_box.h"
#include "dataselect/process_call.h"
#include "depreciation/data_set_hand_over.h"
#include "depreciation/data_set_opening.h"
#include "depreciation/hojinzei_genka_data_make.h"
#include "depreciation/schedule_preview.h"
#include "dialogs/gui_thread.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/ui_text.h"
#include "dialogs/ui_window.h"
#include "dialogs/wizard_notebook.h"
#include "dialogs/worker.h"
#include "export/creation_run.h"
#include "export/product_startup.h"
#include "platform/atomic_file.h"
#include "platform/caller_window.h"
#include "platform/ini_file.h"
#include "platform/machine_root.h"

namespace fs = std::filesystem;

namespace korvel::wizard {
namespace {

const char* const kMsgArgument = "不正な引数が渡されました。\r\rアプリケーションを強制終了します。";
const char* const kMsgNoTarget = "起動情報の初期化に失敗しました。アプリケーションを強制終了します。";
const char* const kMsgNoData = "会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。";
const char* const kMsgNotIndividual = "指定された会計データは個人データではありません。\rもう一度、選びなおしてください。\r";
const char* const kMsgNoFile = "中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r";
const char* const kMsgCancel =
    "[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r";
const char* const kMsgShareConvRetry = "共有データパスの変換に失敗しました。\rデータ選択画面を開き、選択しなおしますか？\r";
const char* const kMsgConnectFailed = "データの接続に失敗しました。\rデータ選択画面を開き、別のデータを選択しますか？\r";
const char* const kMsgNoPermission = "このデータを扱う権限がありません。\rデータ選択画面を開き、別のデータを選択しますか？\r";
const char* const kMsgShareConvReceive = "共有データパスの変換に失敗しました。データ選択画面を開きます。";
const char* const kMsgNotFetched = "このデータは共有取得が行われていません。データ選択画面を開きます。";
const char* const kMsgShareConvStore = "共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。";
const char* const kMsgCreated = "中間ファイルが作成されました。\r";
const char* const kMsgCreateFailed = "中間ファイルの作成に失敗しました。\r";

// The process name handed to TProcessHost::StartNamedProcess to open the data selection screen.
constexpr const char* kDataSelectionProcess = "KvDataSenkaku";

// The pages removed for a kind (the wizard of this build holds only the
// pages its kind keeps, so most of these find nothing to remove).
bool PageRemovedForKind(const std::string& page, const std::string& kind) {
    // For example, kind "HJ" keeps page3 and page9 and loses page6, page7, page8 and page10, while
    // kind "UG_G" keeps page10 and loses page9.
    if (page == "page6" || page == "page7" || page == "page8") return true;
    if (page == "page9") return kind != "HJ" && kind != "RC";
    if (page == "page3") return kind == "HJ_G" || kind == "ST_G" || kind == "RC_G";
    if (page == "page10") return kind != "UG_G";
    return false;
}

std::string Join(const std::vector<std::string>& lines, const char* separator) {
    std::string out;
    // The separator goes only between elements: {"a","b"} with "\n" gives "a\nb", and an empty
    // vector gives "".
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? separator : "") + lines[i];
    return out;
}

// The label gets its size later, from SetLabelText's adjustSize after its text is set.
QLabel* NewLabel(QWidget* parent, int x, int y) {
    auto* l = new QLabel(parent);
    l->move(x, y);
    return l;
}

void SetLabelText(QLabel* label, const std::string& text) {
    label->setText(ui::Text(text));
    // Refitting after every text change keeps a longer text from being clipped to the old size.
    label->adjustSize();
}

// A memo that only shows text: borderless, no input, in the colour asked.
QPlainTextEdit* NewMemo(QWidget* parent, const QRect& place, bool windowFace, bool frame) {
    auto* m = new QPlainTextEdit(parent);
    m->setGeometry(place);
    m->setReadOnly(true);
    m->setFrameShape(frame ? QFrame::StyledPanel : QFrame::NoFrame);
    m->setFocusPolicy(Qt::NoFocus);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->document()->setDocumentMargin(1);
    QPalette p = m->palette();
    // windowFace takes the palette's window colour, so the memo blends into the page; otherwise
    // the base is white.
    p.setColor(QPalette::Base, windowFace ? p.color(QPalette::Window) : QColor(Qt::white));
    m->setPalette(p);
    return m;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

TForm1::TForm1(IMessenger& messenger, const TStartOptions& options) : messenger_(messenger), options_(options) {
    // The program folder is used for the product info and the progress clip path.
    if (options_.programFolder.empty()) options_.programFolder = ExecutableFolder();
    // The form sits on RunProgram's stack, so closing must hide it and never delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Components come first because FormCreate sets texts on the labels and memos and removes
    // pages from Wizard1.
    BuildComponents();
    FormCreate();
}

TForm1::~TForm1() {
    // FormDestroy: the job writes its remembered settings; the caller learns
    // how the run ended (also after a start-up that ended with a message, so
    // that a calling program never waits in vain or stays disabled).
    if (job_) {
        try {
            // A failure to save becomes a warning, so the cleanup and the caller notice below
            // still run.
            job_->SaveSettings();
        } catch (const std::exception& e) {
            messenger_.Show(MsgType::Warning, e.what(), MsgButtons::Ok);
        }
    }
    // The job and the list control use dm_ and the process host, so they go first and dm_ goes
    // last.
    job_.reset();
    listCtl_.reset();
    dataInfo_.reset();
    processHost_.reset();
    dm_.reset();
    // A caller window that was disabled in FormCreate is re-enabled and raised here, and always
    // gets resultCode_, even after a start-up that ended with a message.
    if (caller_.callerWindow != 0) {
        BringCallerToFront(caller_.callerWindow);
        EnableCallerWindow(caller_.callerWindow, true);
        PostCallerMessage(caller_.callerWindow,
                          {static_cast<unsigned>(caller_.completionMessage), caller_.functionNumber, resultCode_});
    }
}

void TForm1::BuildComponents() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(ui::ProportionalFont(13));
    // The fixed size matches the absolute geometry of every child below.
    setFixedSize(677, 439);

    Wizard1 = new ui::TxWizard(this);
    Wizard1->setObjectName("Wizard1");
    Wizard1->setGeometry(0, 0, 673, 385);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 391, 661, 2);
    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(370, 404, 77, 25);
    Button2 = new QPushButton(this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(466, 404, 77, 25);
    // As the default button, Next answers the Enter key.
    Button2->setDefault(true);
    btnCancel = new QPushButton(ui::Text("ｷｬﾝｾﾙ"), this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(586, 404, 77, 25);
    xAnimeProgressDialog1 = new ui::TxAnimeProgressDialog(this);

    // page1: welcome.
    auto* page1 = new QWidget(this);
    Panel1 = new QWidget(page1);
    Panel1->setGeometry(32, 32, 545, 305);
    // A disabled panel: its texts take no input but keep their colour.
    Panel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Memo1a = NewMemo(Panel1, {0, 0, 545, 49}, true, false);
    Memo1b = NewMemo(Panel1, {0, 56, 545, 161}, false, false);

    // page2: the data set.
    auto* page2 = new QWidget(this);
    Label2a = NewLabel(page2, 32, 32);
    btnDataSentaku = new QPushButton(ui::Text("データ選択を開く"), page2);
    btnDataSentaku->setObjectName("btnDataSentaku");
    btnDataSentaku->setGeometry(32, 80, 161, 26);
    // Parented to the form rather than the view, so the model lives as long as the form.
    dataInfoModel_ = new TDataInfoModel(this);
    listDataInfo = new QTableView(page2);
    listDataInfo->setObjectName("listDataInfo");
    listDataInfo->setGeometry(32, 120, 417, 129);
    listDataInfo->setModel(dataInfoModel_);
    listDataInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    listDataInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    listDataInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listDataInfo->verticalHeader()->hide();
    listDataInfo->verticalHeader()->setDefaultSectionSize(18);
    listDataInfo->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    listDataInfo->horizontalHeader()->setHighlightSections(false);
    // 150 + 261 = 411 of the view's 417 pixels; the rest is the frame.
    listDataInfo->setColumnWidth(0, 150);
    listDataInfo->setColumnWidth(1, 261);
    Label2c = NewLabel(page2, 32, 328);
    SetLabelText(Label2c, "対象のデータが正しく指定されているか確認し、[次へ]をクリックしてください。");

    // page4: the intermediate file.
    auto* page4 = new QWidget(this);
    Label4a = NewLabel(page4, 32, 32);
    GroupBox4a = new QGroupBox(ui::Text("中間ﾌｧｲﾙ"), page4);
    GroupBox4a->setGeometry(40, 64, 521, 57);
    Edit4a = new QLineEdit(GroupBox4a);
    Edit4a->setObjectName("Edit4a");
    Edit4a->setGeometry(24, 24, 433, 21);
    BitBtn4a = new QPushButton(ui::Text("参照"), GroupBox4a);
    BitBtn4a->setObjectName("BitBtn4a");
    BitBtn4a->setGeometry(464, 23, 41, 22);
    BitBtn4a->setFocusPolicy(Qt::ClickFocus);  // skipped by the Tab key
    Label4b = NewLabel(page4, 32, 168);
    SetLabelText(Label4b, "中間ファイル名が正しく指定されているか確認し、[次へ]をクリックしてください。");

    // page5: summary.
    auto* page5 = new QWidget(this);
    Panel2 = new QWidget(page5);
    Panel2->setGeometry(32, 32, 577, 321);
    Memo5a = NewMemo(Panel2, {0, 0, 441, 41}, true, false);
    Memo5a->setPlainText(ui::Text("以上で設定が完了しました。\r内容を確認し、よろしければ[完了]をクリックしてください。"));
    Memo5b = NewMemo(Panel2, {0, 48, 529, 273}, true, true);
    Memo5b->setObjectName("Memo5b");
    Memo5b->setFont(ui::FixedFont(12));
    Memo5b->setFocusPolicy(Qt::StrongFocus);
    Memo5b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnPreview = new QPushButton(ui::Text("プレビュー"), Panel2);
    btnPreview->setObjectName("btnPreview");
    btnPreview->setGeometry(448, 12, 81, 25);

    Wizard1->AddPage(page1, "page1");
    Wizard1->AddPage(page2, "page2");
    Wizard1->AddPage(page4, "page4");
    Wizard1->AddPage(page5, "page5");
    Wizard1->SetNextButtonCap(ui::Text("次へ(&N) >"));
    Wizard1->SetNextButtonFinCap(ui::Text("完了(&F)"));
    Wizard1->SetBackButtonCap(ui::Text("< 戻る(&B)"));
    // The wizard drives the Next (Button2) and Back (Button1) buttons and sets their captions from
    // the three caption setters.
    Wizard1->SetNextButton(Button2);
    Wizard1->SetBackButton(Button1);
    // The handler can veto a page change by clearing allow; see Wizard1NextClicking.
    Wizard1->OnNextClicking = [this](ui::TxWizard*, bool finalState, bool& allow) {
        Wizard1NextClicking(finalState, allow);
    };
    Wizard1->OnNextClick = [this](ui::TxWizard*, bool finalState) { Wizard1NextClick(finalState); };
    connect(Wizard1, &QStackedWidget::currentChanged, this, [this] { Wizard1PageChanged(); });
    connect(btnDataSentaku, &QPushButton::clicked, this, [this] { btnDataSentakuClick(); });
    connect(BitBtn4a, &QPushButton::clicked, this, [this] { BitBtn4aClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { btnPreviewClick(); });
    // Kept as a member so the way the preview opens can be replaced; by default it hands the HTML
    // file to the desktop's handler.
    OpenPreview = [](const std::string& html) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(html)));
    };

    // Only started after a successful logon in FirstShown, and stopped in closeEvent before the
    // connections are released.
    deferredTimers_ = new QTimer(this);
    deferredTimers_->setInterval(50);
    connect(deferredTimers_, &QTimer::timeout, this, [this] { PollDeferredTimers(); });
}

void TForm1::FormCreate() {
    // The data module exists from the start: the entry table's slots and
    // the export job refer to it; it connects nothing before the logon.
    dm_ = std::make_unique<TDM>(messenger_);
    processHost_ = std::make_unique<TProcessHost>(*dm_);
    systemDrive_ = SystemDrive();
    // Every early return below leaves the failed code, which RunProgram and the destructor report.
    resultCode_ = kResultFailed;
    Wizard1->SetActivePage("page1");

    // The argument fills caller_, including the window, the completion message, the function
    // number and any preset file.
    switch (ReadArgument(options_.arguments, caller_)) {
        case ArgumentOutcome::None: break;
        case ArgumentOutcome::Given:
            argumentGiven_ = true;
            // The caller stays disabled until the destructor enables it again.
            EnableCallerWindow(caller_.callerWindow, false);
            // The file is given: the file page goes, with its components.
            Wizard1->RemovePage("page4");
            // The null pointers tell SetPageTexts, FormCreate, BuildSummary and the page4 checks
            // that the file page is gone.
            Label4a = Label4b = nullptr;
            GroupBox4a = nullptr;
            Edit4a = nullptr;
            BitBtn4a = nullptr;
            break;
        // Returning without setting created_ makes RunProgram stop before InitializeApplication.
        case ArgumentOutcome::Invalid: messenger_.Show(MsgType::Error, kMsgArgument, MsgButtons::Ok); return;
    }

    if (!LoadProductInfo(messenger_, options_.programFolder)) return;
    job_ = std::make_unique<THojinZeiGenkaDataExport>(*dm_, caller_.functionNumber, caller_.presetFile);
    // An empty TargetName means the job could not set up its target, which ends the start with
    // kMsgNoTarget.
    if (job_->TargetName.empty()) {
        messenger_.Show(MsgType::Error, kMsgNoTarget, MsgButtons::Ok);
        return;
    }
    if (!CheckInstalledVersion(job_->ProgramVer, job_->MinVersion, messenger_)) return;
    documentsFolder_ = korvel::DocumentsFolder();
    // Without a documents folder, the program folder serves as the default place for the file and
    // the save dialog.
    if (documentsFolder_.empty()) documentsFolder_ = options_.programFolder;
    setWindowTitle(ui::Text(job_->Caption));
    SetPageTexts();
    // Asks about each optional page against the job's Kind.
    for (const char* page : {"page3", "page10", "page6", "page7", "page9", "page8"})
        if (PageRemovedForKind(page, job_->Kind)) Wizard1->RemovePage(page);
    // Only without an argument: the job's remembered export file is prefilled.
    if (Edit4a) Edit4a->setText(QString::fromStdString(job_->ExportFile));
    // Set only after every check passed; RunProgram reads it through Created().
    created_ = true;
}

void TForm1::SetPageTexts() {
    // Needs job_, so it is called only after FormCreate has built it.
    const std::string& s = job_->ProgramName;
    const std::string& t = job_->TargetName;
    if (!argumentGiven_)
        Memo1a->setPlainText(ui::Text("『" + s + "』から『" + t + "』へデータを連動させるための\r中間ファイルを作成します。"));
    else
        Memo1a->setPlainText(ui::Text("『" + s + "』から『" + t + "』へデータの連動をおこないます。"));
    Memo1b->setPlainText(
        ui::Text("『" + s + "』が起動している場合は終了してください。\r\r\r\r\r\r作成を始めるには[次へ]をクリックしてください。"));
    SetLabelText(Label2a, "連動元となる対象データを「データ選択を開く」ボタンを押して指定します。");
    if (Label4a) SetLabelText(Label4a, "連動先となる『" + t + "』で使用する中間ファイルを指定します。");
}

bool TForm1::InitializeApplication() {
    failureMessage_ = "アプリケーションの初期化に失敗しました。\r" + Env().appName + "を終了します。";
    try {
        // LoadConfiguration calls back into RunInitialSetup when it needs the first-run setup; a
        // false return there is for LoadConfiguration to handle.
        LoadConfiguration([this] { return RunInitialSetup(); });
        if (options_.setApplicationTitle) options_.setApplicationTitle(job_->Caption);
        setWindowTitle(ui::Text(job_->Caption));
        fb::UseFirebirdRoot(Env().firebirdRoot);
        processHost_->InstallVerification();
        ui::CentreOnScreen(this);
        return true;
    } catch (const ConfigurationError& e) {
        // Only a ConfigurationError replaces the generic failure text; any other exception keeps
        // it.
        failureMessage_ = e.what();
    } catch (const std::exception&) {
    }
    messenger_.Show(MsgType::Error, failureMessage_, MsgButtons::Yes);
    return false;
}

bool TForm1::RunInitialSetup() {
    // Before the window is shown (during InitializeApplication), the setup box has no parent.
    TAppIniCreateBox box(messenger_, isVisible() ? this : nullptr);
    if (!box.Ready()) return false;
    return box.RunInitialSetup();
}

bool TForm1::RunLogon() {
    TLogonBox box(*dm_, messenger_, this);
    if (!box.Ready()) return false;
    // Only kLoggedOn counts; any other dialog result is a refused logon.
    return box.exec() == TLogonBox::kLoggedOn;
}

// ---------------------------------------------------------------------------
// First show, closing

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A later re-show after hide does not log on again.
    if (firstShown_) return;
    firstShown_ = true;
    // The logon opens once the window is on the screen.
    QTimer::singleShot(0, this, [this] { FirstShown(); });
}

void TForm1::FirstShown() {
    // Paints the window before the modal logon blocks the event loop.
    repaint();
    Env().appName = "Korvel連動コンポーネント";
    logonDone_ = RunLogon();
    // A refused logon closes with resultCode_ still kResultFailed, because CloseByProgram keeps
    // the code.
    if (!logonDone_) {
        DisconnectSystemDatabase();
        CloseByProgram();
        return;
    }
    if (!dm_->fnGetSysDef()) {
        dm_->DeleteLogonInfo();
        DisconnectSystemDatabase();
        // Cleared so that ReleaseConnections does not delete the logon info a second time.
        logonDone_ = false;
        CloseByProgram();
        return;
    }
    dm_->LoadGengoTable();
    Env().autoSharedData = dm_->Operator.AutoSharedUpload();
    // Deferred timers poll only after a working logon, so they never run against an unconnected
    // module.
    deferredTimers_->start();
    Wizard1PageChanged();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Ignored while long work runs; the program's stop watch tries again on its next tick.
    if (busy_) {
        event->ignore();
        return;
    }
    // The window's close command ends without a question, as cancelled.
    if (!closingByProgram_) resultCode_ = kResultCancelled;
    // released_ makes the release run once, even when close is asked again.
    if (!released_) {
        released_ = true;
        deferredTimers_->stop();
        ReleaseConnections();
    }
    QWidget::closeEvent(event);
    // Finished ends RunProgram's event loop.
    emit Finished();
}

void TForm1::CloseByProgram() {
    // The flag tells closeEvent not to overwrite resultCode_ with kResultCancelled; it is cleared
    // again because close returns once the event is handled.
    closingByProgram_ = true;
    close();
    closingByProgram_ = false;
}

void TForm1::ReleaseConnections() {
    TEnvironment& e = Env();
    if (dataConnected_) {
        // The data set is reconnected first if the connection has dropped, then released, and only
        // then is the logon given back.
        if (!dm_->IBDatabaseDAT.Connected()) dm_->fnAccDatConnected(e.serverHost, e.selectedDataFolder, false);
        dm_->fnAccDatDisconnected(e.selectedDataFolder, true, false);
        dataConnected_ = false;
    }
    if (logonDone_) {
        if (!dm_->IBDatabaseDEF.Connected()) dm_->fnAccDefConnected(e.serverHost, 1);
        dm_->DeleteLogonInfo();
        // Shared data is stored after the logon info is deleted and before the system database
        // goes.
        StoreSharedData(AutomaticSharedData());
        DisconnectSystemDatabase();
        logonDone_ = false;
    }
}

void TForm1::DisconnectSystemDatabase() {
    try {
        dm_->IBDatabaseDEF.Disconnect();
    } catch (const std::exception&) {
        // A disconnect that throws falls back to a forced close, so closing never stops on an
        // exception.
        dm_->IBDatabaseDEF.ForceClose();
    }
}

void TForm1::PollDeferredTimers() {
    // Skipped during long work and before dm_ exists.
    if (busy_ || !dm_) return;
    dm_->TimerFormClose.Poll();
    dm_->TimerSyoriKidou.Poll();
}

// ---------------------------------------------------------------------------
// Pages

std::vector<std::pair<std::string, std::string>> TForm1::DataInfoRows() const { return dataInfoModel_->Rows(); }

void TForm1::Wizard1PageChanged() {
    // Focus moves to the selection button only while no data set is listed.
    if (Wizard1->ActivePageName() == "page2" && dataInfoModel_->Rows().empty()) btnDataSentaku->setFocus();
}

void TForm1::Wizard1NextClicking(bool, bool& allowChange) {
    const QString page = Wizard1->ActivePageName();
    if (page == "page2") {
        if (!CheckDataPage()) {
            allowChange = false;
            return;
        }
        const std::string& k = job_->Kind;
        // With an argument and a grouped kind, the summary is built here; otherwise page4's step
        // builds it.
        if (argumentGiven_ && (k == "HJ_G" || k == "ST_G" || k == "RC_G")) BuildSummary();
    } else if (page == "page4") {
        if (argumentGiven_) return;
        const std::string text = ui::ToStd(Edit4a->text());
        std::error_code ec;
        // Refused when the text names no file or resolves to a folder. The error_code keeps
        // is_directory from throwing on a missing path; such a path just counts as not a folder.
        if (NamesNoFile(text) || fs::is_directory(ExportFileOf(text, documentsFolder_), ec)) {
            messenger_.Show(MsgType::Warning, kMsgNoFile, MsgButtons::Ok);
            // The page stays, and the Next button shows its plain Next caption again.
            Button2->setText(Wizard1->NextButtonCap());
            allowChange = false;
            return;
        }
        if (Env().windowsMajor >= 6 && IsDirectlyInSystemDriveRoot(text)) {
            messenger_.Show(MsgType::Warning,
                            "ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(" + systemDrive_ + ")直下にﾌｧｲﾙは指定できません。\r" +
                                "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r",
                            MsgButtons::Ok);
            Button2->setText(Wizard1->NextButtonCap());
            allowChange = false;
            return;
        }
        // The summary is built from the checked file name, just before the summary page shows.
        BuildSummary();
    }
}

bool TForm1::CheckDataPage() {
    TEnvironment& e = Env();
    // Needs both a non-blank folder and listed rows, so a failed FillDataList also blocks Next.
    if (TrimAscii(e.selectedDataFolder).empty() || dataInfoModel_->Rows().empty()) {
        messenger_.Show(MsgType::Warning, kMsgNoData, MsgButtons::Ok);
        btnDataSentaku->setFocus();
        return false;
    }
    // Copies the company and data folder into the job before the kind check reads job_->DataType.
    HandOverDataSet(*job_, dm_->Company, e.selectedDataFolder);
    // The "ST" kinds accept only job_->DataType 2.
    if ((job_->Kind == "ST" || job_->Kind == "ST_G") && job_->DataType != 2) {
        messenger_.Show(MsgType::Warning, kMsgNotIndividual, MsgButtons::Ok);
        return false;
    }
    return true;
}

void TForm1::btnDataSentakuClick() {
    TEnvironment& e = Env();
    // The current data set is released and its shared data stored before another one is chosen.
    if (dataConnected_) {
        dm_->fnAccDatDisconnected(e.selectedDataFolder, true, false);
        dataConnected_ = false;
        StoreSharedData(AutomaticSharedData());
    }
    // The false argument is openFirst forced to true, so the selection screen always opens here.
    if (SelectAndConnectData(3, true)) FillDataList();
    // A cleared selection, from a cancel or a give-up, empties the list.
    if (TrimAscii(e.selectedDataFolder).empty()) dataInfoModel_->SetRows({});
}

void TForm1::FillDataList() {
    std::vector<TDataInfoModel::Row> rows;
    try {
        for (const std::string& line : DataInfoLines(dm_->Company)) {
            std::size_t eq = line.find('=');
            // A line without '=' gives find's npos; npos + 1 wraps to 0, so the whole line becomes
            // both key and value.
            rows.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
    } catch (const std::exception& ex) {
        messenger_.Show(MsgType::Error, ex.what(), MsgButtons::Ok);
        // Any failure leaves the list empty rather than half filled.
        rows.clear();
    }
    dataInfoModel_->SetRows(std::move(rows));
}

void TForm1::BitBtn4aClick() {
    QFileDialog dialog(this, ui::Text("中間ﾌｧｲﾙの指定"));
    dialog.setObjectName("SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The checks run on Next; the dialog itself asks nothing more.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({ui::Text("中間ﾌｧｲﾙ (*.xml)"), ui::Text("すべてのﾌｧｲﾙ(*.*)")});
    dialog.setDefaultSuffix("xml");
    dialog.setDirectory(QString::fromStdString(documentsFolder_));
    const std::string current = ui::ToStd(Edit4a->text());
    std::error_code ec;
    // Only an existing regular file is preselected; the error_code keeps the check from throwing.
    if (!current.empty() && fs::is_regular_file(current, ec)) dialog.selectFile(QString::fromStdString(current));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // Takes the dialog's first selected path, with xml appended by the default suffix when no
    // suffix was typed.
    Edit4a->setText(dialog.selectedFiles().first());
}

void TForm1::btnCancelClick() {
    // Any answer but Yes keeps the wizard open.
    if (messenger_.Show(MsgType::Information, kMsgCancel, MsgButtons::YesNo) != MsgResult::Yes) return;
    resultCode_ = kResultCancelled;
    CloseByProgram();
}

// ---------------------------------------------------------------------------
// Long work

template <class F>
auto TForm1::RunLong(const char* caption, const char* text, F&& work) {
    ui::TxAnimeProgressDialog& p = *xAnimeProgressDialog1;
    p.SetCaption(ui::Text(caption));
    p.SetInfoLabel(ui::Text(text));
    // A call made from a worker thread runs the work at once, with the captions just set on the
    // shared dialog.
    if (!ui::OnGuiThread()) return work();  // already inside a long step: its window shows the text
    // The clip path is set, but SetCommonAVI below picks the built-in busy animation.
    p.SetAviFile(QString::fromStdString(options_.programFolder + "/progress.avi"));
    // The clip of the Windows installation is not shipped; the drawn
    // animation stands in for it.
    p.SetCommonAVI(ui::TCommonAVI::aviBusy);
    p.SetCancelBtnShow(false);
    struct Busy {
        bool& flag;
        bool was;
        // Saving and restoring the old value lets nested calls leave busy_ set until the outermost
        // one ends.
        explicit Busy(bool& f) : flag(f), was(f) { flag = true; }
        ~Busy() { flag = was; }
    } busy(busy_);
    // The result type is the work's, so each caller gets back exactly what its lambda returns.
    return ui::RunWithProgress(p, this, std::forward<F>(work));
}

void TForm1::StopAnimation() {
    // Marshalled to the GUI thread because work lambdas call it from inside RunLong, before they
    // show a message.
    ui::RunOnGuiThread([this] { xAnimeProgressDialog1->PlayAnimation(false); });
}

bool TForm1::AutomaticSharedData() const { return Env().autoSharedData; }

TDataSentakuListCtl& TForm1::ListCtl() {
    // Created on first use; ListMode is refreshed from the connection mode on every call.
    if (!listCtl_) listCtl_ = std::make_unique<TDataSentakuListCtl>(*dm_);
    listCtl_->ListMode = static_cast<std::uint8_t>(Env().connectionMode);
    return *listCtl_;
}

bool TForm1::SelectAndConnectData(int processingType, bool openFirst) {
    TEnvironment& e = Env();
    // With no current selection, the screen must open on the first pass.
    if (TrimAscii(e.selectedDataFolder).empty()) openFirst = true;
    e.databaseVersionText.clear();
    previousDataFolder_ = e.selectedDataFolder;
    bool firstPass = true;
    for (;;) {
        int r = 1;
        if (openFirst)
            r = processHost_->StartNamedProcess(
                kDataSelectionProcess, 1, DataSelectionParams(job_->SelectMode, processingType, job_->DataVerMajor));
        else
            openFirst = true;  // the current selection is used once without the dialog
        bool chosen = r == 1;
        // A cancel after a failed attempt restores the previous folder; a cancel on the first pass
        // keeps whatever the screen left.
        if (!chosen && !firstPass) e.selectedDataFolder = previousDataFolder_;
        // Nothing selected ends the loop, reporting whether the screen was answered.
        if (TrimAscii(e.selectedDataFolder).empty()) return chosen;

        std::string share;
        std::int32_t netDrive = 0, kyoyuLock = 0;
        if (!ListCtl().ConvLocalPathToSharePath(e.selectedDataFolder, share, netDrive, kyoyuLock)) {
            if (messenger_.Show(MsgType::Confirmation, kMsgShareConvRetry, MsgButtons::OkCancel) == MsgResult::Ok) {
                // OK retries with the previous folder and reopens the screen; Cancel clears the
                // selection.
                e.selectedDataFolder = previousDataFolder_;
                continue;
            }
            e.selectedDataFolder.clear();
            return false;
        }
        // A failed fetch of shared data restores the previous folder and goes round again.
        if (ReceiveSharedData(AutomaticSharedData()) != 1) {
            e.selectedDataFolder = previousDataFolder_;
            continue;
        }

        enum Outcome { kConnected, kRetry, kGiveUp };
        // Copied before RunLong, because the work may run on another thread.
        const std::string folder = e.selectedDataFolder;
        const std::string host = e.serverHost;
        const std::string minVersion = job_->MinVersion;
        Outcome outcome = RunLong("接続中", "会計データに接続中です…", [&] {
            std::string question = kMsgConnectFailed;
            switch (OpenDataSetForExport(*dm_, host, folder, minVersion)) {
                // Only a successful open sets dataConnected_ and returns chosen.
                case DataSetOpening::Opened: dataConnected_ = true; return kConnected;
                case DataSetOpening::NoPermission: question = kMsgNoPermission; break;
                case DataSetOpening::OldVersion:
                    question = OldDataVersionText(minVersion) + "\rデータ選択画面を開き、別のデータを選択しますか？\r";
                    break;
                default: break;
            }
            dataConnected_ = false;
            // OK asks for another round; Cancel gives up and clears the selection.
            return messenger_.Show(MsgType::Confirmation, question, MsgButtons::OkCancel) == MsgResult::Ok ? kRetry
                                                                                                           : kGiveUp;
        });
        if (outcome == kConnected) return chosen;
        if (outcome == kGiveUp) {
            e.selectedDataFolder.clear();
            return false;
        }
        // Before retrying, shared data is stored back and firstPass is cleared, so a later cancel
        // restores the previous folder.
        StoreSharedData(AutomaticSharedData());
        firstPass = false;
    }
}

int TForm1::ReceiveSharedData(bool automation) {
    TEnvironment& e = Env();
    // Returns 1 to go on and 0 to stop. Mode 0 alone handles shared data; every other mode goes on
    // at once.
    if (e.connectionMode != 0) return 1;
    std::string share;
    std::int32_t netDrive = 0, kyoyuLock = 0;
    if (!ListCtl().ConvLocalPathToSharePath(e.selectedDataFolder, share, netDrive, kyoyuLock)) {
        messenger_.Show(MsgType::Warning, kMsgShareConvReceive, MsgButtons::Ok);
        return 0;
    }
    // Only netDrive 1 with kyoyuLock 0 needs a fetch; every other pair goes on.
    if (netDrive != 1 || kyoyuLock != 0) return 1;
    if (!automation) {
        messenger_.Show(MsgType::Warning, kMsgNotFetched, MsgButtons::Ok);
        return 0;
    }
    TDataSentakuRec row;
    const std::string folder = e.selectedDataFolder;
    std::optional<int> result = RunLong("共有データ受信中", "共有データから受信中…", [&]() -> std::optional<int> {
        try {
            ListCtl().PrepareSharedRecord(folder, row);
            // The exception handler stops the animation before its message, so the box is not
            // hidden behind the busy dialog.
            return ListCtl().GetSharedData(row, 1);
        } catch (const std::exception& ex) {
            StopAnimation();
            messenger_.Show(MsgType::Warning, ex.what(), MsgButtons::Ok);
            return std::nullopt;
        }
    });
    if (!result) return 0;
    // Result 1 counts only when the company database file exists in the folder; with the file
    // missing, as with result 0, the code falls to the server notice below and returns 0. Any
    // other value is passed back as it is.
    if (*result == 1) {
        std::error_code ec;
        if (fs::exists(folder + "/" + ProductSettings().companyDbFile, ec)) return 1;
    } else if (*result != 0) {
        return *result;
    }
    // The fetched record's local path becomes the folder SelectAndConnectData restores.
    previousDataFolder_ = row.LocalPath;
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kInformation, rec);
    rec.lines[0].text = "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。";
    rec.lines[1].text = "共有データパス: " + row.PASNAME;
    messenger_.ShowMessage2(rec);
    return 0;
}

int TForm1::StoreSharedData(bool automation) {
    TEnvironment& e = Env();
    // With nothing selected, or a mode other than 0, there is nothing to store, which counts as
    // success.
    if (e.connectionMode != 0 || TrimAscii(e.selectedDataFolder).empty()) return 1;
    // A data set marked corrupt is never stored and returns 0.
    if (e.dataCorrupt) return 0;
    if (!automation) return 1;
    std::string share;
    std::int32_t netDrive = 0, kyoyuLock = 0;
    if (!ListCtl().ConvLocalPathToSharePath(e.selectedDataFolder, share, netDrive, kyoyuLock)) {
        messenger_.Show(MsgType::Warning, kMsgShareConvStore, MsgButtons::Ok);
        return 0;
    }
    // Only netDrive 1 with kyoyuLock 1 is stored; every other pair returns 1 without sending.
    if (netDrive != 1 || kyoyuLock != 1) return 1;
    const std::string folder = e.selectedDataFolder;
    const std::string host = e.serverHost;
    return RunLong("共有データ送信中", "共有データへ送信中…", [&] {
        try {
            TDataSentakuRec row;
            ListCtl().PrepareSharedRecord(folder, row);
            // A CheckDataHook result of 0 marks damage. The main data and every child are checked,
            // and any single damaged one stops the whole store.
            bool damaged = dm_->CheckDataHook(host, row.LocalPath, false, true) == 0;
            for (const TDataListRec& child : row.Children)
                if (dm_->CheckDataHook(host, TDataSentakuListCtl::LocalPathOf(child), false, true) == 0) damaged = true;
            if (damaged) {
                StopAnimation();
                TMessage2InfoRec rec;
                PrepareMessage2(msgkind::kInformation, rec);
                rec.lines[0].text = "合算・分散データに破損したデータが存在するため、共有データの自動保管を中止します。";
                rec.lines[1].text = "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。";
                messenger_.ShowMessage2(rec);
                return 0;
            }
            // The store's result is PutSharedData's; an exception becomes a warning and 0.
            return ListCtl().PutSharedData(row, 1);
        } catch (const std::exception& ex) {
            StopAnimation();
            messenger_.Show(MsgType::Warning, ex.what(), MsgButtons::Ok);
            return 0;
        }
    });
}

// ---------------------------------------------------------------------------
// Summary and creation

void TForm1::BuildSummary() {
    // The period runs from the company's first month slot to its last, and PeriodLast repeats the
    // last slot.
    job_->PeriodFrom = dm_->Company.firstMonthSlot;
    job_->PeriodTo = dm_->Company.lastMonthSlot;
    job_->PeriodLast = dm_->Company.lastMonthSlot;
    std::vector<std::string> lines =
        SummaryLines(*job_, argumentGiven_, Edit4a ? ui::ToStd(Edit4a->text()) : std::string(), documentsFolder_);
    Memo5b->clear();
    Memo5b->setPlainText(QString::fromStdString(Join(lines, "\n")));
}

void TForm1::btnPreviewClick() {
    // A folder of this user's own, so that nothing planted in a shared
    // temporary folder can take the preview's place.
    std::string folder = Env().tempFolder + "/korvel-preview-XXXXXX";
    MakeFolder(Env().tempFolder);
    // mkdtemp replaces the trailing XXXXXX in the string in place and creates the folder with
    // owner-only access; the html path below uses that changed name.
    if (!::mkdtemp(folder.data())) {
        messenger_.Show(MsgType::Error, "プレビューを作成できませんでした。\r" + Env().tempFolder + "\r", MsgButtons::Ok);
        return;
    }
    const std::string html = folder + "/preview.html";
    // The file itself is written by Finish alone.
    const std::string target = job_->ExportFile;
    // The job's export file is pointed at /dev/null for the run, so the preview pass writes no
    // intermediate file; it is put back after any outcome.
    job_->ExportFile = "/dev/null";
    int run = kRunFailed;
    std::string failure;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        run = RunLong("プレビューの作成中", "プレビューを作成しています…", [&] {
            TSchedulePreview preview(html);
            return korvel::CreateIntermediateFile(*job_, messenger_, [this] { StopAnimation(); }, &preview);
        });
    } catch (const std::exception& ex) {
        // Only an escaped exception gets this message; other failures leave run below kRunCreated
        // and show nothing here.
        failure = ex.what();
    }
    QApplication::restoreOverrideCursor();
    job_->ExportFile = target;
    if (!failure.empty())
        messenger_.Show(MsgType::Error, "プレビューを作成できませんでした。\r\r[詳細情報]\r" + failure, MsgButtons::Ok);
    // The preview opens only after a fully created run.
    if (run == kRunCreated && OpenPreview) OpenPreview(html);
}

int TForm1::CreateIntermediateFile() {
    return korvel::CreateIntermediateFile(*job_, messenger_, [this] { StopAnimation(); });
}

void TForm1::Wizard1NextClick(bool finalState) {
    // Only the Finish click creates; Next clicks on earlier pages come here and return.
    if (!finalState) return;
    int run = kRunFailed;
    std::string escaped;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        run = RunLong("連動データの作成中", "連動データの作成中です…", [this] { return CreateIntermediateFile(); });
    } catch (const FileError& ex) {
        // A FileError is worded by SaveFailureText with the export path; other exceptions get a
        // generic text with their detail.
        escaped = SaveFailureText(job_->ExportFile, ex.what());
    } catch (const std::exception& ex) {
        escaped = std::string("中間ファイルの作成中にエラーが発生しました。\r\r[詳細情報]\r") + ex.what();
    }
    QApplication::restoreOverrideCursor();
    // An error the run did not expect counts as a failed run, after its own text.
    if (!escaped.empty()) messenger_.Show(MsgType::Error, escaped, MsgButtons::Ok);
    // Created closes with kResultCreated, and the notice is skipped for a calling program.
    if (run == kRunCreated) {
        if (!argumentGiven_) messenger_.Show(MsgType::Information, kMsgCreated, MsgButtons::Ok);
        resultCode_ = kResultCreated;
        CloseByProgram();
    } else if (run == kRunStopped) {
        // A stopped run keeps the window open, with the cancelled code ready for a later close.
        resultCode_ = kResultCancelled;
    } else {
        // Every other outcome, escaped exceptions included, shows the failure and closes with
        // kResultFailed.
        messenger_.Show(MsgType::Error, kMsgCreateFailed, MsgButtons::Ok);
        resultCode_ = kResultFailed;
        CloseByProgram();
    }
}

}  // namespace korvel::wizard
