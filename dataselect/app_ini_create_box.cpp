/*
 * Builds the data server dialog and keeps the product settings file in step with the shared
 * settings returned by Env(). The section readers and writers copy between Env() and the file.
 * exec() first fills Env() through LoadFields and then the fields from Env(). OkClicked copies the
 * fields back into Env(), checks them, and writes the section of Env().connectionMode. The last
 * connection mode lives under APPLICATION/CONNECT. File errors arrive as exceptions, which exec
 * and OkClicked turn into messages.
 */
#include "dataselect/app_ini_create_box.h"

#include <filesystem>

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "dataselect/app_ini_create_box_hosts.h"
#include "dialogs/ui_text.h"
#include "platform/ini_file.h"

namespace korvel {
namespace {

// Section and key holding the last connection mode, read by ReadLastMode and written by
// StoreLastMode.
const char* const kApplication = "APPLICATION";
const char* const kConnect = "CONNECT";

// Only what a Windows-written file may hold as separators: the folder itself
// keeps its case.
std::string DataRootOf(const std::string& written) { return ToPlatformPath(TrimAscii(written)); }

}  // namespace

// ready_ is set only as the last step, so Ready() is false if any earlier step throws.
TAppIniCreateBox::TAppIniCreateBox(IMessenger& messenger, QWidget* parent) : QDialog(parent), messenger_(messenger) {
    setWindowTitle(ui::Text("データサーバーの設定"));
    setFont(ui::ProportionalFont(13));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ui::Text("データサーバーを利用するための設定をおこないます。"), this));
    layout->addWidget(new QLabel(ui::Text("データサーバーの情報を入力して下さい。"), this));

    auto* group = new QGroupBox(ui::Text("データサーバー"), this);
    auto* grid = new QGridLayout(group);
    auto* hostLabel = new QLabel(ui::Text("コンピュータ名:"), group);
    hostEdit_ = new QLineEdit(group);
    hostEdit_->setObjectName(QStringLiteral("hostEdit"));
    hostEdit_->setToolTip(ui::Text("接続先のコンピューター名またはIPアドレスを入力して下さい。"));
    hostEdit_->setMaxLength(253);
    hostLabel->setBuddy(hostEdit_);
    browseButton_ = new QPushButton(ui::Text("参照"), group);
    browseButton_->setToolTip(ui::Text("ネットワークに接続されているコンピュータを表示します。"));
    grid->addWidget(hostLabel, 0, 0);
    grid->addWidget(hostEdit_, 0, 1);
    grid->addWidget(browseButton_, 0, 2);

    // The data root on the server is a folder of its file system, typed or
    // chosen; it takes the place of a drive and a fixed path below it.
    auto* pathLabel = new QLabel(ui::Text("データの場所:"), group);
    dataPathEdit_ = new QLineEdit(group);
    dataPathEdit_->setObjectName(QStringLiteral("dataPathEdit"));
    dataPathEdit_->setToolTip(ui::Text("データパス名を入力して下さい。"));
    dataPathEdit_->setMinimumWidth(280);
    pathLabel->setBuddy(dataPathEdit_);
    folderButton_ = new QPushButton(ui::Text("フォルダ選択"), group);
    folderButton_->setToolTip(ui::Text("データを置いてあるフォルダを選択して下さい。"));
    grid->addWidget(pathLabel, 1, 0);
    grid->addWidget(dataPathEdit_, 1, 1);
    grid->addWidget(folderButton_, 1, 2);
    grid->setColumnStretch(1, 1);
    // Both column-2 buttons get the folder button's hinted width plus 16 pixels, so they line up.
    const int buttonWidth = folderButton_->sizeHint().width() + 16;
    folderButton_->setMinimumWidth(buttonWidth);
    browseButton_->setMinimumWidth(buttonWidth);

    // The database login is kept with the server but not offered for change.
    userEdit_ = new QLineEdit(group);
    userEdit_->setObjectName(QStringLiteral("userEdit"));
    passwordEdit_ = new QLineEdit(group);
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    // Hidden and disabled, yet still filled by LoadFields and read by OkClicked. Their loaded
    // login is what the user and password checks test, and it is written back unchanged.
    for (QLineEdit* hidden : {userEdit_, passwordEdit_}) {
        hidden->setEnabled(false);
        hidden->hide();
    }
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    cancelButton_ = new QPushButton(ui::Text("キャンセル"), this);
    okButton_->setDefault(true);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(okButton_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(browseButton_, &QPushButton::clicked, this, [this] { BrowseComputers(); });
    connect(folderButton_, &QPushButton::clicked, this, [this] { ChooseFolder(); });
    ready_ = true;
}

// Always returns true; any failure comes as an exception from the writer.
bool TAppIniCreateBox::WriteInitialContents() {
    WriteInitialProductSettings(Env().productSettingsFile);
    return true;
}

bool TAppIniCreateBox::WriteCurrentSection() {
    WriteProductSettingsSection(Env().productSettingsFile, Env().connectionMode);
    return true;
}

bool TAppIniCreateBox::ReadSection(int mode) {
    TEnvironment& e = Env();
    const IniFile ini(e.productSettingsFile);
    const std::string section = ProductSettingsSection(mode);
    const DefaultLogin login = LoadDefaultLogin(e.programFolder);
    e.serverHost = ini.ReadString(section, "HOSTNAME");
    // Only "YES" in any letter case sets the global flag. A missing key reads as "NO".
    e.globalFlag = UpperAscii(ini.ReadString(section, "GOGLOBAL", "NO")) == "YES";
    e.dataRootFolder = DataRootOf(ini.ReadString(section, "SYSDIR"));
    // A missing USER or PASSWORD falls back to the default login kept in the program folder.
    e.dbUser = UpperAscii(ini.ReadString(section, "USER", login.user));
    e.dbPassword = LowerAscii(ini.ReadString(section, "PASSWORD", login.password));
    // The group and server flags are not stored in the file, so each read clears them.
    e.groupFlag = false;
    e.serverFlag = false;
    e.serverFlag2 = false;
    return true;
}

