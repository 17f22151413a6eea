#pragma once
// korvel-export --all: every data set of an installation, a few at a time,
// then one table of results. The data sets are exported by a few worker
// processes (korvel-export --batch-worker) that each take one data set after
// another: the engine is loaded once per worker instead of once per data
// set, and a data set that brings its worker down takes no other with it
// (the batch starts a fresh worker for the rest).
#include <array>
#include <string>
#include <vector>

#include "common/messages.h"
#include "database/data_module.h"
#include "dataselect/data_sentaku_list_ctl.h"

namespace korvel::batch {

// A worker ends its answer for each data set with one line: this mark, the
// status, the company name and the lines of the six schedules, by tabs.
constexpr const char* kReportMark = "\x1eKORVEL-EXPORT\t";
constexpr const char* kWritten = "written";
constexpr const char* kNothing = "nothing";
constexpr const char* kLocked = "locked";
constexpr const char* kOldVersion = "old-version";
constexpr const char* kFailed = "failed";
constexpr const char* kStopped = "stopped";  // asked to stop first

// What a worker is asked and what it answers, one line each. Fields are
// joined by tabs, with tabs, line feeds and backslashes in them escaped
// (a folder or a company name may hold any of them).
struct Job {
    std::string folder, out, html;
};
std::string JobLine(const Job& job);
bool ParseJobLine(const std::string& line, Job& job);

struct Report {
    std::string status = kFailed;
    std::string company;
    std::array<std::size_t, 7> counts{};  // [1..6]: the six schedules
};
std::string ReportLine(const Report& report);
// False when `line` is not a report line.
bool ParseReportLine(const std::string& line, Report& report);

struct DataSetEntry {
    int place = 0;  // data place (0: the standard place)
    TDataListRec row;
};

// The registered data sets of every data place the connection mode has,
// consolidation children after their parent. False after a reported failure.
bool ListDataSets(TDM& dm, std::vector<DataSetEntry>& out);

// Where a data set is read: a shared data set that nobody has taken out
// where it is kept, one taken out in the working folder that holds its
// latest state, any other in its own folder.
std::string FolderToRead(const TDataListRec& row);

// The file name of a data set: its place (beyond the standard one), its data
// code or slot, and its name, with what no file name may hold replaced, and
// "(2)", "(3)" ... when an earlier name is the same but for letter case.
std::vector<std::string> FileNames(const std::vector<DataSetEntry>& sets);

// Exports every data set into outDir with `jobs` workers (0: one per core);
// with `html`, each written file gets its preview beside it (same name,
// ".html"). Prints the table; returns 0 all written, 1 some skipped or with
// nothing to export, 2 some failed. Asked to stop (platform/stop_request.h),
// it passes the request on to its workers, starts no further data set and
// shows those not written as stopped.
int ExportAll(TDM& dm, const std::string& outDir, int jobs, bool html, IMessenger& messenger);

}  // namespace korvel::batch
