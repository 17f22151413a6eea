/*
 * Turns the command line into the root option and the caller's argument, checks file-field paths
 * and builds the text lines of the data page and summary page. ReadArgument uses the local helpers
 * ToInt32 and Field to read the comma-separated argument. SummaryLines also writes the chosen file
 * into the job, so the summary must be built before the file is created.
 */
#include "app/wizard_rules.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "common/gengo.h"
#include "common/system_drive.h"

namespace fs = std::filesystem;

namespace korvel::wizard {
namespace {

// A decimal whole number in 32 bits: an optional sign and digits, nothing else.
bool ToInt32(const std::string& text, long long& value) {
    // The digit check rejects text that strtoll would still accept, such as " 5" or "5x"; "+" and
    // "-" alone fail as well.
    if (text.empty()) return false;
    std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = v;
    return true;
}

// `n` counts from 1, so Field("a,,b", 2) gives "" and Field("a", 3) gives "".
std::string Field(const std::string& text, int n) {
    // Field split: every "," starts a new field; a missing field is empty.
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        std::size_t at = text.find(',', start);
        if (at == std::string::npos) return {};
        start = at + 1;
    }
    std::size_t end = text.find(',', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Fmt(const char* pattern, const std::string& value) {
    std::string s = pattern;
    s.replace(s.find("%s"), 2, value);
    return s;
}

}  // namespace

// "--root" is looked for only as the first argument; when its value is missing the arguments are
// left as they were.
bool TakeRootOption(std::vector<std::string>& args, std::string& root) {
    if (args.empty() || args.front() != "--root") return true;
    if (args.size() < 2) return false;
    root = args[1];
    args.erase(args.begin(), args.begin() + 2);
    return true;
}

// With "7,1024,3,/home/u/a,b.xml" the fields give 7, 1024 and 3, and the file is
// "/home/u/a,b.xml".
ArgumentOutcome ReadArgument(const std::vector<std::string>& args, TCallerArgument& out) {
    out = TCallerArgument{};
    if (args.empty()) return ArgumentOutcome::None;
    if (args.size() > 1) return ArgumentOutcome::Invalid;
    long long n[3] = {};
    for (int i = 0; i < 3; ++i)
        if (!ToInt32(Field(args[0], i + 1), n[i])) return ArgumentOutcome::Invalid;
    out.callerWindow = n[0];
    out.completionMessage = static_cast<int>(n[1]);
    out.functionNumber = static_cast<int>(n[2]);
    // The file is everything after the third comma: a comma is a legal
    // character of a file name, and cutting there would name another file.
    std::size_t at = 0;
    // For "1,2,3" the third search finds no comma, so the file is empty; for "1,2,3," it is empty
    // as well.
    for (int i = 0; i < 3 && at != std::string::npos; ++i) {
        at = args[0].find(',', at);
        if (at != std::string::npos) ++at;
    }
    out.presetFile = at == std::string::npos ? std::string() : args[0].substr(at);
    return ArgumentOutcome::Given;
}

std::string SystemDrive() { return SystemDriveRoot(); }

bool NamesNoFile(const std::string& path) { return path.empty() || path.back() == '/'; }

bool IsDirectlyInSystemDriveRoot(const std::string& path) {
    // A relative path never counts; "/tmp/../out.xml" normalizes to "/out.xml", whose parent is
    // the root.
    if (path.empty() || path.front() != '/') return false;
    return IsSystemDriveRoot(fs::path(path).lexically_normal().parent_path().string());
}

std::string ExportFileOf(const std::string& fieldText, const std::string& documentsFolder) {
    // A '/' anywhere counts as a folder part, so "out.xml" with documents "/home/u/Documents"
    // becomes "/home/u/Documents/out.xml".
    if (fieldText.find('/') != std::string::npos) return fieldText;
    return documentsFolder + "/" + fieldText;
}

std::vector<std::string> DataInfoLines(const TCompanySettings& c) {
    std::vector<std::string> lines;
    lines.push_back(c.codeTypeName.empty() ? "データ区分=" + c.dataTypeName
                                           : "データ区分=" + c.dataTypeName + "／" + c.codeTypeName);
    // Data types other than 1 and 2 list neither a company line nor a data-name line.
    if (c.dataType == 1) lines.push_back("会社名=" + c.companyName);
    if (c.dataType == 2) lines.push_back("データ名=" + c.companyName);
    lines.push_back("会計年度=" + std::to_string(c.nendo) + "期");
    lines.push_back("会計期間=" + PeriodText(c.kishu, c.kimatu));
    return lines;
}

std::vector<std::string> SummaryLines(TComDataExport& job, bool startedWithArgument, const std::string& fileFieldText,
                                      const std::string& documentsFolder) {
    std::vector<std::string> lines;
    lines.push_back("【連動元情報】");
    lines.push_back(Fmt(" 会社名        : %s", job.KomonsakiName));
    // A year of zero or less is shown as "-".
    lines.push_back(job.Nendo > 0 ? " 会計年度      : " + std::to_string(job.Nendo) + " 期" : " 会計年度      : - 期");
    lines.push_back(" 会計期間      : " + KanjiDate("yyyy年m月d日", 1, job.JigyouNendoFrom) + " ～ " +
                    KanjiDate("yyyy年m月d日", 1, job.JigyouNendoTo));
    if (!startedWithArgument) {
        // The job's export file is set here, as a side effect of building the summary.
        job.ExportFile = ExportFileOf(fileFieldText, documentsFolder);
        lines.push_back("");
        lines.push_back("【中間ﾌｧｲﾙ】");
        lines.push_back(" " + job.ExportFile);
    }
    return lines;
}

}  // namespace korvel::wizard
