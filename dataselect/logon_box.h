#pragma once
// TLogonBox, the dialog "ログイン": the operator chooses where the data lives
// ("スタンドアロン" or "クライアント(C/S)"), enters the operator code and
// password; the system database of that place is connected and its procedure
// LOGONUSERTEST accepts the operator and registers the logon.
//
// Use (start-up):
//   TLogonBox box(dm, messenger, parent);
//   if (!box.Ready()) return false;
//   bool loggedOn = box.exec() == TLogonBox::kLoggedOn;
// exec() ends with kLoggedOn (1) once the operator is accepted: the
// environment settings then hold the connection mode, the server and login of
// its section of the product settings file, the login code, the operator's
// code, name, level and flags, and "CONNECT" holds the mode. It ends with
// kFailed (2) on キャンセル or when the logon broke after the registration
// (the program then ends). Wrong input leaves the dialog open.
//
// Connecting and the procedure run on a worker thread while the dialog keeps
// painting; the data module is not touched by this thread meanwhile. Every
// message goes through the messenger.
#include <string>

#include <QDialog>

#include "common/messages.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace korvel {

class TDM;
class TAppIniCreateBox;
struct LogonOutcome;

class TLogonBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kLoggedOn = 1;
    static constexpr int kFailed = 2;

    TLogonBox(TDM& dm, IMessenger& messenger, QWidget* parent = nullptr);
    ~TLogonBox() override;

    // True once the dialog and its initial setup dialog are built.
    bool Ready() const { return ready_; }
    // True while the database work runs (the dialog takes no input then).
    bool Busy() const { return busy_; }

    // キャンセル, Esc and the close button end with kFailed; ignored while busy.
    void reject() override;

    // The fields, for the tests and the screenshots.
    QRadioButton* StandAloneButton() const { return standAlone_; }
    QRadioButton* ClientServerButton() const { return clientServer_; }
    QPushButton* ServerSettingsButton() const { return serverSettings_; }
    QLineEdit* CodeEdit() const { return codeEdit_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    TAppIniCreateBox& IniBox() const { return *iniBox_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseMode(int mode);
    void OkClicked();
    void OpenServerSettings();
    void WrongCode();
    void ShowConnectFailure(const LogonOutcome& out);
    void LoggedOn(const LogonOutcome& out, int mode);
    void BrokenAfterCheck(const LogonOutcome& out);
    void SetBusy(bool busy);

    TDM& dm_;
    IMessenger& messenger_;
    TAppIniCreateBox* iniBox_ = nullptr;
    bool ready_ = false;
    bool busy_ = false;
    QLabel* intro_ = nullptr;
    QRadioButton* standAlone_ = nullptr;
    QRadioButton* clientServer_ = nullptr;
    QPushButton* serverSettings_ = nullptr;
    QLineEdit* codeEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* busyLabel_ = nullptr;
    QProgressBar* busyBar_ = nullptr;
};

}  // namespace korvel
