#pragma once
// TBackupRestoreThread: one backup, restore, copy or rebuild job of the data
// selection screens. The worker thread only sequences: every step that
// touches the data module runs on the main thread (the one that calls
// WaitFor) while the worker waits, so the module is never used from two
// threads, and the main thread paints between steps and on every output line
// of the engine (TDM::OnServiceOutput).
//
//   TBackupRestoreThread job(dm);
//   job.JobKind = TBackupRestoreThread::kBackup;
//   job.DatabasePath = folder + "/lmacc.fdb";
//   job.BackupFile = file;
//   job.Run();            // Start, then WaitFor
//   if (job.Failed) show(job.ErrorOperation, job.ErrorCode, job.ErrorMessage1, job.ErrorMessage2);
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "database/backup_trailer.h"
#include "database/data_module.h"

namespace korvel {

class TDM;

class TBackupRestoreThread {
public:
    enum JobKinds { kBackup = 0, kRestore = 1, kCopy = 2, kRebuild = 3 };
    enum TransferMethods { kServices = 0, kFileTransfer = 1 };

    explicit TBackupRestoreThread(TDM& dm);
    ~TBackupRestoreThread();  // waits for a started worker
    TBackupRestoreThread(const TBackupRestoreThread&) = delete;
    TBackupRestoreThread& operator=(const TBackupRestoreThread&) = delete;

    // ---- the job -----------------------------------------------------------
    int JobKind = kBackup;
    int TransferMethod = kServices;
    std::string ServerHost;     // empty or "127.0.0.1": this computer
    std::string DatabasePath;   // as the server sees it (no host part)
    std::string DatabasePath2;  // copy target
    std::string BackupFile;     // a file of this computer
    bool RestoreFlag = true;    // restore with the indexes active
    // Creates the restored database on a server whose installation login may
    // not (restore, copy and rebuild); empty: that login.
    TServerAdmin ServerAdmin;
    bool WriteTrailer = false;  // company backups: append the description
    TBackupTrailer Trailer;
    // Personal numbers: kept for the subsystem that manages them, which is
    // not part of this program; no data set uses them here.
    bool UseMyNumber = false;
    bool IncludeMyNumber = false;
    bool ClearMyNumber = false;

    // ---- the outcome -------------------------------------------------------
    bool Result = false;
    bool Failed = false;
    std::string ErrorOperation;  // "BackupDatabase" or "RestoreDatabase"
    std::string ErrorCode;       // "100", "101", "200", "201", "202"
    std::string ErrorMessage1;
    std::string ErrorMessage2;

    // Called on the main thread while it waits between steps.
    std::function<void()> OnIdle;

    void Start();
    // Main thread: runs the steps the worker hands over until it has ended.
    void WaitFor();
    void Run() {
        Start();
        WaitFor();
    }

private:
    void Execute();
    // Worker: has `step` run on the main thread and waits for it.
    void Synchronize(const std::function<void()>& step);

    bool MyNumberStep(bool restore);
    bool BackupStep();
    bool RestoreStep();
    bool CopyStep(const std::string& target);
    bool TransferBackup();
    bool TransferRestore();
    void SetError(const char* operation, const char* code, const char* message1, const char* message2 = "");

    TDM& dm_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable cv_;
    const std::function<void()>* pending_ = nullptr;
    bool stepDone_ = false;
    bool finished_ = false;
};

}  // namespace korvel
