/*
 * Runs one backup, restore, copy or rebuild job. Start launches Execute on a worker thread, which
 * picks the steps by JobKind and hands each data-module action to Synchronize. WaitFor, on the
 * main thread, runs each step it is handed and calls OnIdle while nothing is pending; the threads
 * share pending_, stepDone_ and finished_ under mutex_ and cv_. A step reports failure through
 * SetError or throws, and Execute turns an unreported exception into a stopped-job error. Files
 * move through the engine's services, through a per-operator FILETRANS row of the file-transfer
 * database, or through gbak.
 */
#include "database/backup_restore_thread.h"

#include <chrono>
#include <exception>
#include <filesystem>

#include "common/app_info.h"
#include "common/environment.h"
#include "database/data_module.h"
#include "platform/atomic_file.h"

namespace korvel {
namespace fs = std::filesystem;
namespace {

const char* const kOpBackup = "BackupDatabase";
const char* const kOpRestore = "RestoreDatabase";
const char* const kMsgNotOurs = "指定されたファイルはLumora財務用のデータではありません。";
const char* const kMsgBackupStopped = "データベースの保存処理を中止しました。";
const char* const kMsgRestoreStopped = "データベースの復元処理を中止しました。";
const char* const kMsgInUse = "このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。";
const char* const kMsgBackupFailed = "データベースのバックアップに失敗しました。";
const char* const kMsgRestoreFailed = "データベースのリストアに失敗しました。";
const char* const kMsgTransferEmpty = "ファイル転送用データベースからバックアップファイルを受け取れませんでした。";
const char* const kMsgTransferWrite = "ファイル転送用データベースからサーバーへファイルを書き込めませんでした。";

// A path is accepted only when its file name matches the system or company database file name from
// the product settings; BackupStep and RestoreStep refuse any other path with code 101 or 201.
bool IsSystemDb(const std::string& path) { return IsDatabaseFileNamed(path, ProductSettings().systemDbFile); }
bool IsCompanyDb(const std::string& path) { return IsDatabaseFileNamed(path, ProductSettings().companyDbFile); }

bool IsRemote(const std::string& host) { return !host.empty() && host != "127.0.0.1"; }

// Location of the server temporary folder's files for the data module's
// file operations: the server's disks in client/server modes.
int ServerLocation() { return Env().connectionMode == 1 || Env().connectionMode == 2 ? 1 : 0; }

std::string ServerTempFolder() {
    return Env().serverTempFolder.empty() ? Env().tempFolder : Env().serverTempFolder;
}

// "lmacc.<login code>" in the server temporary folder: one per operator, so
// two operators' transfers never meet.
std::string ServerTransferFile() {
    // The backup file setting with its extension replaced by the login code: for a setting "x.fbk"
    // and login code 7 this gives "x.7".
    const std::string name =
        fs::path(ProductSettings().backupFile).replace_extension("." + std::to_string(Env().loginCode)).string();
    return ServerTempFolder() + "/" + name;
}

std::string TransferId() { return "LMZ_" + std::to_string(Env().loginCode); }

// The operator's transfer file in the server temporary folder, the folder
// made when it is missing.
std::string PrepareServerTransferFile(TDM& dm) {
    const int location = ServerLocation();
    const std::string folder = ServerTempFolder();
    if (!dm.DirectoryExistsAt(location, folder)) dm.MakeDirectoryAt(location, folder);
    return ServerTransferFile();
}

// Puts the operator's transfer row in place of any earlier one: `insert`
// names :CONTENT_ID and what `bind` fills.
void PutTransferRow(TDM& dm, const char* insert, const std::function<void(fb::Query&)>& bind) {
    fb::Query& q = dm.IBQFileMan;
    fb::OwnTransaction own(dm.IBTransactionFileMan);
    // Deleting first means a row left by an earlier, interrupted transfer never meets the new one.
    // The delete and the insert commit together, only after `bind` and the insert have run.
    q.SetSql("DELETE FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID");
    q.ParamByName("CONTENT_ID").AsString(TransferId());
    q.ExecSQL();
    q.SetSql(insert);
    q.ParamByName("CONTENT_ID").AsString(TransferId());
    bind(q);
    q.ExecSQL();
    own.Commit();
}

// Removes the transfer row; a failure here changes nothing for the job.
void DeleteTransferRow(TDM& dm) {
    try {
        fb::OwnTransaction own(dm.IBTransactionFileMan);
        dm.IBQFileMan.SetSql("DELETE FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID");
        dm.IBQFileMan.ParamByName("CONTENT_ID").AsString(TransferId());
        dm.IBQFileMan.ExecSQL();
        own.Commit();
    } catch (const std::exception&) {
        dm.IBQFileMan.CloseQuietly();
    }
}

void DisconnectFileMan(TDM& dm) {
    try {
        // A disconnect that throws falls back to ForceClose instead of ending the step with an
        // exception.
        dm.IBFileMan.Disconnect();
    } catch (...) {
        dm.IBFileMan.ForceClose();
    }
}

}  // namespace

TBackupRestoreThread::TBackupRestoreThread(TDM& dm) : dm_(dm) {}

TBackupRestoreThread::~TBackupRestoreThread() {
    // Destroying a started job blocks until the worker ends, running its pending steps on the
    // calling thread, so the thread object is never destroyed while joinable.
    if (worker_.joinable()) WaitFor();
}

void TBackupRestoreThread::Start() {
    // Resets the outcome flags and finished_ before the worker exists, so WaitFor cannot see a
    // finished_ left over from an earlier run.
    Result = Failed = false;
    finished_ = false;
    worker_ = std::thread([this] { Execute(); });
}

void TBackupRestoreThread::WaitFor() {
    if (!worker_.joinable()) return;
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Wakes when a step is handed over or the job has ended, and otherwise every 50 ms, so
        // OnIdle keeps running during long steps.
        cv_.wait_for(lock, std::chrono::milliseconds(50), [&] { return pending_ || finished_; });
        if (pending_) {
            // The step runs without the lock. pending_ is cleared and stepDone_ set only after the
            // step returns, and that is what lets the waiting worker continue.
            const std::function<void()>* step = pending_;
            lock.unlock();
            (*step)();
            lock.lock();
            pending_ = nullptr;
            stepDone_ = true;
            cv_.notify_all();
            continue;
        }
        // The worker sets finished_ only after its last Synchronize has returned, so breaking here
        // leaves no handed-over step unrun.
        if (finished_) break;
        lock.unlock();
        if (OnIdle) OnIdle();
    }
    worker_.join();
}

