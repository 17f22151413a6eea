// korvel-export: the creation run of the wizard without the wizard, for one
// data set or every data set of an installation. See kUsage.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "common/command_line.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "database/data_infomation.h"
#include "database/data_module.h"
#include "database/firebird/database.h"
#include "database/firebird/firebird_root.h"
#include "dataselect/data_sentaku_list_ctl.h"
#include "depreciation/data_set_hand_over.h"
#include "depreciation/data_set_opening.h"
#include "depreciation/hojinzei_genka_data_make.h"
#include "depreciation/schedule_preview.h"
#include "export/creation_run.h"
#include "export/product_startup.h"
#include "platform/atomic_file.h"
#include "platform/process.h"
#include "platform/stop_request.h"
#include "tools/batch_export.h"
#include "tools/tool_startup.h"

using namespace korvel;
namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage:\n"
    "  korvel-export [--root R] --company-db FILE --out OUT [--html FILE] [--function-id N]\n"
    "  korvel-export [--root R] --data N --out OUT [--html FILE] [--function-id N]\n"
    "  korvel-export [--root R] --data-code CODE --out OUT [--html FILE] [--function-id N]\n"
    "  korvel-export [--root R] --all --out-dir DIR [--jobs N] [--html]\n"
    "  korvel-export --help | -h | --version\n"
    "\n"
    "Writes the intermediate file of the depreciation schedules.\n"
    "  --company-db FILE  a company database: a path, or HOST[/PORT]:PATH behind a server\n"
    "  --data N           the data set of slot N of the data list\n"
    "  --data-code CODE   the data set with the data code CODE (consolidation children too)\n"
    "  --out OUT          the file to write; \"-\" is standard output. A device or a pipe is\n"
    "                     written in place; a symbolic link has the file it points to replaced\n"
    "  --html FILE        also a preview of the six schedules for a browser, made from\n"
    "                     the very data of the file (written only with the file); with\n"
    "                     --all, --html alone: each file's preview beside it, of the\n"
    "                     same name ending in .html\n"
    "  --all              every data set of the installation (every data place in\n"
    "                     client/server mode), one file each in DIR, named by slot or\n"
    "                     code and data name; a table of the results on standard output\n"
    "  --jobs N           data sets exported at a time with --all (default: the cores)\n"
    "  --root R           the machine root (else KORVEL_ROOT, else the user's own folders)\n"
    "\n"
    "A data set locked by someone else, marked damaged, of a too old data version or\n"
    "with nothing to export is not written; messages go to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  written (with --all: every data set written)\n"
    "  1  stopped with a notice, no file: nothing to export, the data set is locked,\n"
    "     damaged or too old (with --all: some data sets skipped, none failed)\n"
    "  2  failed, no new file (with --all: some data set failed)\n"
    "Ctrl-C, SIGTERM or SIGHUP stops it: the data set under way is left unwritten with\n"
    "its lock given back, --all begins no further one (the table shows them as 中断),\n"
    "and the program ends by that signal. A second one ends it at once.\n";

// Counts what was said, so that no failure ends without a message.
class TellingMessenger : public ConsoleMessenger {
public:
    MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) override {
        ++shown;
        return ConsoleMessenger::Show(type, text, buttons);
    }
    int shown = 0;
};

// What is wrong comes first, the usage after it.
int Usage(TellingMessenger& messenger, const std::string& why = {}) {
    if (!why.empty()) messenger.Show(MsgType::Error, why, MsgButtons::Ok);
    std::cerr << kUsage;
    ++messenger.shown;
    return 2;
}

// Whether the preview would end where the intermediate file does: it would
// then replace the file, or both would run into one stream. A device such as
// /dev/null takes both harmlessly.
bool SameTarget(const std::string& a, const std::string& b) {
    auto identify = [](const std::string& target, struct stat& st) {
        return target == OutputFile::kStandardOutput ? ::fstat(STDOUT_FILENO, &st) == 0
                                                     : ::stat(target.c_str(), &st) == 0;
    };
    if (a == b) return true;
    struct stat sa {}, sb {};
    if (identify(a, sa) && identify(b, sb))
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && !S_ISCHR(sa.st_mode);
    if (a == OutputFile::kStandardOutput || b == OutputFile::kStandardOutput) return false;
    try {
        return fs::absolute(FollowLinks(a)).lexically_normal() == fs::absolute(FollowLinks(b)).lexically_normal();
    } catch (const FileError&) {
        return false;  // the write itself says what is wrong with the target
    }
}