int TAppIniCreateBox::ReadLastMode() {
    const std::string text = IniFile(Env().productSettingsFile).ReadString(kApplication, kConnect, "0");
    // The whole text must be a number; "1x" is no more a mode than "x".
    const std::size_t digits = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    // At most 9 digits, so std::stoi cannot overflow: 999999999 fits in an int.
    if (text.size() == digits || text.size() > digits + 9 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos)
        return 0;
    return std::stoi(text);
}

void TAppIniCreateBox::StoreLastMode(int mode) {
    // Modes outside 0 to 2 are ignored silently; the file stays as it was.
    if (mode < 0 || mode > 2) return;
    IniFile ini = OpenProductSettings(Env().productSettingsFile);
    ini.WriteString(kApplication, kConnect, std::to_string(mode));
    ini.UpdateFile();
}

bool TAppIniCreateBox::RunInitialSetup() { return WriteInitialContents(); }

void TAppIniCreateBox::LoadFields() {
    std::error_code ec;
    // Mode 1 is read whatever Env().connectionMode is. If the file is missing, writing the current
    // section first creates it.
    if (!std::filesystem::exists(Env().productSettingsFile, ec)) WriteCurrentSection();
    ReadSection(1);
    const TEnvironment& e = Env();
    hostEdit_->setText(ui::Text(e.serverHost));
    // An empty data root shows the product's default server folder instead.
    dataPathEdit_->setText(ui::Text(e.dataRootFolder.empty() ? ProductSettings().serverDir : e.dataRootFolder));
    userEdit_->setText(ui::Text(e.dbUser));
    passwordEdit_->setText(ui::Text(e.dbPassword));
}

int TAppIniCreateBox::exec() {
    try {
        LoadFields();
    } catch (const std::exception& e) {
        messenger_.Show(MsgType::Error,
                        "iniファイルよりデータベース情報の取得に失敗しました。\r\r[詳細情報]\r" + std::string(e.what()),
                        MsgButtons::Ok);
        // A load failure shows the error and returns Rejected without ever showing the dialog.
        return QDialog::Rejected;
    }
    hostEdit_->setFocus();
    return QDialog::exec();
}

bool TAppIniCreateBox::Refuse(const char* message, QWidget* focus) {
    messenger_.Show(MsgType::Error, message, MsgButtons::Ok);
    // Focus moves only to a visible widget, so the hidden login fields are passed as nullptr.
    if (focus && focus->isVisible()) focus->setFocus();
    return false;
}

void TAppIniCreateBox::OkClicked() {
    TEnvironment& e = Env();
    // Env() takes the field values before any check, so a refused OK leaves them in the
    // environment settings.
    const std::string host = LowerAscii(TrimAscii(ui::ToStd(hostEdit_->text())));
    e.serverHost = host;
    e.dataRootFolder = DataRootOf(ui::ToStd(dataPathEdit_->text()));
    e.dbUser = UpperAscii(ui::ToStd(userEdit_->text()));
    e.dbPassword = LowerAscii(ui::ToStd(passwordEdit_->text()));
    e.globalFlag = false;
    e.groupFlag = false;
    e.serverFlag = false;
    e.serverFlag2 = false;
    switch (e.connectionMode) {
        // Mode 0 (local) needs no host and drops any typed one. Mode 1 needs a host. Any other
        // mode needs a host and sets the global flag.
        case 0: e.serverHost.clear(); break;
        case 1:
            if (host.empty()) {
                Refuse("コンピュータ名が指定されていません。\r入力してください。", hostEdit_);
                return;
            }
            break;
        default:
            e.globalFlag = true;
            if (host.empty()) {
                Refuse("コンピュータ名が指定されていません。\r", hostEdit_);
                return;
            }
            break;
    }
    if (TrimAscii(e.dbUser).empty()) {
        Refuse("データベースのユーザーが指定されていません。\r入力してください。", nullptr);
        return;
    }
    if (TrimAscii(e.dbPassword).empty()) {
        Refuse("データベースのパスワードが指定されていません。\r入力してください。", nullptr);
        return;
    }
    // A write failure is reported and the dialog stays open, so the user can retry or cancel.
    try {
        WriteCurrentSection();
    } catch (const std::exception& ex) {
        messenger_.Show(MsgType::Error,
                        "データサーバーの設定を保存できませんでした。\r\r[詳細情報]\r" + std::string(ex.what()),
                        MsgButtons::Ok);
        return;
    }
    // Closes with 1, the value callers test for a saved setting.
    done(1);
}

void TAppIniCreateBox::BrowseComputers() {
    TComputerBrowser browser(KnownHosts(), this);
    // A cancelled browser or an empty choice leaves the field as it was.
    if (browser.exec() == QDialog::Accepted && !browser.Chosen().empty())
        hostEdit_->setText(ui::Text(browser.Chosen()));
}

void TAppIniCreateBox::ChooseFolder() {
    QString start = dataPathEdit_->text();
    QString chosen = QFileDialog::getExistingDirectory(this, ui::Text("データの場所"), start);
    // QFileDialog returns an empty string on cancel, so the typed path is kept.
    if (!chosen.isEmpty()) dataPathEdit_->setText(chosen);
}

}  // namespace korvel