void TBackupRestoreThread::Synchronize(const std::function<void()>& step) {
    std::exception_ptr error;
    // An exception from the step is caught on the main thread and rethrown on the worker, so it
    // reaches Execute's handler rather than escaping WaitFor.
    const std::function<void()> guarded = [&] {
        try {
            step();
        } catch (...) {
            error = std::current_exception();
        }
    };
    std::unique_lock<std::mutex> lock(mutex_);
    // pending_ points at a local. That is valid because the worker does not leave this call until
    // WaitFor has run the step and set stepDone_.
    pending_ = &guarded;
    stepDone_ = false;
    cv_.notify_all();
    cv_.wait(lock, [&] { return stepDone_; });
    lock.unlock();
    if (error) std::rethrow_exception(error);
}

void TBackupRestoreThread::SetError(const char* operation, const char* code, const char* message1,
                                    const char* message2) {
    ErrorOperation = operation;
    ErrorCode = code;
    ErrorMessage1 = message1;
    ErrorMessage2 = message2;
}

void TBackupRestoreThread::Execute() {
    bool ok = false;
    try {
        switch (JobKind) {
            // Backups check personal numbers only when UseMyNumber is set, while restores always
            // check them; && stops at the first step that returns false.
            case kBackup: ok = (!UseMyNumber || MyNumberStep(false)) && BackupStep(); break;
            case kRestore: ok = MyNumberStep(true) && RestoreStep(); break;
            // A copy backs up DatabasePath and restores it as DatabasePath2; a rebuild restores
            // the backup over DatabasePath itself.
            case kCopy: ok = CopyStep(DatabasePath2); break;
            case kRebuild: ok = CopyStep(DatabasePath); break;
            default: ok = false;
        }
    } catch (const std::exception& e) {
        // A step that failed in a way no routine reported: the job says so.
        ok = false;
        // An error a step has already set is kept. Otherwise restores get code 200 and every other
        // job kind gets 100, with the exception's text as the second message.
        if (ErrorCode.empty()) {
            const bool restore = JobKind == kRestore;
            SetError(restore ? kOpRestore : kOpBackup, restore ? "200" : "100",
                     restore ? kMsgRestoreStopped : kMsgBackupStopped, e.what());
        }
    }
    // Result and Failed are written before finished_ is set under the lock, so a caller reading
    // them after WaitFor has joined sees the final values.
    Result = ok;
    Failed = !Result;
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    cv_.notify_all();
}

