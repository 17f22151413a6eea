#pragma once
// The wizard's rules that need no window: the command line, the file page's
// checks, the data list rows and the summary.
#include <string>
#include <vector>

#include "database/company_settings.h"
#include "export/com_data_export.h"

namespace korvel::wizard {

// The one argument a calling program passes: "window,message,function,file".
struct TCallerArgument {
    long long callerWindow = 0;
    int completionMessage = 0;
    int functionNumber = 0;
    std::string presetFile;
};

// Takes "--root R" off the front of the arguments. False when "--root" has
// no value.
bool TakeRootOption(std::vector<std::string>& args, std::string& root);

enum class ArgumentOutcome { None, Given, Invalid };
// No argument, one argument read into `out`, or the argument error: more than
// one argument, or field 1, 2 or 3 not a whole number of 32 bits. The file
// is the rest of the argument after the third comma.
ArgumentOutcome ReadArgument(const std::vector<std::string>& args, TCallerArgument& out);

// The system drive as messages name it, and its root ("/" both).
std::string SystemDrive();
// A path that names no file: empty, or ending in a folder delimiter.
bool NamesNoFile(const std::string& path);
// A file placed directly in the root of the system drive ("/out.xml",
// "//out.xml", "/tmp/../out.xml").
bool IsDirectlyInSystemDriveRoot(const std::string& path);

// The intermediate file a text of the file field names: as written when it
// has a folder part, else the name in the documents folder.
std::string ExportFileOf(const std::string& fieldText, const std::string& documentsFolder);

// Lines of the data page's list ("データ区分=...", "会社名=...", ...), each a
// key and its value split at the first "=".
std::vector<std::string> DataInfoLines(const TCompanySettings& c);

// The summary of the last page; when started without an argument the job's
// file becomes the file field's file (ExportFileOf) and is listed too.
std::vector<std::string> SummaryLines(TComDataExport& job, bool startedWithArgument, const std::string& fileFieldText,
                                      const std::string& documentsFolder);

}  // namespace korvel::wizard
