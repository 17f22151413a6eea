#pragma once
// TForm1: the wizard window. It logs the operator on when first shown, leads
// through the pages (welcome, data set, file, summary), connects the chosen
// company data set and, on Finish, writes the intermediate file. Closing
// releases every connection in a fixed order and tells a calling program how
// the run ended.
//
// Long work (connecting, shared-data copies, the export) runs on one worker
// thread while the progress window animates; the data module then belongs to
// the worker alone. Every message goes through the messenger, which must be
// callable from that worker (QtMessenger is; tests answer from a script).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "app/wizard_rules.h"
#include "common/messages.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace korvel {

class TDM;
class TDataInfomation;
class TDataSentakuListCtl;
class TProcessHost;
class THojinZeiGenkaDataExport;

namespace ui {
class TxAnimeProgressDialog;
class TxWizard;
}  // namespace ui

namespace wizard {

class TDataInfoModel;

// What the program start hands the window.
struct TStartOptions {
    std::vector<std::string> arguments;  // after "--root R" was taken off
    std::string programFolder;           // where AppInfo.ini is read; empty: the executable's
    // Told the application title (the job's caption once configured).
    std::function<void(const std::string&)> setApplicationTitle;
    // Told the wizard window once it exists (message boxes stay above it).
    std::function<void(QWidget*)> setMainWindow;
};

// Result codes posted to a calling program.
constexpr int kResultCreated = 0;
constexpr int kResultCancelled = 1;
constexpr int kResultFailed = 2;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(IMessenger& messenger, const TStartOptions& options);
    ~TForm1() override;

    // False when the creation ended with a message: the program ends.
    bool Created() const { return created_; }
    // Configuration and data module; false after the failure message.
    bool InitializeApplication();

    int ResultCode() const { return resultCode_; }
    // Long work under way (its progress shows): the window stays open.
    bool Busy() const { return busy_; }
    bool StartedWithArgument() const { return argumentGiven_; }
    const TCallerArgument& Caller() const { return caller_; }
    bool LogonDone() const { return logonDone_; }
    bool DataConnected() const { return dataConnected_; }
    TDM* DataModule() const { return dm_.get(); }
    THojinZeiGenkaDataExport* Job() const { return job_.get(); }
    const std::string& DocumentsFolder() const { return documentsFolder_; }

    // ---- the work behind the pages (public for the tests) -------------------
    bool SelectAndConnectData(int processingType, bool openFirst);
    int ReceiveSharedData(bool automation);
    int StoreSharedData(bool automation);
    void BuildSummary();
    int CreateIntermediateFile();
    void ReleaseConnections();
    // The summary page's preview: the six schedules as HTML, made by a
    // creation run whose file goes nowhere, then opened with OpenPreview
    // (the desktop's browser; tests replace it).
    void btnPreviewClick();
    std::function<void(const std::string& htmlFile)> OpenPreview;

    // ---- components ---------------------------------------------------------
    ui::TxWizard* Wizard1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* Button1 = nullptr;  // Back
    QPushButton* Button2 = nullptr;  // Next
    QPushButton* btnCancel = nullptr;
    ui::TxAnimeProgressDialog* xAnimeProgressDialog1 = nullptr;
    // page1
    QWidget* Panel1 = nullptr;
    QPlainTextEdit* Memo1a = nullptr;
    QPlainTextEdit* Memo1b = nullptr;
    // page2
    QLabel* Label2a = nullptr;
    QPushButton* btnDataSentaku = nullptr;
    QTableView* listDataInfo = nullptr;
    QLabel* Label2c = nullptr;
    // page4 (null when started with an argument: the page is removed)
    QLabel* Label4a = nullptr;
    QGroupBox* GroupBox4a = nullptr;
    QLineEdit* Edit4a = nullptr;
    QPushButton* BitBtn4a = nullptr;
    QLabel* Label4b = nullptr;
    // page5
    QWidget* Panel2 = nullptr;
    QPlainTextEdit* Memo5a = nullptr;
    QPlainTextEdit* Memo5b = nullptr;
    QPushButton* btnPreview = nullptr;

    // The rows of listDataInfo (key, value).
    std::vector<std::pair<std::string, std::string>> DataInfoRows() const;

signals:
    // The window has closed (the program's loop ends).
    void Finished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void BuildComponents();
    void SetPageTexts();
    void FirstShown();
    bool RunLogon();
    bool RunInitialSetup();

    void Wizard1NextClicking(bool finalState, bool& allowChange);
    void Wizard1NextClick(bool finalState);
    void Wizard1PageChanged();
    void btnDataSentakuClick();
    void BitBtn4aClick();
    void btnCancelClick();
    bool CheckDataPage();
    void FillDataList();

    // Shows the progress window with `caption` and `text` while `work` runs
    // on the worker thread.
    template <class F>
    auto RunLong(const char* caption, const char* text, F&& work);
    void StopAnimation();
    void CloseByProgram();
    void DisconnectSystemDatabase();
    void PollDeferredTimers();

    bool AutomaticSharedData() const;
    TDataSentakuListCtl& ListCtl();

    IMessenger& messenger_;
    TStartOptions options_;
    bool created_ = false;

    // Window state, as the start-up and the pages use it.
    TCallerArgument caller_;
    bool argumentGiven_ = false;
    std::string systemDrive_;
    int resultCode_ = kResultFailed;
    bool dataConnected_ = false;
    bool logonDone_ = false;
    std::unique_ptr<TDataSentakuListCtl> listCtl_;
    std::unique_ptr<TDataInfomation> dataInfo_;
    std::string failureMessage_;
    std::string documentsFolder_;
    std::string previousDataFolder_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<TProcessHost> processHost_;  // the entry table's slots
    std::unique_ptr<THojinZeiGenkaDataExport> job_;

    TDataInfoModel* dataInfoModel_ = nullptr;
    QTimer* deferredTimers_ = nullptr;
    bool firstShown_ = false;
    bool closingByProgram_ = false;
    bool released_ = false;
    bool busy_ = false;
};

}  // namespace wizard
}  // namespace korvel