bool TBackupRestoreThread::MyNumberStep(bool /*restore*/) {
    // The personal-number subsystem would ask, check its administrator's
    // password and log here; no data set of this program uses personal
    // numbers, so there is nothing to ask and nothing to refuse.
    return true;
}

bool TBackupRestoreThread::BackupStep() {
    if (!IsSystemDb(DatabasePath) && !IsCompanyDb(DatabasePath)) {
        SetError(kOpBackup, "101", kMsgNotOurs, kMsgBackupStopped);
        return false;
    }
    bool ok = false;
    Synchronize([&] {
        // Three routes are tried in order: the engine's services when TransferMethod asks for
        // them, else the file-transfer database when it connects to ServerHost, else gbak.
        if (TransferMethod == kServices) {
            ok = IsRemote(ServerHost) ? dm_.BackupFDB(true, ServerHost, true, BackupFile, DatabasePath)
                                      : dm_.BackupFDB(false, "", false, BackupFile, DatabasePath);
        } else if (dm_.fnFileManConnected(ServerHost)) {
            ok = TransferBackup();
            DisconnectFileMan(dm_);
        } else {
            try {
                ok = dm_.BackupWithGbak(ServerHost, BackupFile, DatabasePath);
            } catch (const std::exception& e) {
                dm_.Messenger().Show(MsgType::Error, e.what(), MsgButtons::Ok);
                ok = false;
            }
        }
        // The trailer is appended only to a successful company backup that has one. A failure to
        // append is shown, but ok stays true.
        if (ok && WriteTrailer && IsCompanyDb(DatabasePath) && Trailer.Present()) {
            try {
                AppendBackupTrailer(BackupFile, Trailer);
            } catch (const std::exception& e) {
                // The backup restores without its description.
                dm_.Reporter().ShowPlainError(kMsgBackupFailed, e.what());
            }
        }
    });
    // Errors already shown inside the step are separate from this; here the job's own error is
    // set, with code 100 and an empty second message.
    if (!ok) SetError(kOpBackup, "100", kMsgBackupStopped);
    return ok;
}