bool ToNumber(const std::string& text, int& out) {
    try {
        std::size_t used = 0;
        out = std::stoi(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

struct Options {
    std::string dbFile, slot, dataCode, dataFolder, out, outDir, functionId, jobs, html;
    bool all = false, worker = false;
};

// The row of the data list that --data or --data-code names, children
// included; false with a message when there is none.
bool FindDataSet(TDM& dm, const Options& o, TDataListRec& found, TellingMessenger& messenger) {
    std::vector<batch::DataSetEntry> sets;
    if (!batch::ListDataSets(dm, sets)) return false;
    int slot = 0;
    if (!o.slot.empty() && (!ToNumber(o.slot, slot) || slot < 1)) {
        messenger.Show(MsgType::Error, "--data にはデータの番号を指定して下さい: " + o.slot, MsgButtons::Ok);
        return false;
    }
    int matches = 0;
    for (const auto& s : sets) {
        const bool hit = o.slot.empty() ? s.row.DATACODE == o.dataCode
                                        : s.place == 0 && !s.row.IsChild() && s.row.REC == slot;
        if (!hit) continue;
        if (matches++ == 0) found = s.row;
    }
    if (matches == 0) {
        messenger.Show(MsgType::Error,
                       o.slot.empty() ? "データコード " + o.dataCode + " のデータは登録されていません。"
                                      : "データ " + o.slot + " は登録されていません。",
                       MsgButtons::Ok);
        return false;
    }
    if (matches > 1) {
        messenger.Show(MsgType::Error,
                       "データコード " + o.dataCode + " のデータが複数あります。--data で番号を指定して下さい。",
                       MsgButtons::Ok);
        return false;
    }
    return true;
}

// One data set: the wizard's checks, the file, and the data lock given back.
// `outcome` (when given) receives what the batch's table shows.
int RunSingle(const Options& o, TellingMessenger& messenger, batch::Report* outcome = nullptr) {
    const bool fromList = o.dbFile.empty();
    std::string out = o.out == OutputFile::kStandardOutput ? o.out : fs::absolute(o.out).lexically_normal().string();
    int functionId = 0;
    if (!o.functionId.empty() && !ToNumber(o.functionId, functionId))
        return Usage(messenger, "--function-id には数を指定して下さい: " + o.functionId);

    TDM dm(messenger);
    THojinZeiGenkaDataExport job(dm, functionId, out);
    // A batch leaves the wizard's remembered choices as they were; its workers
    // would otherwise rewrite them for every data set.
    job.RemembersSettings = outcome == nullptr;
    job.AwaitsPipeReader = true;
    if (job.TargetName.empty()) {
        messenger.Show(MsgType::Error, "起動情報の初期化に失敗しました。アプリケーションを強制終了します。", MsgButtons::Ok);
        return 2;
    }
    if (!CheckInstalledVersion(job.ProgramVer, job.MinVersion, messenger)) return 2;

    // Whoever runs the tool counts as an administrator. Its data locks name
    // it under operator code 9, one the logon refuses, so that no operator
    // ever holds what the tool holds.
    TEnvironment& env = Env();
    env.jobLevel = 9;
    env.operatorCode = 9;
    env.loginCode = env.groupId * 10000 + env.operatorCode;
    env.operatorName = "korvel-export";

    std::string folder, dbPath;
    // Released on every way out once taken.
    std::string listLock;
    struct ListLockRelease {
        TDM& dm;
        std::string& folder;
        ~ListLockRelease() {
            if (folder.empty()) return;
            TDataInfomation info(dm);
            info.ReleaseDataListLock(folder);
        }
    } releaseListLock{dm, listLock};
    auto report = [&](const char* status) {
        if (outcome) outcome->status = status, outcome->company = dm.Company.companyName;
    };
    if (fromList) {
        // The system database serves the data list and the server modes'
        // list locks; a batch worker on its own installation needs neither,
        // and an attachment per data set costs it more than the check does.
        if ((o.dataFolder.empty() || env.connectionMode != 0) && !dm.fnAccDefConnected(env.serverHost, 1))
            return report(batch::kFailed), 2;
        if (o.dataFolder.empty()) {
            TDataListRec row;
            if (!FindDataSet(dm, o, row, messenger)) return 2;
            if (row.IsDamaged()) {
                messenger.Show(MsgType::Information,
                               "データが破損しているため、中間ファイルを作成できません。\r" + row.LocalPath + "\r",
                               MsgButtons::Ok);
                return 1;
            }
            folder = batch::FolderToRead(row);
        } else {
            folder = o.dataFolder;
        }
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        env.selectedDataFolder = folder;
        dbPath = folder;
        // The server modes lock a data set in the data list, as the data
        // selection does when the user picks it.
        if (env.connectionMode != 0) {
            int holder = 0;
            TDataInfomation info(dm);
            if (info.TakeDataListLock(folder, holder) != DataLockOutcome::Taken) {
                messenger.Show(MsgType::Information,
                               "このデータは、使用中のため処理が行えません。\rオペレータ: " + std::to_string(holder) + "\r",
                               MsgButtons::Ok);
                return report(batch::kLocked), 1;
            }
            listLock = folder;
        }
        switch (OpenDataSetForExport(dm, env.serverHost, folder, job.MinVersion)) {
            case DataSetOpening::Opened: break;
            case DataSetOpening::HeldElsewhere: return report(batch::kLocked), 1;
            case DataSetOpening::NoPermission:
                messenger.Show(MsgType::Error, "このデータを扱う権限がありません。\r", MsgButtons::Ok);
                return report(batch::kFailed), 2;
            case DataSetOpening::OldVersion:
                messenger.Show(MsgType::Error, OldDataVersionText(job.MinVersion), MsgButtons::Ok);
                return report(batch::kOldVersion), 1;
            default: return report(batch::kFailed), 2;
        }
    } else {
        std::string dbFile = o.dbFile, host;
        // A database behind a server keeps the server's path as it is given.
        if (!fb::SplitConnectionString(dbFile, host, dbPath)) {
            dbFile = fs::absolute(dbFile).lexically_normal().string();
            dbPath = dbFile;
        }
        dbPath = fs::path(dbPath).parent_path().string();
        if (!dm.ConnectCompanyFile(dbFile)) return 2;
        if (!dm.fnGetAccInfo()) {
            dm.fnAccDatDisconnected("", false, false);
            return 2;
        }
        env.databaseVersionText = dm.fnGetDataBaseVer();
        if (!CheckVersion(env.databaseVersionText, job.MinVersion)) {
            messenger.Show(MsgType::Error, OldDataVersionText(job.MinVersion), MsgButtons::Ok);
            dm.fnAccDatDisconnected("", false, false);
            return 2;
        }
    }

    HandOverDataSet(job, dm.Company, dbPath);
    job.ExportFile = out;
    int result = kRunFailed;
    bool stopped = false;
    try {
        std::unique_ptr<TSchedulePreview> preview;
        if (!o.html.empty()) preview = std::make_unique<TSchedulePreview>(o.html);
        result = CreateIntermediateFile(job, messenger, {}, preview.get());
    } catch (const WriteStopped&) {
        stopped = true;
        messenger.Show(MsgType::Information, "中間ファイルの作成を中断しました。\r", MsgButtons::Ok);
    } catch (const FileError& e) {
        messenger.Show(MsgType::Error, SaveFailureText(out, e.what()), MsgButtons::Ok);
    } catch (const std::exception& e) {
        messenger.Show(MsgType::Error, e.what(), MsgButtons::Ok);
    }
    int exitCode = 2;
    if (result == kRunCreated) {
        if (out != OutputFile::kStandardOutput && !outcome) std::cout << job.ExportFile << "\n";
        exitCode = 0;
    } else if (result == kRunStopped) {
        exitCode = 1;
    } else if (!stopped) {
        messenger.Show(MsgType::Error, "中間ファイルの作成に失敗しました。\r", MsgButtons::Ok);
    }
    report(exitCode == 0   ? batch::kWritten
           : exitCode == 1 ? batch::kNothing
           : stopped       ? batch::kStopped
                           : batch::kFailed);
    if (outcome && exitCode == 0) outcome->counts = job.LineCounts;
    // The data lock goes back as soon as the data set has been read, with
    // the description it was taken with: nothing here changed the data set.
    dm.fnAccDatDisconnected(folder, fromList, false, true);
    try {
        job.SaveSettings();
    } catch (const std::exception& e) {
        messenger.Show(MsgType::Warning, e.what(), MsgButtons::Ok);
    }
    return exitCode;
}

// A batch's worker: the data sets its batch sends on standard input, one
// line each, one after another; each is answered by its messages and one
// report line. Every data set starts from the settings as they were loaded,
// so nothing of one run reaches the next.
int RunWorker(TellingMessenger& messenger) {
    const TEnvironment loaded = Env();
    for (std::string line; std::getline(std::cin, line);) {
        batch::Job job;
        if (!batch::ParseJobLine(line, job)) return Usage(messenger);
        Env() = loaded;
        Options o;
        o.dataFolder = job.folder;
        o.out = job.out;
        o.html = job.html;
        batch::Report report;
        const int said = messenger.shown;
        int result = 2;
        try {
            result = RunSingle(o, messenger, &report);
        } catch (const std::exception& e) {
            messenger.Show(MsgType::Error, e.what(), MsgButtons::Ok);
        }
        if (result == 2 && report.status != batch::kStopped) report.status = batch::kFailed;
        if (result == 2 && messenger.shown == said)
            messenger.Show(MsgType::Error, "中間ファイルの作成に失敗しました。\r", MsgButtons::Ok);
        std::cout << batch::ReportLine(report) << "\n" << std::flush;
        // Asked to stop: no further data set, whatever the batch still sends.
        if (StopRequested()) break;
    }
    return 0;
}

int Run(std::vector<std::string> args, TellingMessenger& messenger) {
    if (!tools::TakeRoot(args, messenger)) return 2;
    Options o;
    auto takeFlag = [&](const char* flag) {
        auto it = std::find(args.begin(), args.end(), flag);
        if (it == args.end()) return false;
        args.erase(it);
        return true;
    };
    o.all = takeFlag("--all");
    o.worker = takeFlag("--batch-worker");  // started by --all only
    // With --all, --html names no file: each preview goes beside its data set's file.
    const bool htmlBeside = o.all && takeFlag("--html");
    o.dbFile = tools::TakeOption(args, "--company-db");
    o.slot = tools::TakeOption(args, "--data");
    o.dataCode = tools::TakeOption(args, "--data-code");
    o.out = tools::TakeOption(args, "--out");
    o.outDir = tools::TakeOption(args, "--out-dir");
    o.functionId = tools::TakeOption(args, "--function-id");
    o.jobs = tools::TakeOption(args, "--jobs");
    o.html = tools::TakeOption(args, "--html");
    if (!args.empty())
        return Usage(messenger, tools::LeftoverText(args, {"--root", "--company-db", "--data", "--data-code", "--out",
                                                           "--out-dir", "--function-id", "--jobs", "--html"}));
    const int sources = !o.dbFile.empty() + !o.slot.empty() + !o.dataCode.empty() + o.all + o.worker;
    if (sources != 1) return Usage(messenger, "--company-db、--data、--data-code、--all のどれか一つを指定して下さい。");
    if (o.worker) {
        if (!o.out.empty() || !o.outDir.empty() || !o.jobs.empty() || !o.html.empty()) return Usage(messenger);
    } else if (o.all) {
        if (!o.out.empty()) return Usage(messenger, "--all では --out ではなく --out-dir で出力先のフォルダを指定して下さい。");
        if (o.outDir.empty()) return Usage(messenger, "--all には --out-dir で出力先のフォルダを指定して下さい。");
    } else {
        if (!o.outDir.empty() || !o.jobs.empty())
            return Usage(messenger, std::string(o.outDir.empty() ? "--jobs" : "--out-dir") + " は --all と一緒に指定して下さい。");
        if (o.out.empty()) return Usage(messenger, "--out で中間ファイルを指定して下さい（\"-\" で標準出力）。");
    }
    int jobs = 0;
    if (!o.jobs.empty() && (!ToNumber(o.jobs, jobs) || jobs < 1))
        return Usage(messenger, "--jobs には 1 以上の数を指定して下さい: " + o.jobs);
    if (!o.html.empty() && !o.worker && SameTarget(o.out, o.html)) {
        messenger.Show(MsgType::Error, "中間ファイルとプレビューに同じファイルは指定できません。\r" + o.html + "\r",
                       MsgButtons::Ok);
        return 2;
    }

    if (!tools::LoadProductInfo(messenger)) return 2;
    try {
        LoadConfiguration({});
    } catch (const ConfigurationError& e) {
        messenger.Show(MsgType::Error, e.what(), MsgButtons::Ok);
        return 2;
    }
    fb::UseFirebirdRoot(Env().firebirdRoot);
    if (o.all) {
        TDM dm(messenger);
        return batch::ExportAll(dm, o.outDir, jobs, htmlBeside, messenger);
    }
    if (o.worker) return RunWorker(messenger);
    return RunSingle(o, messenger);
}

}  // namespace

int main(int argc, char** argv) {
    // A file that outgrows the size limit of the process fails its write
    // with a message, as a full disk does, instead of killing the program.
    signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (AnswerHelpOrVersion(args, "korvel-export", kUsage)) return 0;
    // A reader that goes away is a failed write, not the end of the program.
    signal(SIGPIPE, SIG_IGN);
    CatchStopRequests();
    TellingMessenger messenger;
    int result = 2;
    try {
        result = Run(args, messenger);
    } catch (const std::exception& e) {
        messenger.Show(MsgType::Error, e.what(), MsgButtons::Ok);
    }
    if (result == 2 && messenger.shown == 0 && !StopRequested())
        messenger.Show(MsgType::Error, "中間ファイルの作成に失敗しました。\r", MsgButtons::Ok);
    // Everything is given back by now; the caller learns of the stop.
    EndIfStopRequested();
    return result;
}
