/*
 * Logon dialog: the user picks stand-alone or client/server mode and enters an operator code and
 * password, which are checked against the system database on a worker thread. OkClicked validates
 * the input and the mode's settings, runs CheckOnServer in the background while SetBusy locks the
 * dialog, and routes the LogonOutcome to ShowConnectFailure, BrokenAfterCheck or LoggedOn.
 * CheckOnServer reconnects, calls the LOGONUSERTEST procedure and, for a registered logon, has
 * ReadOperator fetch the operator's name and flags. The dialog ends with kLoggedOn or kFailed, and
 * can be neither cancelled nor closed while busy.
 */
#include "dataselect/logon_box.h"

#include <exception>
#include <optional>

#include <QCloseEvent>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "dataselect/app_ini_create_box.h"
#include "database/data_module.h"
#include "database/error_reporter.h"
#include "dialogs/ui_text.h"
#include "dialogs/worker.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"

namespace korvel {

// What the database side of a logon came to; filled on the worker thread,
// read on the main thread once it is done.
struct LogonOutcome {
    // NotConnected: the connection itself failed (also the default); Checked: the procedure
    // returned its row; Broken: the connection stood but the check failed, or a later step of the
    // logon did.
    enum class Stage { NotConnected, Checked, Broken };
    Stage stage = Stage::NotConnected;
    std::optional<fb::DatabaseError> dbError;  // the engine's failure, if any
    std::string otherError;                    // any other failure's text
    bool registered = false;                   // LOGONUSERLIST holds this logon
    // The procedure's NUM: 0 or 1 is a registered logon, -3 means the operator is already logged
    // on; -1 until the procedure answers.
    int num = -1;
    int loginCode = 0;
    int jobLevel = 0;
    std::string operatorName;
    bool office = false;
    bool myNumberAdmin = false;
};

namespace {

const char* const kSqlLogonUserTest =
    "SELECT NUM,LOGINCODE,JOBLEVEL FROM LOGONUSERTEST(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)";
const char* const kSqlOperatorName =
    "SELECT OPNAME,JIMUSHO,OKINIIRI FROM OPERATOR\n"
    "WHERE GROUPID=:GROUPID\n"
    "AND OPCODE=:OPCODE";
const char* const kSqlMyNumberAdmin =
    "SELECT MYNUMBER_ADM FROM OPERATOR\n"
    "WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)";
// Sent to the procedure as APPVERSION.
constexpr int kAppVersion = 2;

const char* const kMsgWrongCode = "コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。";
const char* const kMsgIniRead = "iniファイルよりデータベース情報の取得に失敗しました。";
const char* const kMsgServerHint = "[サーバー設定]ボタンを押して正しい情報を入力して下さい。";
const char* const kMsgAlreadyLoggedOn = "指定したユーザーは既にシステムへログインしているため、ログインできませんでした。";
const char* const kMsgConnectFailed = "財務システムデータベースの接続処理に失敗しました。";

// The operator code as typed: digits only ("0012" is 12); nullopt otherwise.
std::optional<int> OperatorCode(const std::string& text) {
    // At most nine digits keeps the value below 1,000,000,000, so stoi cannot overflow an int.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

// The operator's name and office flag, and the personal-number administrator
// flag. Their failures leave the defaults, as the logon itself stands.
void ReadOperator(TDM& dm, int groupId, LogonOutcome& out) {
    // Two separate transactions on the shared QueryDef, so a failure of the first read does not
    // stop the second; with several rows the last one's values stay.
    fb::Query& q = dm.QueryDef;
    try {
        fb::OwnTransaction own(dm.IBTransactionDEF);
        q.SetSql(kSqlOperatorName);
        q.ParamByName("GROUPID").AsInteger(groupId);
        q.ParamByName("OPCODE").AsInteger(out.loginCode);
        for (q.Open(); !q.Eof(); q.Next()) {
            out.operatorName = q.FieldByName("OPNAME").AsString();
            out.office = q.FieldByName("JIMUSHO").AsInteger() == 1;
        }
        q.Close();
        own.Commit();
    } catch (const std::exception&) {
        q.CloseQuietly();
        // Only the name is cleared; an office flag read before the failure stays.
        out.operatorName.clear();
    }
    try {
        fb::OwnTransaction own(dm.IBTransactionDEF);
        q.SetSql(kSqlMyNumberAdmin);
        q.ParamByName("GROUPID").AsInteger(groupId);
        q.ParamByName("OPCODE").AsInteger(out.loginCode);
        for (q.Open(); !q.Eof(); q.Next()) out.myNumberAdmin = q.FieldByName("MYNUMBER_ADM").AsInteger() == 1;
        q.Close();
        own.Commit();
    } catch (const std::exception&) {
        q.CloseQuietly();
        out.myNumberAdmin = false;
    }
}

// The database side of the logon, for the worker thread: connect the system
// database of the host afresh, let the procedure check and register the
// operator, then read the operator's own row.
LogonOutcome CheckOnServer(TDM& dm, const std::string& host, const std::string& pcName, int groupId, int code,
                           const std::string& password) {
    LogonOutcome out;
    try {
        // Disconnects first so the connection is made to the given host; a false result leaves the
        // stage NotConnected with a text of its own.
        dm.IBDatabaseDEF.Disconnect();
        if (!dm.fnAccDefConnected(host, 0)) out.otherError = "データベースに接続できませんでした。";
    } catch (const fb::DatabaseError& e) {
        out.dbError = e;
    } catch (const std::exception& e) {
        out.otherError = e.what();
    }
    // Returns with stage still NotConnected, which OkClicked sends to ShowConnectFailure.
    if (out.dbError || !out.otherError.empty()) return out;

    fb::Transaction& tx = dm.IBTransactionDEF;
    fb::Query& q = dm.QueryDef;
    try {
        // Started only when not active; the commit below ends it either way.
        if (!tx.InTransaction()) tx.StartTransaction();
        q.SetSql(kSqlLogonUserTest);
        q.ParamByName("PCNAME").AsString(pcName);
        q.ParamByName("GROUPID").AsInteger(groupId);
        q.ParamByName("OPCODE").AsInteger(code);
        q.ParamByName("APPVERSION").AsInteger(kAppVersion);
        q.ParamByName("PASWORD").AsString(password);
        q.Open();
        // A procedure that returns no row counts as a broken check through one of the handlers
        // below.
        if (q.Eof()) throw fb::DataAccessError("ログインの照合結果が返されませんでした。");
        out.num = q.FieldByName("NUM").AsInteger();
        out.loginCode = q.FieldByName("LOGINCODE").AsInteger();
        out.jobLevel = q.FieldByName("JOBLEVEL").AsInteger();
        q.Close();
        // The commit keeps what the procedure registered; after this point a later failure must
        // undo it (see BrokenAfterCheck).
        tx.Commit();
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        tx.RollbackQuietly();
        out.stage = LogonOutcome::Stage::Broken;
        out.dbError = e;
        return out;
    } catch (const std::exception& e) {
        q.CloseQuietly();
        tx.RollbackQuietly();
        out.stage = LogonOutcome::Stage::Broken;
        out.otherError = e.what();
        return out;
    }
    out.stage = LogonOutcome::Stage::Checked;
    // Only a registered logon reads the operator row; -3 and other answers leave the name and
    // flags at their defaults.
    out.registered = out.num == 0 || out.num == 1;
    if (out.registered) ReadOperator(dm, groupId, out);
    return out;
}

}  // namespace

TLogonBox::TLogonBox(TDM& dm, IMessenger& messenger, QWidget* parent)
    : QDialog(parent), dm_(dm), messenger_(messenger) {
    setWindowTitle(ui::Text("ログイン"));
    setFont(ui::ProportionalFont(13));
    iniBox_ = new TAppIniCreateBox(messenger, this);

    auto* layout = new QVBoxLayout(this);
    intro_ = new QLabel(this);
    layout->addWidget(intro_);

    auto* modes = new QGroupBox(this);
    auto* modeRow = new QHBoxLayout(modes);
    standAlone_ = new QRadioButton(ui::Text("スタンドアロン"), modes);
    standAlone_->setToolTip(ui::Text("このコンピュータで管理しているデータを処理します。"));
    clientServer_ = new QRadioButton(ui::Text("クライアント(C/S)"), modes);
    clientServer_->setToolTip(ui::Text("ネットワークに接続して、サーバーで管理しているデータを処理します。"));
    serverSettings_ = new QPushButton(ui::Text("サーバー設定"), modes);
    serverSettings_->setToolTip(ui::Text("データサーバーの情報を設定します。"));
    serverSettings_->setAutoDefault(false);
    modeRow->addWidget(standAlone_);
    modeRow->addWidget(clientServer_);
    modeRow->addStretch();
    modeRow->addWidget(serverSettings_);
    layout->addWidget(modes);

    auto* fields = new QGridLayout;
    auto* codeLabel = new QLabel(ui::Text("コード:"), this);
    codeEdit_ = new QLineEdit(this);
    codeEdit_->setObjectName(QStringLiteral("codeEdit"));
    // Nine characters and digits only, the same limits OperatorCode enforces, so a typed code
    // always parses.
    codeEdit_->setMaxLength(9);
    codeEdit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), codeEdit_));
    codeEdit_->setToolTip(ui::Text("オペレータコードを入力します。"));
    codeLabel->setBuddy(codeEdit_);
    auto* passwordLabel = new QLabel(ui::Text("パスワード:"), this);
    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit_->setMaxLength(16);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setToolTip(ui::Text("パスワードを入力します。"));
    passwordLabel->setBuddy(passwordEdit_);
    fields->addWidget(codeLabel, 0, 0);
    fields->addWidget(codeEdit_, 0, 1);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(passwordEdit_, 1, 1);
    fields->setColumnStretch(1, 1);
    layout->addLayout(fields);
    // The filter turns Enter in either field into a move of focus (see eventFilter).
    codeEdit_->installEventFilter(this);
    passwordEdit_->installEventFilter(this);

    // While connecting, the button row shows that work is going on; the
    // space is kept when hidden so the dialog does not jump.
    auto* buttons = new QHBoxLayout;
    busyLabel_ = new QLabel(ui::Text("接続しています..."), this);
    busyBar_ = new QProgressBar(this);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    busyBar_->setRange(0, 0);
    busyBar_->setTextVisible(false);
    busyBar_->setMaximumSize(80, 12);
    for (QWidget* w : {static_cast<QWidget*>(busyLabel_), static_cast<QWidget*>(busyBar_)}) {
        QSizePolicy sp = w->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        w->setSizePolicy(sp);
        w->hide();
        buttons->addWidget(w);
    }
    buttons->addStretch();
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    cancelButton_ = new QPushButton(ui::Text("キャンセル"), this);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    // The dialog keeps its computed size, so showing the busy row cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // toggled fires for the button turning off too; only the one turning on calls ChooseMode.
    connect(standAlone_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) ChooseMode(0);
    });
    connect(clientServer_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) ChooseMode(1);
    });
    connect(serverSettings_, &QPushButton::clicked, this, [this] { OpenServerSettings(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });

    intro_->setText(ui::Text(WithAppName("%s を利用するには、") + "\r" + "オペレータコードとパスワードを入力して下さい。"));
    int last = 0;
    try {
        // A nonzero last mode selects client/server; any other value, or an unreadable file,
        // selects stand-alone.
        last = iniBox_->ReadLastMode();
    } catch (const std::exception&) {
        // An unreadable file is reported when OK reads the mode's section.
    }
    (last != 0 ? clientServer_ : standAlone_)->setChecked(true);
    // Called directly as well, so the environment and the settings button are set even if no
    // toggled signal fires.
    ChooseMode(last != 0 ? 1 : 0);
    ready_ = iniBox_->Ready();
}

