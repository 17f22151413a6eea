#include "database/data_verification.h"
#include "database/sql_text.h"

#include "common/app_info.h"
#include "common/environment.h"
#include "database/data_infomation.h"
#include "database/data_module.h"

namespace korvel {
namespace {

const char* const kMsgBroken =
    "データ検証の結果、このデータは破損している恐れがあります。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
    "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。";

const char* const kMsgNotVerified =
    "データ検証を実行できませんでした。\r"
    "データが破損しているかどうかは確認できていません。";

const char* const kSqlMarkParent[] = {"UPDATE DATALIST SET DATA_STATUS=1", "WHERE REC=:REC"};
const char* const kSqlMarkChild[] = {"UPDATE CHILD_DATALIST SET DATA_STATUS=1", "WHERE REC=:REC AND ROWNO=:ROWNO"};


// DATA_STATUS 1 on the data set's row of the data list (its child row when
// the folder is a consolidation child). Needs the system database. The mark
// is a courtesy: a failure here is logged, never shown, reconnected or made
// the end of the program, and the damage is reported all the same.
void MarkBrokenInDataList(TDM& dm, const std::string& folder) {
    if (!dm.IBDatabaseDEF.Connected()) return;
    fb::Query& q = dm.IBSQLDEF;
    try {
        int rec = 0, rowNo = 0;
        dm.GetDataListRec(folder, rec, rowNo);
        if (rec == 0) return;
        fb::OwnTransaction own(dm.IBTransactionDEF);
        q.SetSql(rowNo > 0 ? SqlLines(kSqlMarkChild) : SqlLines(kSqlMarkParent));
        q.ParamByName("REC").AsInteger(rec);
        if (rowNo > 0) q.ParamByName("ROWNO").AsInteger(rowNo);
        q.ExecSQL();
        own.Commit();
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        try {
            dm.Reporter().Log(e, "TDM.CheckDataHook");
        } catch (const std::exception&) {
        }
    } catch (const std::exception&) {
        // The information file still carries the mark.
        q.CloseQuietly();
    }
}

}  // namespace

DataVerification VerifyDataSet(TDM& dm, const std::string& host, const std::string& folder, bool quiet) {
    const std::string f = folder.empty() ? Env().selectedDataFolder : folder;
    std::string path = f;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    path += "/" + ProductSettings().companyDbFile;
    const bool tcp = !host.empty() && host != "127.0.0.1";
    // A file attached by anyone else cannot be validated: the engine refuses
    // with 335544325 ("secondary server attachments cannot validate
    // databases"), which ValidateFDB counts as sound, so a data set that is
    // merely in use is never marked broken. Nor is one whose validation could
    // not run at all: that is a failure of its own, and the data stays usable.
    try {
        if (dm.ValidateFDB(tcp, tcp ? host : std::string(), path)) return DataVerification::Sound;
    } catch (const fb::DatabaseError& e) {
        try {
            dm.Reporter().Log(e, "TDM.ValidateFDB");
        } catch (const std::exception&) {
        }
        if (!quiet) dm.Reporter().ShowEngineError(e, kMsgNotVerified);
        return DataVerification::NotVerified;
    } catch (const std::exception& e) {
        if (!quiet) dm.Reporter().ShowFailure(e, kMsgNotVerified);
        return DataVerification::NotVerified;
    }
    if (!quiet) dm.Messenger().Show(MsgType::Error, kMsgBroken, MsgButtons::Ok);
    MarkBrokenInDataList(dm, f);
    TDataInfomation info(dm);
    info.WriteStatus(f, datasts::kBroken);
    return DataVerification::Broken;
}

int VerifyCompanyData(TDM& dm, const std::string& host, const std::string& folder, bool quiet) {
    return VerifyDataSet(dm, host, folder, quiet) == DataVerification::Broken ? 0 : 1;
}

void InstallDataVerification(TDM& dm) {
    dm.InstallVerification(
        [&dm](const std::string& host, const std::string& folder, bool quiet) { return VerifyCompanyData(dm, host, folder, quiet); });
}

}  // namespace korvel
