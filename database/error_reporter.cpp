/*
 * Logs, explains and shows database failures, and decides whether the program goes on. Report is
 * the entry point: it logs through Log, which builds two lines and hands them to WriteErrorLog,
 * then shows at most one box and either requests termination, reconnects or stops there. The
 * shared environment's terminating flag ties the calls together: once Report or EndForGood sets
 * it, every later Report returns at once, without logging or showing anything.
 */
#include "database/error_reporter.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/environment.h"
#include "database/data_module.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"

namespace korvel {
namespace {

const char* kTerminateTail =
    "[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）\r"
    "アプリケーションが終了しましたら再起動して下さい。\r";
const char* kSharedNote = "\r※注意 共有サーバーのデータ利用時は自動保管されません。\r";

// Local time as YYYY/MM/DD hh:mm:ss, the first field of each first log line.
std::string Now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

std::string LogComputerName() {
    const TEnvironment& e = Env();
    // An empty computer name is logged as ANONYMOUS in connection mode 2 and as PCNAME-ERROR in
    // any other mode.
    if (e.connectionMode == 2) return e.computerName.empty() ? "ANONYMOUS" : e.computerName;
    return e.computerName.empty() ? "PCNAME-ERROR" : e.computerName;
}

}  // namespace

bool IsConnectionLost(long engineCode) {
    return engineCode == fb::code::kNetworkFailed || engineCode == fb::code::kNetReadError ||
           engineCode == fb::code::kNetWriteError;
}

void WriteErrorLog(const std::string& logFolder, const std::string& line1, const std::string& line2) {
    std::string bytes = ToCp932(line1) + "\r\n" + ToCp932(line2) + "\r\n";
    std::string base = logFolder + "/ErrFbAccess";
    // A link planted in place of either file is refused or replaced, never followed.
    AppendToFile(base + ".log", bytes);
    // The .log file keeps every report; the .txt file holds only the latest one.
    WriteFileAtomically(base + ".txt", bytes);
}

void TErrorReporter::Log(const fb::DatabaseError& e, const std::string& location) {
    const TEnvironment& env = Env();
    char head[64];
    std::snprintf(head, sizeof head, "%d", env.loginCode);
    // Serial, AppVer and DataVer stay empty; DBName is the server host, a colon and the company
    // database's name.
    std::string line1 = Now() + "," + LogComputerName() + "," + head + ",Serial=,AppVer=,DBName=" + env.serverHost +
                        ":" + dm_.IBDatabaseDAT.DatabaseName() + ",DataVer=";
    std::string line2 = "Error=" + location + " [" + std::to_string(e.EngineCode()) + "] (" +
                        std::to_string(e.SqlCode()) + ") " + ExplainEngineCode(e.EngineCode(), e.SqlCode()) + "," +
                        e.EngineMessage();
    WriteErrorLog(env.logFolder, line1, line2);
}

void TErrorReporter::Report(const fb::DatabaseError& e, const std::string& location, const std::string& message,
                            bool recovery) {
    TEnvironment& env = Env();
    if (env.terminating) return;
    std::string explanation = ExplainEngineCode(e.EngineCode(), e.SqlCode());
    Log(e, location);

    std::string text = message;
    // A consistency failure replaces whatever message the caller passed with the explanation and
    // the termination notice.
    if (e.EngineCode() == fb::code::kConsistency) {
        env.terminating = true;
        text = explanation + "\r\r" + kTerminateTail;
    }
    if (!text.empty()) {
        if (env.terminating) {
            if (env.connectionMode == 0) text += kSharedNote;
            messenger_.Show(MsgType::Error, text, MsgButtons::Ok);
        } else if (!IsConnectionLost(e.EngineCode())) {
            ShowEngineError(e, text);
        }
    }
    if (env.terminating) {
        messenger_.RequestTerminate();
        return;
    }
    // Reconnecting runs only when the caller allows recovery and the program is not ending.
    if (recovery && IsConnectionLost(e.EngineCode())) Reconnect();
}

void TErrorReporter::Reconnect() {
    const std::string lost =
        std::string("何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。\r\r") +
        kTerminateTail;
    // Up to five forced closes; if the system database is still connected after them, reconnecting
    // fails. The system database is reopened before the company one.
    for (int i = 0; i < 5 && dm_.IBDatabaseDEF.Connected(); ++i) dm_.IBDatabaseDEF.ForceClose();
    bool ok = !dm_.IBDatabaseDEF.Connected();
    if (ok) {
        try {
            ok = dm_.fnAccDefConnected("", 1);
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) return EndForGood(lost);
    // The company database is reopened only when it has connection parameters; failing to reopen
    // it ends the program as for the system database.
    bool hadCompany = !dm_.IBDatabaseDAT.Params().empty();
    for (int i = 0; i < 5 && dm_.IBDatabaseDAT.Connected(); ++i) dm_.IBDatabaseDAT.ForceClose();
    if (hadCompany) {
        ok = !dm_.IBDatabaseDAT.Connected() && dm_.fnAccDatConnected("", Env().selectedDataFolder, false);
        if (!ok) return EndForGood(lost);
    }
}

void TErrorReporter::EndForGood(const std::string& text) {
    TEnvironment& env = Env();
    // Set before the message is shown, so every Report during the final message and shutdown
    // returns at once.
    env.terminating = true;
    std::string t = text;
    if (env.connectionMode == 0) t += kSharedNote;
    messenger_.Show(MsgType::Error, t, MsgButtons::Ok);
    messenger_.RequestTerminate();
}

void TErrorReporter::ShowEngineError(const fb::DatabaseError& e, const std::string& message) {
    ShowPlainError(message, "IBXエラーコード:" + std::to_string(e.EngineCode()) + "\r" + e.EngineMessage() + "\r" +
                                ExplainEngineCode(e.EngineCode(), e.SqlCode()));
}

void TErrorReporter::ShowPlainError(const std::string& message, const std::string& detail) {
    // Nothing is shown when both are empty; an empty detail shows the message alone.
    if (message.empty() && detail.empty()) return;
    std::string text = message;
    if (!detail.empty()) text += "\r\r[詳細情報]\r" + detail;
    messenger_.Show(MsgType::Error, text, MsgButtons::Ok);
}

}  // namespace korvel