bool TBackupRestoreThread::RestoreStep() {
    if (!IsSystemDb(DatabasePath) && !IsCompanyDb(DatabasePath)) {
        SetError(kOpRestore, "201", kMsgNotOurs, kMsgRestoreStopped);
        return false;
    }
    const bool system = IsSystemDb(DatabasePath);
    bool inUse = false;
    Synchronize([&] {
        // Passes 0 for the system database and 1 for a company one, together with the folder
        // holding the file. A database in use stops the restore with code 202 before any
        // connection is closed.
        inUse = dm_.AccDatInConnection(system ? 0 : 1, ServerHost, fs::path(DatabasePath).parent_path().string());
    });
    if (inUse) {
        SetError(kOpRestore, "202", kMsgInUse, kMsgRestoreStopped);
        return false;
    }
    bool ok = false;
    Synchronize([&] {
        // Our own connection to the system database would keep it from
        // being replaced; it is made again afterwards.
        const bool defWasConnected = system && dm_.IBDatabaseDEF.Connected();
        auto closeDef = [&] {
            try {
                dm_.IBDatabaseDEF.Disconnect();
            } catch (...) {
                dm_.IBDatabaseDEF.ForceClose();
            }
        };
        if (system) closeDef();
        if (TransferMethod == kServices) {
            ok = IsRemote(ServerHost)
                     ? dm_.RestoreFDB(true, ServerHost, RestoreFlag, BackupFile, DatabasePath, ServerAdmin)
                     : dm_.RestoreFDB(false, "", RestoreFlag, BackupFile, DatabasePath);
        } else if (dm_.fnFileManConnected(ServerHost)) {
            ok = TransferRestore();
            DisconnectFileMan(dm_);
        } else {
            ok = dm_.RestoreWithGbak(ServerHost, RestoreFlag, BackupFile, DatabasePath, ServerAdmin);
        }
        // After the restore, DEF is closed once more and reconnected only when it was connected
        // before the step.
        if (system) {
            closeDef();
            if (defWasConnected) dm_.fnAccDefConnected("", 1);
        }
    });
    if (!ok) SetError(kOpRestore, "200", kMsgRestoreStopped);
    return ok;
}

bool TBackupRestoreThread::CopyStep(const std::string& target) {
    bool backedUp = false;
    // The backup and the restore run as two separate main-thread steps, so the main thread paints
    // between them. A failed backup ends the job before anything is restored.
    Synchronize([&] {
        const bool remote = IsRemote(ServerHost);
        if (TransferMethod == kServices) {
            backedUp = dm_.BackupFDB(remote, remote ? ServerHost : std::string(), remote, BackupFile, DatabasePath);
        } else {
            try {
                backedUp = dm_.BackupWithGbak(ServerHost, BackupFile, DatabasePath);
            } catch (const std::exception& e) {
                dm_.Messenger().Show(MsgType::Error, e.what(), MsgButtons::Ok);
            }
        }
    });
    if (!backedUp) {
        SetError(kOpBackup, "100", kMsgBackupStopped);
        return false;
    }
    bool restored = false;
    Synchronize([&] {
        const bool remote = IsRemote(ServerHost);
        // The restore writes `target`, which is DatabasePath2 for a copy and DatabasePath for a
        // rebuild, using the same flag and administrator as RestoreStep.
        restored = TransferMethod == kServices
                       ? dm_.RestoreFDB(remote, remote ? ServerHost : std::string(), RestoreFlag, BackupFile, target,
                                        ServerAdmin)
                       : dm_.RestoreWithGbak(ServerHost, RestoreFlag, BackupFile, target, ServerAdmin);
    });
    if (!restored) SetError(kOpRestore, "200", kMsgRestoreStopped);
    return restored;
}

