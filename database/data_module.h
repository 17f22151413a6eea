#pragma once
// TDM: the single owner of every database connection, transaction and query
// of the program, and the operations on the system and company databases.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/messages.h"
#include "database/company_settings.h"
#include "database/data_infomation.h"
#include "database/deferred_timer.h"
#include "database/operator_settings.h"
#include "database/error_reporter.h"
#include "database/firebird/database.h"
#include "database/firebird/query.h"
#include "database/firebird/service.h"
#include "database/firebird/transaction.h"
#include "database/settings_registry.h"

namespace korvel {

// What the user is told when the company's basic settings cannot be read.
inline const char* const kMsgGetAccInfo = "基本情報の取得に失敗しました。\r";

// A login of the database server's administrator, asked for when it is
// needed and never stored. Empty: the installation's login.
struct TServerAdmin {
    std::string user;
    std::string password;
    bool Given() const { return !user.empty(); }
};

class TDM {
public:
    explicit TDM(IMessenger& messenger);
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // ---- components ----------------------------------------------------
    fb::Database IBDatabaseDEF;
    fb::Transaction IBTransactionDEF{IBDatabaseDEF, fb::TxKind::ReadCommitted};
    fb::Query IBQSysDefGet{IBDatabaseDEF, IBTransactionDEF};
    fb::Query IBQSysDefPut{IBDatabaseDEF, IBTransactionDEF};
    fb::Query QueryDef{IBDatabaseDEF, IBTransactionDEF};
    fb::Query IBSQLDEF{IBDatabaseDEF, IBTransactionDEF};

    fb::Database IBDatabaseDAT;
    fb::Transaction IBTransactionDAT{IBDatabaseDAT, fb::TxKind::ReadCommitted};
    fb::Transaction IBTransactionDATSS{IBDatabaseDAT, fb::TxKind::Concurrency};
    fb::Query IBQACC1{IBDatabaseDAT, IBTransactionDAT};
    fb::Query IBQACC2{IBDatabaseDAT, IBTransactionDAT};

    // The file-transfer database ("lmfileman.fdb" in the data root folder).
    fb::Database IBFileMan;
    fb::Transaction IBTransactionFileMan{IBFileMan, fb::TxKind::ReadCommitted};
    fb::Query IBQFileMan{IBFileMan, IBTransactionFileMan};

    // ---- process-wide settings owned by the module -----------------------
    TCompanySettings Company;
    TOperatorSettings Operator;

    // ---- deferred actions ------------------------------------------------
    // TimerFormClose closes the window whose handle is in its Tag;
    // TimerSyoriKidou starts the pending named process.
    TDeferredTimer TimerFormClose{[this] { TimerFormCloseTimer(); }};
    TDeferredTimer TimerSyoriKidou{[this] { TimerSyoriKidouTimer(); }};
    std::string PendingProcessName;
    int PendingProcessInt = 0;
    std::string PendingProcessParams;
    std::function<void(long long window)> CloseWindow;
    std::function<void(const std::string& name, int arg, const std::string& params)> StartNamedProcess;
    void TimerFormCloseTimer();
    void TimerSyoriKidouTimer();

    // A query bound to the system database ("ACCDEF") or the company database
    // (anything else; the snapshot transaction when asked).
    std::unique_ptr<fb::Query> CreateQuery(const std::string& databaseKey, bool snapshot);

    IMessenger& Messenger() { return messenger_; }
    TErrorReporter& Reporter() { return reporter_; }

    // ---- paths ---------------------------------------------------------
    // "host:folder/file" for a remote server, "folder/file" otherwise.
    std::string DatabasePath(const std::string& host, const std::string& folder, const std::string& file,
                             bool alwaysRemote = false) const;

