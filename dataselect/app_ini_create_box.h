#pragma once
// TAppIniCreateBox owns the product settings file (Env().productSettingsFile):
// its initial contents, the section of each connection mode ("LOCAL",
// "SERVER", "SBC") read into and written from the environment settings, the
// last connection mode, and the dialog "データサーバーの設定" where the user
// names the data server of client/server mode.
//
// Use:
//   TAppIniCreateBox box(messenger, parent);
//   if (box.Ready()) ok = box.RunInitialSetup();        // start-up, not shown
//   if (box.Ready() && box.exec() == 1) { ... }         // "サーバー設定"
// The dialog closes with 1 after a successful OK (the section of the current
// connection mode, Env().connectionMode, is written) and 0 on キャンセル.
//
// Folders keep their case: this file system tells "Data" from "DATA", so the
// data root folder is stored and read exactly as written. The host name is
// lower-cased, the database user upper-cased, the password lower-cased.
#include <string>

#include <QDialog>

#include "common/messages.h"

class QLineEdit;
class QPushButton;

namespace korvel {

class TAppIniCreateBox : public QDialog {
    Q_OBJECT
public:
    explicit TAppIniCreateBox(IMessenger& messenger, QWidget* parent = nullptr);

    // True once the dialog is built; callers use it only then.
    bool Ready() const { return ready_; }

    // ---- the product settings file (throw FileError / EncodingError) ----
    // Initial contents from the environment settings: "APPLICATION" with
    // "CONNECT" "0", "LOCAL" from the environment, an empty "SERVER".
    bool WriteInitialContents();
    // The section of Env().connectionMode from the environment settings.
    bool WriteCurrentSection();
    // The section of `mode` into the environment settings (missing keys give
    // their defaults; a missing file reads as all defaults).
    bool ReadSection(int mode);
    // "CONNECT" of "APPLICATION"; 0 when missing or not a number.
    int ReadLastMode();
    // Stores `mode` as "CONNECT"; only modes 0 to 2 are written.
    void StoreLastMode(int mode);

    // Start-up's initial setup: writes the initial contents without showing
    // the dialog; a file that cannot be written throws, for start-up to
    // report as its failure.
    bool RunInitialSetup();

    // Loads the "SERVER" section into the fields (writing the current section
    // first when the file is missing), then shows the dialog modally.
    int exec() override;

    // The fields, for the tests and the screenshots.
    QLineEdit* HostEdit() const { return hostEdit_; }
    QLineEdit* DataPathEdit() const { return dataPathEdit_; }
    QLineEdit* UserEdit() const { return userEdit_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* BrowseButton() const { return browseButton_; }

    // Fills the fields from the "SERVER" section (what exec() does first).
    void LoadFields();

private:
    void OkClicked();
    void BrowseComputers();
    void ChooseFolder();
    bool Refuse(const char* message, QWidget* focus);

    IMessenger& messenger_;
    bool ready_ = false;
    QLineEdit* hostEdit_ = nullptr;
    QLineEdit* dataPathEdit_ = nullptr;
    QLineEdit* userEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace korvel