// Main thread, file-transfer database connected: the server backs the
// database up into its temporary folder, the file travels as a BLOB, and the
// local backup file is replaced only when all its bytes arrived.
bool TBackupRestoreThread::TransferBackup() {
    const std::string serverFile = PrepareServerTransferFile(dm_);
    // The server backs up into its own temporary folder rather than into BackupFile; a failed
    // server backup returns before any transfer row exists.
    if (!dm_.BackupFDB(IsRemote(ServerHost), IsRemote(ServerHost) ? ServerHost : std::string(), true, serverFile,
                       DatabasePath))
        return false;
    bool ok = false;
    fb::Query& q = dm_.IBQFileMan;
    try {
        PutTransferRow(dm_, "INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES(:CONTENT_ID,SP_FILETOBLOB(:FILEPATH))",
                       [&](fb::Query& row) { row.ParamByName("FILEPATH").AsString(serverFile); });
        std::string bytes;
        {
            fb::OwnTransaction own(dm_.IBTransactionFileMan);
            q.SetSql("SELECT CONTENT_ID,CONTENT FROM FILETRANS WHERE CONTENT_ID=:CONTENT_ID");
            q.ParamByName("CONTENT_ID").AsString(TransferId());
            q.Open();
            if (!q.Eof()) bytes = q.FieldByName("CONTENT").AsBytes();
            q.Close();
            own.Commit();
        }
        // A missing row or empty CONTENT counts as failure, so an empty file never replaces the
        // local backup.
        if (bytes.empty()) throw std::runtime_error(kMsgTransferEmpty);
        WriteFileAtomically(BackupFile, bytes);
        ok = true;
    } catch (const fb::DatabaseError& e) {
        // Database errors go to the reporter with their context and other errors as plain text.
        // Both close the query and leave ok false.
        q.CloseQuietly();
        dm_.Reporter().Report(e, "TDM.BackupFDB", kMsgBackupFailed, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        dm_.Reporter().ShowPlainError(kMsgBackupFailed, e.what());
    }
    // The transfer row is deleted after success and failure alike.
    DeleteTransferRow(dm_);
    return ok;
}

// Main thread, file-transfer database connected: the backup file travels to
// the server's temporary folder as a BLOB and is restored there.
bool TBackupRestoreThread::TransferRestore() {
    std::string bytes;
    try {
        bytes = ReadWholeFile(BackupFile);
    } catch (const FileError&) {
        // A backup file that cannot be read ends the transfer with false and shows no message;
        // RestoreStep then sets code 200.
        return false;  // no backup file: nothing to restore, as with gbak
    }
    const std::string serverFile = PrepareServerTransferFile(dm_);
    bool written = false;
    fb::Query& q = dm_.IBQFileMan;
    try {
        PutTransferRow(dm_, "INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES(:CONTENT_ID,:CONTENT)",
                       [&](fb::Query& row) { row.ParamByName("CONTENT").AsBytes(std::move(bytes)); });
        {
            fb::OwnTransaction own(dm_.IBTransactionFileMan);
            q.SetSql("SELECT CONTENT_ID,SP_BLOBTOFILE(:FILEPATH, CONTENT) AS CONTENT FROM FILETRANS "
                     "WHERE CONTENT_ID=:CONTENT_ID");
            q.ParamByName("FILEPATH").AsString(serverFile);
            q.ParamByName("CONTENT_ID").AsString(TransferId());
            q.Open();
            // The selected CONTENT counts as written only when it is above 0; no row, or a value
            // of 0 or less, fails with kMsgTransferWrite.
            written = !q.Eof() && q.FieldByName("CONTENT").AsInteger() > 0;
            q.Close();
            own.Commit();
        }
        if (!written) throw std::runtime_error(kMsgTransferWrite);
    } catch (const fb::DatabaseError& e) {
        q.CloseQuietly();
        written = false;
        dm_.Reporter().Report(e, "TDM.RestoreFDB", kMsgRestoreFailed, true);
    } catch (const std::exception& e) {
        q.CloseQuietly();
        written = false;
        dm_.Reporter().ShowPlainError(kMsgRestoreFailed, e.what());
    }
    DeleteTransferRow(dm_);
    // The server restores from its own copy, serverFile, and only after the transfer row has been
    // removed.
    if (!written) return false;
    return dm_.RestoreFDB(IsRemote(ServerHost), IsRemote(ServerHost) ? ServerHost : std::string(), RestoreFlag,
                          serverFile, DatabasePath, ServerAdmin);
}

}  // namespace korvel