    // ---- connections -----------------------------------------------------
    bool fnAccDefConnected(const std::string& host, int show);
    bool fnAccDatConnected(const std::string& host, const std::string& folder, bool lock);
    // Closes the company database. `release` gives a stand-alone data lock
    // back and `refresh` updates the data list's row, both with the data
    // set's description: read again, or with `asLocked` the one read when the
    // lock was taken, for a caller that changed nothing in the data set since.
    bool fnAccDatDisconnected(const std::string& folder, bool release, bool refresh, bool asLocked = false);
    // Opens a company database directly (no data folder, no lock), as the
    // command-line export does: a file of this computer, or one behind a
    // server in the engine's form ("127.0.0.1/3051:/path/lmacc.fdb").
    bool ConnectCompanyFile(const std::string& dbFile);

    // ---- data verification ----------------------------------------------
    // 1 data usable, 0 broken. Runs the installed routine when forced or when
    // the operator setting "データ破損チェック区" is 1.
    int CheckDataHook(const std::string& host, const std::string& folder, bool force, bool quiet);
    using VerificationRoutine = std::function<int(const std::string& host, const std::string& folder, bool quiet)>;
    void InstallVerification(VerificationRoutine r) { verification_ = std::move(r); }
    void SetDataCheckSetting(int v) { dataCheckSetting_ = v; }

    // ---- system database ----------------------------------------------
    bool fnGetSysDef();
    bool fnPutSysDef();
    struct SysIniRow {
        long long reserve[5] = {};
        std::string sstr;
    };
    bool GetSysIni(int rec, SysIniRow& row);
    bool SetSysIni(int rec, const SysIniRow& row);
    std::optional<RegValue> funcGetSysReg(int code, const std::string& setting, const std::string& type,
                                          const std::string& def);
    std::optional<RegValue> funcGetSysReg(const std::string& setting, const std::string& type, const std::string& def);
    bool funcPutSysReg(int code, const std::string& setting, const std::string& type, const RegValue& value);
    bool funcPutSysReg(const std::string& setting, const std::string& type, const RegValue& value);
    void DeleteLogonInfo();
    void LoadGengoTable();
    // REC and ROWNO of a data folder's data-list row (0 when none).
    void GetDataListRec(const std::string& folder, int& rec, int& rowNo);
    std::string GetStyleText(int loginCode, const std::string& styleName);
    bool PutStyleText(int loginCode, const std::string& styleName, const std::string& text);

    // ---- server files ----------------------------------------------------
    bool ServerFileOperation(const std::string& mode, const std::string& path1, const std::string& path2);
    std::string ServerLongToShortFileName(const std::string& path);
    // Location 0: this machine's files; 1 or 2: the database server's.
    bool DirectoryExistsAt(int location, const std::string& path);
    bool MakeDirectoryAt(int location, const std::string& path);
    bool RemoveDirectoryAt(int location, const std::string& path, bool toTrash);
    bool FileExistsAt(int location, const std::string& path);
    bool DeleteFileAt(int location, const std::string& path, bool toTrash);
    bool MoveFileAt(int location, const std::string& from, const std::string& to);
    bool CopyFileAt(int location, const std::string& from, const std::string& to);
    std::string ShortPathAt(int location, const std::string& path);

    // ---- data sets ---------------------------------------------------------
    // Whether any client is attached to the system (kind 0) or company (1)
    // database of a folder.
    bool AccDatInConnection(int kind, const std::string& host, const std::string& folder);
    bool AccDatDropDatabase(const std::string& host, const std::string& folder);
    // Validation of a database file: true when sound, false when the
    // validation ran and found the file damaged. A validation that could not
    // run (server not reached, login, task or service refused) throws what
    // kept it from running: it says nothing about the file.
    bool ValidateFDB(bool tcp, const std::string& server, const std::string& path);
    // The installation's login on the service manager of `server` (empty:
    // the embedded engine), with the administrator role that a restore by
    // the server's administrator grants it in the restored database.
    fb::ServiceLogin ServiceLoginParams(const std::string& server) const;
    bool IsAllDataPermitted() const;
    bool fnGetExistsOpeDefSisetu();
    // Journal counts; failures pass to the caller.
    int GetYukouSiwakeCount(const std::string& branch);
    int GetUpDelSiwakeCount(const std::string& branch);
    int GetSiwakeCount(const std::string& branch);