TLogonBox::~TLogonBox() = default;

// Writes the mode into the environment at once; the settings button is usable only in
// client/server mode and while not busy.
void TLogonBox::ChooseMode(int mode) {
    Env().connectionMode = mode;
    serverSettings_->setEnabled(mode == 1 && !busy_);
}

void TLogonBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The text is set again on each show, and focus starts in the code field.
    intro_->setText(ui::Text(WithAppName("%s を利用するには、") + "\r" + "オペレータコードとパスワードを入力して下さい。"));
    codeEdit_->setFocus();
}

bool TLogonBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter moves on instead of pressing a button: from the code to
            // the password, from the password to OK.
            if (watched == passwordEdit_) {
                okButton_->setFocus();
                return true;
            }
            if (watched == codeEdit_) {
                passwordEdit_->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLogonBox::reject() {
    // While the worker runs, Esc and Cancel do nothing; otherwise the dialog ends with kFailed.
    if (busy_) return;
    done(kFailed);
}

void TLogonBox::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Disables every input while busy; on return the settings button comes back only when
// client/server is checked.
void TLogonBox::SetBusy(bool busy) {
    busy_ = busy;
    for (QWidget* w : {static_cast<QWidget*>(standAlone_), static_cast<QWidget*>(clientServer_),
                       static_cast<QWidget*>(codeEdit_), static_cast<QWidget*>(passwordEdit_),
                       static_cast<QWidget*>(okButton_), static_cast<QWidget*>(cancelButton_)})
        w->setEnabled(!busy);
    serverSettings_->setEnabled(!busy && clientServer_->isChecked());
    busyLabel_->setVisible(busy);
    busyBar_->setVisible(busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TLogonBox::OpenServerSettings() {
    if (iniBox_->Ready()) iniBox_->exec();
}

void TLogonBox::WrongCode() {
    messenger_.Show(MsgType::Error, kMsgWrongCode, MsgButtons::Ok);
    codeEdit_->setFocus();
}

void TLogonBox::OkClicked() {
    if (busy_) return;
    // The mode is taken from the radio button and written to the environment before its ini
    // section is read.
    const int mode = clientServer_->isChecked() ? 1 : 0;
    Env().connectionMode = mode;
    try {
        iniBox_->ReadSection(mode);
    } catch (const std::exception&) {
        messenger_.Show(MsgType::Error, kMsgIniRead, MsgButtons::Ok);
        return;
    }
    const std::optional<int> code = OperatorCode(ui::ToStd(codeEdit_->text()));
    // Codes 0 to 9 are refused: "9" fails, "0012" passes as 12.
    if (!code || *code <= 9) {
        WrongCode();
        return;
    }
    const std::string password = ui::ToStd(passwordEdit_->text());
    // A character the databases' code page lacks can be in no password.
    if (std::string bytes; !AppendCp932(bytes, password)) {
        WrongCode();
        return;
    }
    TEnvironment& e = Env();
    // Client/server needs a server host and a data root that are not blank after trimming;
    // stand-alone skips both checks.
    if (mode == 1) {
        if (TrimAscii(e.serverHost).empty()) {
            messenger_.Show(MsgType::Error, std::string("データサーバーのコンピュータ名が設定されていません。\r") + kMsgServerHint,
                            MsgButtons::Ok);
            return;
        }
        if (TrimAscii(e.dataRootFolder).empty()) {
            messenger_.Show(MsgType::Error, std::string("データサーバー上のデータパスが設定されていません。\r") + kMsgServerHint,
                            MsgButtons::Ok);
            return;
        }
    }

    // Stays 0 unless LoggedOn sets it, so a failed attempt leaves no login code behind.
    e.loginCode = 0;
    // Read here on the main thread; the worker lambda sees only these copies, the code and the
    // password.
    const std::string host = e.serverHost, pcName = e.computerName;
    const int groupId = e.groupId;
    LogonOutcome out;
    SetBusy(true);
    try {
        // An exception thrown out of the background run is turned into a broken outcome, so every
        // path ends in the switch below.
        out = ui::RunInBackground([&] { return CheckOnServer(dm_, host, pcName, groupId, *code, password); });
    } catch (const std::exception& ex) {
        out.stage = LogonOutcome::Stage::Broken;
        out.otherError = ex.what();
    }
    // The dialog is enabled again before any message is shown, so the user can retry.
    SetBusy(false);

    switch (out.stage) {
        case LogonOutcome::Stage::NotConnected: ShowConnectFailure(out); return;
        case LogonOutcome::Stage::Broken: BrokenAfterCheck(out); return;
        case LogonOutcome::Stage::Checked: break;
    }
    // The dialog stays open for another attempt, as it does for a wrong code.
    if (out.num == -3) {
        messenger_.Show(MsgType::Error, kMsgAlreadyLoggedOn, MsgButtons::Ok);
        return;
    }
    if (!out.registered) {
        WrongCode();
        return;
    }
    LoggedOn(out, mode);
}

// Engine I/O errors and lost connections get a list of likely causes that differs between
// stand-alone and client/server; any other engine failure shows its code and explanation, and a
// non-engine failure its text.
void TLogonBox::ShowConnectFailure(const LogonOutcome& out) {
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kInformation, rec);
    const bool standAlone = Env().connectionMode == 0;
    auto set = [&rec](std::initializer_list<const char*> lines) {
        int i = 0;
        for (const char* l : lines) rec.lines[i++].text = l;
    };
    if (out.dbError) {
        const long code = out.dbError->EngineCode();
        if (code == fb::code::kIoError || IsConnectionLost(code)) {
            if (standAlone)
                set({"ログイン処理に失敗しました。以下の理由が考えられます。", "１）データファイルが見つからない。",
                     "２）別のプロセスがデータファイルを使用中。"});
            else
                set({"ログイン処理に失敗しました。以下の理由が考えられます。",
                     "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。",
                     "２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。",
                     "３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと"
                     "通信できる状態か確認して下さい。"});
        } else {
            set({kMsgConnectFailed, "[例外内容]"});
            rec.lines[2].text = "(IBXエラーコード:" + std::to_string(code) + ") " +
                                ExplainEngineCode(code, out.dbError->SqlCode());
        }
    } else {
        set({kMsgConnectFailed, "[例外内容]"});
        rec.lines[2].text = out.otherError;
    }
    messenger_.ShowMessage2(rec);
}

void TLogonBox::LoggedOn(const LogonOutcome& out, int mode) {
    TEnvironment& e = Env();
    // Combines group and login code, e.g. group 3 and login 12 give 30012, while operatorCode
    // keeps the login code alone.
    e.loginCode = e.groupId * 10000 + out.loginCode;
    e.operatorCode = out.loginCode;
    e.operatorName = out.operatorName;
    e.officeFlag = out.office;
    e.myNumberAdmin = out.myNumberAdmin;
    e.jobLevel = out.jobLevel;
    // Only client/server has a server temporary folder; stand-alone clears it.
    e.serverTempFolder = mode == 1 ? ServerTempFolderOf(e.dataRootFolder) : std::string();
    try {
        // Failing to store the last mode ends the logon as broken, so the registered logon is
        // deleted and the dialog fails.
        iniBox_->StoreLastMode(mode);
    } catch (const std::exception& ex) {
        LogonOutcome broken = out;
        broken.otherError = ex.what();
        BrokenAfterCheck(broken);
        return;
    }
    done(kLoggedOn);
}

void TLogonBox::BrokenAfterCheck(const LogonOutcome& out) {
    // The program ends after this: a logon registered on the way must not
    // lock the operator out of the next start.
    if (out.registered) dm_.DeleteLogonInfo();
    const std::string text = WithAppName("ログイン処理に失敗しました。\r%sを終了します。");
    // An engine failure goes to the reporter with location and without its own message, followed
    // by the end-of-program message; any other failure is shown once with its text.
    if (out.dbError) {
        dm_.Reporter().Report(*out.dbError, "TLogonBox.OKBtnClick", "", false);
        messenger_.Show(MsgType::Error, text, MsgButtons::Ok);
    } else {
        dm_.Reporter().ShowPlainError(text, out.otherError);
    }
    done(kFailed);
}

}  // namespace korvel
