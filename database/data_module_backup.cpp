// Backup and restore of the system and company databases: the engine's
// services, gbak, and the file-transfer database.
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "database/data_module.h"
#include "database/firebird/service.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/process.h"

namespace korvel {
namespace fs = std::filesystem;
namespace {

const char* const kMsgBackup = "データベースのバックアップに失敗しました。";
const char* const kMsgRestore = "データベースのリストアに失敗しました。";
const char* const kMsgMove = "データベースバックアップファイルのMoveに失敗しました。";
const char* const kMsgGbakBackupError = "バックアップ中にエラーが発生しました。";
const char* const kMsgGbakRestoreError = "レストア中にエラーが発生しました。";
const char* const kMsgGbakBackupStart = "バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。";
const char* const kMsgGbakRestoreStart = "レストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。";
const char* const kMsgTargetInUse = "復元先のデータベースに他の接続があるため、置き換えられません。";
const char* const kMsgTargetIsDatabase = "バックアップファイルとしてデータベースそのものが指定されています。";
const char* const kMsgNotAFile = "バックアップファイルが通常のファイルではありません。";
const char* const kFileManDb = "lmfileman.fdb";
const char* const kSqlAttachments =
    "SELECT COUNT(*) AS RECCNT FROM MON$ATTACHMENTS\n"
    "WHERE MON$ATTACHMENT_ID<>CURRENT_CONNECTION AND MON$SYSTEM_FLAG=0";

// "folder/stem" + ext: a working file beside `path`.
std::string Beside(const std::string& path, const std::string& name) {
    fs::path p(path);
    return (p.parent_path() / name).string();
}

std::string WithExtension(const std::string& fileName, const std::string& ext) {
    return fs::path(fileName).replace_extension(ext).string();
}

// Removes a file of this computer that a failed step left; a link is removed
// itself, never followed.
void RemoveQuietly(const std::string& path) { ::unlink(path.c_str()); }

// Replaces `target` by `work` on this computer: a rename, or an atomic copy
// when the two lie on different file systems.
void ReplaceLocal(const std::string& work, const std::string& target) {
    std::error_code ec;
    fs::rename(work, target, ec);
    if (!ec) {
        const int dir = ::open(fs::path(target).parent_path().empty() ? "." : fs::path(target).parent_path().c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return;
    }
    if (ec != std::errc::cross_device_link) throw std::runtime_error(std::string(kMsgMove) + "\r" + ec.message());
    CopyFileAtomically(work, target);
    RemoveQuietly(work);
}

// Clients attached to a database other than the asking one; 0 when the file
// is not there.
long long OtherAttachments(const std::string& path, const fb::ConnectParams& login) {
    fb::Database probe;
    probe.SetDatabaseName(path);
    probe.SetParams(login);
    try {
        probe.Connect();
    } catch (const fb::DatabaseError& e) {
        if (e.EngineCode() == fb::code::kIoError) return 0;
        throw;
    }
    fb::Transaction tx(probe, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    fb::Query q(probe, tx);
    q.SetSql(kSqlAttachments);
    q.Open();
    const long long n = q.FieldByName("RECCNT").AsInt64();
    q.Close();
    tx.Commit();
    return n;
}

// A backup written over its own database would replace the data with the
// backup of it.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

std::string GbakLog() {
    std::string folder = Env().tempFolder.empty() ? fs::temp_directory_path().string() : Env().tempFolder;
    MakeFolder(folder);
    return folder + "/gbak.log";
}

// The working file of a backup into `target`: beside it, named after the
// whole file name, so that two targets of one folder (two operators'
// transfer files) never share one.
std::string BackupWorkFile(const std::string& target) {
    return Beside(target, fs::path(target).filename().string() + ".fb_");
}

// Whether the server's procedures may replace `target` by `work`: they act
// in the installation's folders on the server only.
bool ServerCanReplace(TDM& dm, const std::string& server, const std::string& work, const std::string& target) {
    if (!dm.IBDatabaseDEF.Connected()) dm.fnAccDefConnected(server, 0);
    const std::string from = fs::path(work).parent_path().string(), to = fs::path(target).parent_path().string();
    return dm.DirectoryExistsAt(1, from) && (from == to || dm.DirectoryExistsAt(1, to));
}

// Removes a working file that a failed step left: on this computer itself,
// on a server by its procedures. The step's own failure is what is reported.
void DiscardWorkFile(TDM& dm, bool remote, const std::string& server, const std::string& work) {
    if (!remote) return RemoveQuietly(work);
    try {
        if (!dm.IBDatabaseDEF.Connected()) dm.fnAccDefConnected(server, 0);
        dm.DeleteFileAt(1, work, false);
    } catch (const std::exception&) {
    }
}

// Says why a backup or restore failed: the engine's errors with their
// details, any other failure with its text.
void ReportFailure(TDM& dm, const std::exception_ptr& failure, const char* where, const char* message) {
    try {
        std::rethrow_exception(failure);
    } catch (const fb::DatabaseError& e) {
        dm.Reporter().Report(e, where, message, true);
    } catch (const std::exception& e) {
        dm.Reporter().ShowPlainError(message, e.what());
    }
}

// A restore into `work` failed: the company database closed, the working
// file removed, the failure reported.
void RestoreFailed(TDM& dm, const std::exception_ptr& failure, bool remote, const std::string& server,
                   const std::string& work) {
    dm.fnAccDatDisconnected("", false, false);
    DiscardWorkFile(dm, remote, server, work);
    ReportFailure(dm, failure, "TDM.RestoreFDB", kMsgRestore);
}

// The login of a restore: the administrator's through a server when one was
// given (its rights there come with the role only), the installation's
// otherwise.
fb::ServiceLogin JobLogin(const TDM& dm, bool remote, const std::string& server, const TServerAdmin& admin) {
    if (remote && admin.Given()) return {server, admin.user, admin.password, fb::kAdminRole};
    return dm.ServiceLoginParams(remote ? server : std::string());
}

// A login name as the engine keeps it (unquoted names are upper case), as a
// quoted identifier.
std::string QuotedLogin(const std::string& user) {
    std::string out = "\"";
    for (char c : UpperAscii(user)) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A database restored by the server's administrator belongs to that
// administrator, and the engine lets only the owner and administrators back
// it up or verify it. The installation's login, which owned it before, gets
// the administrator role in it; its service work asks for that role.
void GrantInstallationAdmin(const std::string& path, const TServerAdmin& admin) {
    fb::Database db;
    db.SetDatabaseName(path);
    db.SetParams({admin.user, admin.password, "SJIS_0208", 3, fb::kAdminRole});
    db.Connect();
    fb::Transaction tx(db, fb::TxKind::ReadCommitted);
    tx.StartTransaction();
    fb::Query q(db, tx);
    q.SetSql(std::string("GRANT ") + fb::kAdminRole + " TO USER " + QuotedLogin(Env().dbUser));
    q.ExecSQL();
    tx.Commit();
}

// Runs gbak with `login`: the user on the command line, the password in its
// environment only. Returns the log's text; throws `startFailure` when gbak
// cannot be started and `errorMessage` + log when the log says "ERROR" or
// gbak failed.
std::string RunGbak(std::vector<std::string> args, const fb::ServiceLogin& login, const std::string& log,
                    const char* startFailure, const char* errorMessage,
                    const std::function<void(const std::string&)>& onWait) {
    RemoveQuietly(log);
    std::vector<std::string> argv = {"gbak", "-user", login.user};
    if (!login.role.empty()) argv.insert(argv.end(), {"-role", login.role});
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = RunProcess(argv, {{"ISC_USER", login.user}, {"ISC_PASSWORD", login.password}}, true,
                                 [&] {
                                     if (onWait) onWait("");
                                 });
    if (!r.started) throw std::runtime_error(startFailure);
    std::string text;
    try {
        text = ReadWholeFile(log);
    } catch (const FileError&) {
    }
    // gbak that failed without a word in its log failed all the same.
    if (text.find("ERROR") != std::string::npos || r.exitCode != 0)
        throw std::runtime_error(std::string(errorMessage) + "\r" + (text.empty() ? r.output : text));
    return text;
}

}  // namespace

bool IsDatabaseFileNamed(const std::string& path, const std::string& fileName) {
    return LowerAscii(fs::path(path).filename().string()) == LowerAscii(fileName);
}

bool TDM::BackupFDB(bool tcp, const std::string& server, bool direct, const std::string& target,
                    const std::string& database) {
    const bool remote = tcp && !server.empty();
    std::string work = direct ? BackupWorkFile(target) : Beside(database, WithExtension(ProductSettings().backupFile, ".fb_"));
    bool sameFile = false;
    try {
        if (!remote && SameFile(target, database)) throw std::runtime_error(kMsgTargetIsDatabase);
        // A target outside the installation's folders on the server is
        // written by the engine itself, as gbak writes it: nothing else
        // could replace it there.
        if (remote && !ServerCanReplace(*this, server, work, target)) work = target;
        sameFile = LowerAscii(work) == LowerAscii(target);
        if (!remote) RemoveQuietly(work);
        {
            fb::ServiceManager svc(ServiceLoginParams(remote ? server : std::string()));
            svc.Backup(database, work, [&](const std::string& line) {
                if (OnServiceOutput) OnServiceOutput(line);
            });
        }
        if (!sameFile) {
            if (!remote)
                ReplaceLocal(work, target);
            else if (!MoveFileAt(1, work, target))
                throw std::runtime_error(kMsgMove);
        }
        return true;
    } catch (const std::exception&) {
        if (!sameFile) DiscardWorkFile(*this, remote, server, work);
        ReportFailure(*this, std::current_exception(), "TDM.BackupFDB", kMsgBackup);
    }
    return false;
}

void TDM::FinishRestore(const std::string& openPrefix, int location, const std::string& work,
                        const std::string& target, bool company, const TServerAdmin& admin) {
    struct CompanyCloser {
        TDM& dm;
        ~CompanyCloser() { dm.fnAccDatDisconnected("", false, false); }
    } closer{*this};
    if (location != 0 && admin.Given()) GrantInstallationAdmin(openPrefix + work, admin);
    if (company) {
        // Who was working in the data when it was saved is no one now.
        Attach(IBDatabaseDAT, openPrefix + work);
        fb::OwnTransaction own(IBTransactionDAT);
        IBQACC1.SetSql("DELETE FROM OPINF");
        IBQACC1.ExecSQL();
        own.Commit();
        fnAccDatDisconnected("", false, false);
    }
    if (OtherAttachments(openPrefix + target, LoginParams()) > 0) throw std::runtime_error(kMsgTargetInUse);
    if (location == 0) {
        ReplaceLocal(work, target);
    } else {
        if (!IBDatabaseDEF.Connected()) fnAccDefConnected(openPrefix.substr(0, openPrefix.size() - 1), 0);
        if (!MoveFileAt(location, work, target)) throw std::runtime_error(kMsgMove);
    }
}

bool TDM::RestoreFDB(bool tcp, const std::string& server, bool activeIndexes, const std::string& backupFile,
                     const std::string& database, const TServerAdmin& admin) {
    const bool remote = tcp && !server.empty();
    const bool company = IsDatabaseFileNamed(database, ProductSettings().companyDbFile);
    const std::string work = Beside(database, WithExtension(fs::path(database).filename().string(), ".fr_"));
    try {
        // The engine would wait on a FIFO or a device for ever.
        std::error_code ec;
        if (!remote && fs::exists(backupFile, ec) && !fs::is_regular_file(backupFile, ec))
            throw std::runtime_error(kMsgNotAFile);
        if (!remote) RemoveQuietly(work);
        {
            fb::ServiceManager svc(JobLogin(*this, remote, server, admin));
            svc.Restore(backupFile, work, activeIndexes, [&](const std::string& line) {
                if (OnServiceOutput) OnServiceOutput(line);
            });
        }
        FinishRestore(remote ? server + ":" : std::string(), remote ? 1 : 0, work, database, company, admin);
        return true;
    } catch (const std::exception&) {
        RestoreFailed(*this, std::current_exception(), remote, server, work);
    }
    return false;
}

bool TDM::BackupWithGbak(const std::string& host, const std::string& backupFile, const std::string& database) {
    if (host == "127.0.0.1") return BackupFDB(false, "", false, backupFile, database);
    const std::string work = BackupWorkFile(backupFile);
    const std::string db = host.empty() ? database : host + ":" + database;
    if (host.empty() && SameFile(backupFile, database))
        throw std::runtime_error(std::string(kMsgGbakBackupError) + "\r" + kMsgTargetIsDatabase);
    RemoveQuietly(work);
    try {
        RunGbak({"-b", "-g", "-y", GbakLog(), db, work}, JobLogin(*this, false, "", {}), GbakLog(), kMsgGbakBackupStart,
                kMsgGbakBackupError, OnServiceOutput);
        ReplaceLocal(work, backupFile);
    } catch (...) {
        RemoveQuietly(work);
        throw;
    }
    return true;
}

bool TDM::RestoreWithGbak(const std::string& host, bool activeIndexes, const std::string& backupFile,
                          const std::string& database, const TServerAdmin& admin) {
    if (host == "127.0.0.1") return RestoreFDB(false, "", activeIndexes, backupFile, database);
    std::error_code ec;
    if (!fs::is_regular_file(backupFile, ec)) return false;
    const bool remote = !host.empty();
    const bool company = IsDatabaseFileNamed(database, ProductSettings().companyDbFile);
    const std::string work = Beside(database, WithExtension(fs::path(database).filename().string(), ".fr_"));
    const std::string prefix = remote ? host + ":" : std::string();
    try {
        if (!remote) RemoveQuietly(work);
        std::vector<std::string> args = {"-rep", "-bu", "4096", "-p", "16384"};
        if (!activeIndexes) args.push_back("-i");
        args.push_back("-y");
        args.push_back(GbakLog());
        args.push_back(backupFile);
        args.push_back(prefix + work);
        RunGbak(args, JobLogin(*this, remote, host, admin), GbakLog(), kMsgGbakRestoreStart, kMsgGbakRestoreError,
                OnServiceOutput);
        FinishRestore(prefix, remote ? 1 : 0, work, database, company, admin);
        return true;
    } catch (const std::exception&) {
        RestoreFailed(*this, std::current_exception(), remote, host, work);
    }
    return false;
}

bool TDM::fnFileManConnected(const std::string& host) {
    if (IBFileMan.Connected()) return true;
    const std::string h = host.empty() ? Env().serverHost : host;
    const std::string& root = Env().dataRootFolder;
    try {
        const bool server = Env().connectionMode == 1 || Env().connectionMode == 2;
        if (!server && !fs::is_regular_file(root + "/" + kFileManDb)) return false;
        if (server && IBDatabaseDEF.Connected() && !FileExistsAt(1, root + "/" + kFileManDb)) return false;
        Attach(IBFileMan, DatabasePath(h, root, kFileManDb));
        return IBFileMan.Connected();
    } catch (const std::exception&) {
        try {
            IBFileMan.Disconnect();
        } catch (...) {
            IBFileMan.ForceClose();
        }
        return false;
    }
}

}  // namespace korvel
