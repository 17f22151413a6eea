#pragma once
// TDM: the single owner of every database connection, transaction and query
// of the program, and the operations on the system and company databases.
#include <functional>
#include <string>

#include "common/messages.h"
#include "database/company_settings.h"
#include "database/error_reporter.h"
#include "database/firebird/database.h"
#include "database/firebird/query.h"
#include "database/firebird/transaction.h"

namespace korvel {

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

    // ---- process-wide settings owned by the module -----------------------
    TCompanySettings Company;

    IMessenger& Messenger() { return messenger_; }
    TErrorReporter& Reporter() { return reporter_; }

    // ---- paths ---------------------------------------------------------
    // "host:folder/file" for a remote server, "folder/file" otherwise.
    std::string DatabasePath(const std::string& host, const std::string& folder, const std::string& file,
                             bool alwaysRemote = false) const;

    // ---- connections -----------------------------------------------------
    bool fnAccDefConnected(const std::string& host, int show);
    bool fnAccDatConnected(const std::string& host, const std::string& folder, bool lock);
    bool fnAccDatDisconnected(const std::string& folder, bool release, bool refresh);
    // Opens a company database file directly (no data folder, no lock), as
    // the command-line export does.
    bool ConnectCompanyFile(const std::string& dbFile);

    // ---- data verification ----------------------------------------------
    // 1 data usable, 0 broken. Runs the installed routine when forced or when
    // the operator setting "データ破損チェック区" is 1.
    int CheckDataHook(const std::string& host, const std::string& folder, bool force, bool quiet);
    using VerificationRoutine = std::function<int(const std::string& host, const std::string& folder, bool quiet)>;
    void InstallVerification(VerificationRoutine r) { verification_ = std::move(r); }
    void SetDataCheckSetting(int v) { dataCheckSetting_ = v; }

    // ---- company data set ----------------------------------------------
    bool fnGetAccInfo();
    std::string fnGetDataBaseVer();
    bool fnExistence_Table(const std::string& table);
    bool fnExistence_Field(const std::string& table, const std::string& field);
    // Code and user code of a system account; failures pass to the caller.
    TSystemCode SetSystemCode(const std::string& accountName);

private:
    void LoadAccInfo();
    bool OpenCompany(const std::string& path, const std::string& host, const std::string& folder, bool lock);
    fb::ConnectParams LoginParams() const;

    bool DataCheckEnabled();

    IMessenger& messenger_;
    TErrorReporter reporter_;
    VerificationRoutine verification_;
    int dataCheckSetting_ = 1;
};

// Display names of the data type and code type; throw std::runtime_error
// with the user's message for a type this program cannot handle.
std::string DataTypeName(int dataType);
std::string CodeTypeName(int dataType, int codeType, bool combined);

}  // namespace korvel
