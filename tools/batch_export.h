#pragma once
// korvel-export --all: every data set of an installation, a few at a time,
// each exported by a run of korvel-export of its own (so a data set that
// brings its run down takes no other with it), then one table of results.
#include <string>
#include <vector>

#include "common/messages.h"
#include "database/data_module.h"
#include "dataselect/data_sentaku_list_ctl.h"

namespace korvel::batch {

// A run started with --report ends its output with one line: this mark, its
// status, the company name and the lines of the six schedules, by tabs.
constexpr const char* kReportMark = "\x1eKORVEL-EXPORT\t";
constexpr const char* kWritten = "written";
constexpr const char* kNothing = "nothing";
constexpr const char* kLocked = "locked";
constexpr const char* kOldVersion = "old-version";
constexpr const char* kFailed = "failed";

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

// Exports every data set into outDir with `jobs` runs at a time (0: one per
// core); prints the table; returns 0 all written, 1 some skipped or with
// nothing to export, 2 some failed.
int ExportAll(TDM& dm, const std::string& outDir, int jobs, IMessenger& messenger);

}  // namespace korvel::batch