    // ---- company data set ----------------------------------------------
    bool fnGetAccInfo();
    std::string fnGetDataBaseVer();
    bool fnExistence_Table(const std::string& table);
    bool fnExistence_Field(const std::string& table, const std::string& field);
    // Code and user code of a system account; failures pass to the caller.
    TSystemCode SetSystemCode(const std::string& accountName);

    // ---- backup and restore ---------------------------------------------
    // Each output line of a backup or restore, and a call now and then while
    // gbak runs (line empty then): the caller's window paints here.
    std::function<void(const std::string& line)> OnServiceOutput;
    // Backup through the engine's service (TCP: `server`'s service manager,
    // paths as the server sees them). The backup is made into a working file
    // ("lmacc.fb_" in the database's folder; beside the target, its name
    // followed by ".fb_", when direct) that replaces the target only once it
    // is complete, and is removed when the backup failed. Through a server
    // the server's procedures replace and remove files, in the
    // installation's folders only: a target elsewhere on the server is
    // written by the engine itself. Failures are reported here; false.
    bool BackupFDB(bool tcp, const std::string& server, bool direct, const std::string& target,
                   const std::string& database);
    // Restore through the engine's service into a new file beside the
    // database ("lmacc.fr_"), which replaces the database only after the
    // restore (and, for a company database, the clearing of OPINF) succeeded
    // and while no one is attached to it, and is removed (through a server:
    // by its procedures) when anything failed. The company connection is
    // closed in every case.
    // Through a server, `admin` (when given) creates the new file (the
    // installation's login may not create databases there) and grants the
    // installation's login the administrator role in it, so that the login
    // still backs it up and verifies it. Failures are reported here; false.
    bool RestoreFDB(bool tcp, const std::string& server, bool activeIndexes, const std::string& backupFile,
                    const std::string& database, const TServerAdmin& admin = {});
    // The same with gbak from PATH, the password in its environment only.
    // For "127.0.0.1" these are the service operations on this computer. A
    // backup's failures throw with the user's message; a restore's are
    // reported here (a missing backup file: false, nothing shown).
    bool BackupWithGbak(const std::string& host, const std::string& backupFile, const std::string& database);
    bool RestoreWithGbak(const std::string& host, bool activeIndexes, const std::string& backupFile,
                         const std::string& database, const TServerAdmin& admin = {});
    // Connects the file-transfer database (host empty: the configured one);
    // false, silently, when it is missing or does not connect.
    bool fnFileManConnected(const std::string& host);

private:
    void LoadAccInfo();
    // After a restore into `work`: OPINF cleared for a company database, then
    // `work` replaces `target` (server: by the server procedures). Throws.
    // A restore by the server's administrator (`admin` given, through a
    // server) first grants the installation's login the administrator role
    // in `work`.
    void FinishRestore(const std::string& openPrefix, int location, const std::string& work,
                       const std::string& target, bool company, const TServerAdmin& admin);
    // Connects `db` to `path` with the installation's login, any earlier
    // connection closed first; throws.
    void Attach(fb::Database& db, const std::string& path);
    bool OpenCompany(const std::string& path, const std::string& host, const std::string& folder, bool lock);
    fb::ConnectParams LoginParams() const;

    bool DataCheckEnabled();

    IMessenger& messenger_;
    TErrorReporter reporter_;
    std::optional<TDataInfoRec> lockedAs_;  // the description written with the data lock held
    VerificationRoutine verification_;
    int dataCheckSetting_ = 1;
};

// Whether a database path names the file `fileName` ("lmacc.fdb"), in any
// letter case: the test of backups and restores for "our data".
bool IsDatabaseFileNamed(const std::string& path, const std::string& fileName);

// Display names of the data type and code type; throw std::runtime_error
// with the user's message for a type this program cannot handle.
std::string DataTypeName(int dataType);
std::string CodeTypeName(int dataType, int codeType, bool combined);

}  // namespace korvel
