// korvel-export as an office runs it: a data set named as the data list
// knows it, every data set at once, and output to places that are no
// ordinary file.
#include <gtest/gtest.h>
#include <libxml/xmlreader.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "tests/support/test_env.h"
#include "tools/batch_export.h"

namespace fs = std::filesystem;
using namespace korvel;

namespace {

// Tools are looked up in the build tree's bin folder, not on PATH.
std::string Bin(const std::string& name) { return test::BinaryDir() + "/bin/" + name; }

// FIREBIRD and KORVEL_ROOT are given empty values for the tool, so it does not pick up the run's
// private Firebird root. Tests that parse the output as XML pass collectStderr as false.
ProcessResult RunTool(const std::vector<std::string>& args, bool collectStderr = true) {
    return RunProcess(args, {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}}, collectStderr);
}

// The lines of each form of an intermediate file, read with libxml2's
// streaming reader; throws when the file is not a whole document. The CP932
// bytes are turned into UTF-8 first (the parser's Shift_JIS lacks ① and ㈱).
std::map<std::string, int> FormLines(const std::string& cp932) {
    // The declaration is rewritten to UTF-8 to match the converted bytes; a file without the
    // Shift_JIS declaration throws.
    std::string utf8 = FromCp932(cp932);
    const std::string declared = "encoding=\"Shift_JIS\"";
    const std::size_t at = utf8.find(declared);
    if (at == std::string::npos) throw std::runtime_error("no declaration");
    utf8.replace(at, declared.size(), "encoding=\"UTF-8\"");
    // XML_PARSE_NONET keeps the parser off the network, and the unique_ptr frees the reader on
    // every path out, including throws.
    std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> r(
        xmlReaderForMemory(utf8.data(), static_cast<int>(utf8.size()), "x.xml", nullptr, XML_PARSE_NONET),
        xmlFreeTextReader);
    std::map<std::string, int> lines;
    std::string form;
    int ret;
    // xmlTextReaderRead returns 1 for each node, 0 at a clean end and -1 on error, so a truncated
    // file leaves ret at -1 and throws below.
    while ((ret = xmlTextReaderRead(r.get())) == 1) {
        if (xmlTextReaderNodeType(r.get()) != XML_READER_TYPE_ELEMENT) continue;
        const std::string name = reinterpret_cast<const char*>(xmlTextReaderConstName(r.get()));
        // A depth-2 element whose name starts with HJK opens a new form with a count of 0. Each
        // depth-3 element with attributes adds one line to the current form, so a form with six
        // asset rows maps to 6. Rows before any HJK element are counted under the empty name.
        if (xmlTextReaderDepth(r.get()) == 2 && name.rfind("HJK", 0) == 0) form = name, lines[form] = 0;
        if (xmlTextReaderDepth(r.get()) == 3 && xmlTextReaderHasAttributes(r.get())) ++lines[form];
    }
    if (ret != 0) throw std::runtime_error("not a whole document");
    return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A tool left running in a process group of its own, its standard output
// and error into one file, as a user's terminal or a script would start it.
class Started {
public:
    // In the child, setpgid(0, 0) makes the tool a group leader, so one signal to -pid reaches the
    // tool and every worker it starts. The parent repeats the call so the group exists even if it
    // signals before the child has run. Both streams go to the output file, truncated at each
    // start. execv needs args[0] to be a path, and a failed exec ends the child with 127.
    Started(const std::vector<std::string>& args, const std::string& output) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::setenv("KORVEL_ROOT", "", 1);
            ::unsetenv("FIREBIRD");
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
    }
    // Kills the whole group and reaps the leader, so a test that fails before Wait leaves no tool
    // running. After Wait has reaped it, pid_ is -1 and nothing is sent.
    ~Started() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t Pid() const { return pid_; }
    // Its wait status; -1 (and the whole group killed) when it has not ended
    // within `seconds`.
    int Wait(int seconds) {
        // Polls every 10 ms, so Wait(30) makes up to 3000 tries. Clearing pid_ on success stops
        // the destructor from signalling a process that has already been reaped.
        for (int i = 0; i < seconds * 100; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            ::usleep(10000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
};

// The first process whose parent is `parent`, or 0.
pid_t ChildOf(pid_t parent) {
    // Entries without a readable stat are skipped. The first match in directory order wins, which
    // need not be the oldest child.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...": the name may hold blanks.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        pid_t ppid = 0;
        // Once ppid matches, the folder name is the child's pid.
        if (rest >> state >> ppid && ppid == parent) return std::stoi(entry.path().filename().string());
    }
    return 0;
}

// Waits until the process (or the first child of it, when `child`) waits
// for the reader of a FIFO; false after ten seconds.
bool WaitsOnAFifo(pid_t pid, bool child) {
    // Makes up to 1000 tries, 10 ms apart. When child is set, the child is looked up again each
    // round, because a batch may not have started its worker yet. A wchan containing "partner" or
    // "fifo" is taken as waiting on the FIFO.
    for (int i = 0; i < 1000; ++i, ::usleep(10000)) {
        const pid_t p = child ? ChildOf(pid) : pid;
        if (p == 0) continue;
        std::ifstream in("/proc/" + std::to_string(p) + "/wchan");
        std::string wchan;
        std::getline(in, wchan);
        if (Contains(wchan, "partner") || Contains(wchan, "fifo")) return true;
    }
    return false;
}

// The demo installation, made once for the tests of this file.
class ExportTool : public ::testing::Test {
protected:
    // Runs once for all ExportTool tests: the demo data sets, plus slot 8 registered with no
    // assets and slot 9 with control characters in its names. The tests share this installation,
    // so a test that changes a file puts it back. dir_ is a pointer so the folder is removed in
    // TearDownTestSuite rather than at static destruction.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        ProcessResult demo = RunTool({Bin("korvel-admin"), "demo", "--root", Root()});
        ASSERT_EQ(demo.exitCode, 0) << demo.output;
        // An empty register beside the demo's data sets.
        ProcessResult empty = RunTool({Bin("korvel-admin"), "create-data", "--root", Root(), "--slot", "8", "--name",
                                       "空のデータ", "--assets", "0"});
        ASSERT_EQ(empty.exitCode, 0) << empty.output;
        // Names that would steer a terminal that printed them as they are.
        ProcessResult odd = RunTool({Bin("korvel-admin"), "create-data", "--root", Root(), "--slot", "9", "--name",
                                     "\x1b[2J名前\n次行", "--company", "\x1b]0;題\x07社", "--assets", "2"});
        ASSERT_EQ(odd.exitCode, 0) << odd.output;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Root() { return dir_->Path() + "/root"; }
    // Slot n is the four-digit folder below this root; for example, slot 6 is 0006.
    static std::string Data() { return Root() + "/ProgramData/orvent/lumorazaimu/data"; }
    static std::string File(const std::string& name) { return dir_->File(name); }
    // Prepends the tool and --root, so each test passes only its own options.
    static ProcessResult Export(std::vector<std::string> args, bool collectStderr = true) {
        args.insert(args.begin(), {Bin("korvel-export"), "--root", Root()});
        return RunTool(args, collectStderr);
    }
    static test::TempDir* dir_;
};
test::TempDir* ExportTool::dir_ = nullptr;

}  // namespace

TEST_F(ExportTool, EveryDataSetIntoAFolderWithTheTableAndTheStatus) {
    const std::string out = File("batch");
    // What the wizard remembers of the last run is no business of a batch.
    const std::string settings = Root() + "/ProgramData/orvent/lumorazaimu/ini/Korvel.ini";
    const std::string remembered = ToCp932("[HOJINZEI_G]\r\nDATA=000101\r\nKOMONSAKI=みなと精機\r\nEXPORTFILE=/home/a/j.xml\r\n");
    WriteFileAtomically(settings, remembered);
    ProcessResult r = Export({"--all", "--out-dir", out, "--jobs", "2", "--html"});
    EXPECT_EQ(ReadWholeFile(settings), remembered);
    EXPECT_EQ(r.exitCode, 1) << "some skipped, none failed:\n" << r.output;
    // Each row gives the start of a table line, the file expected for it, and the status that must
    // end that line. Slot 9's row shows control bytes printed as '?' in the table and replaced by
    // '_' in its file name.
    struct Row {
        const char* startsWith;
        const char* file;  // empty: no file
        const char* status;
    } rows[] = {
        {"1 みなと精機", "000101_みなと精機（令和7年度）.xml", "作成"},
        {"2 港北物産", "002_港北物産.xml", "作成"},
        {"3 北浜ホールディングス", "003_北浜ホールディングス.xml", "作成"},
        {"3-1 北浜ロジスティクス", "003-1_北浜ロジスティクス.xml", "作成"},
        {"4 破損したデータ", "", "破損のため省略"},
        {"5 旧版のデータ", "", "データバージョン不足のため省略"},
        {"6 使用中のデータ", "", "使用中のため省略"},
        {"7 共有サーバーのデータ", "", "対象なし"},
        {"8 空のデータ", "", "対象なし"},
        {"9 ?[2J名前?次行 ", "009__[2J名前_次行.xml", "作成"},
    };
    // Keeps, for each row, the output line that starts with the row's prefix.
    std::map<std::string, std::string> tableLines;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        for (const auto& row : rows)
            if (line.rfind(row.startsWith, 0) == 0) tableLines[row.startsWith] = line;
    std::size_t files = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.startsWith);
        const std::string& line = tableLines[row.startsWith];
        ASSERT_FALSE(line.empty()) << r.output;
        // The status must be the last text on the line; for example, a written set's line ends in
        // 作成.
        EXPECT_TRUE(line.size() >= std::strlen(row.status) &&
                    line.compare(line.size() - std::strlen(row.status), std::string::npos, row.status) == 0)
            << line;
        if (*row.file == 0) continue;
        ++files;
        EXPECT_TRUE(Contains(line, row.file)) << line;
        EXPECT_FALSE(FormLines(ReadWholeFile(out + "/" + row.file)).empty());
        // Its preview beside it, whole.
        const std::string html = ReadWholeFile(fs::path(out + "/" + row.file).replace_extension(".html").string());
        // A preview counts as whole when it ends with the closing tags plus a newline, 15 bytes.
        EXPECT_TRUE(html.size() > 15 && html.compare(html.size() - 15, 15, "</body></html>\n") == 0);
    }
    EXPECT_TRUE(Contains(ReadWholeFile(out + "/002_港北物産.html"), "<h1>株式会社港北物産"));
    // Slot 2 holds six assets of each method; the table counts its lines.
    EXPECT_TRUE(Contains(tableLines["2 港北物産"], "6       6       6         6     6         6"))
        << tableLines["2 港北物産"];
    // Slot 2's six forms are read back from the file, each with six lines, matching the counts in
    // its table row.
    EXPECT_EQ(FormLines(ReadWholeFile(out + "/002_港北物産.xml")),
              (std::map<std::string, int>{{"HJK160119", 6}, {"HJK160219", 6}, {"HJK160419", 6},
                                          {"HJK160619", 6}, {"HJK160719", 6}, {"HJK160819", 6}}));
    // The folder must hold one file and one preview for each written set: five rows above name a
    // file, so ten entries. Any leftover temporary file would break the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), static_cast<long>(2 * files))
        << "only the written files and their previews";
    // Each lock was given back; the one of operator 1001 stays his.
    EXPECT_TRUE(Contains(FromCp932(ReadWholeFile(Data() + "/0001/lmacc.ini")), "STATUS=1\r\n"));
    EXPECT_TRUE(Contains(FromCp932(ReadWholeFile(Data() + "/0006/lmacc.ini")), "OPCODE=100001001\r\n"));
    // Slot 9's company name also reaches the table with its control bytes shown as '?', and no
    // escape byte is left anywhere in the output.
    EXPECT_TRUE(Contains(tableLines["9 ?[2J名前?次行 "], "?]0;題?社")) << r.output;
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
    // Why a data set was skipped is said on standard error.
    EXPECT_TRUE(Contains(r.output, "このデータは、使用中のため処理が行えません。")) << r.output;
}

// A worker's messages and its report share one stream; the lock's
// description is written by whichever computer took the lock.
TEST_F(ExportTool, WhatALockSaysCannotPassForAWorkersReport) {
    // Slot 6 is held by another operator. A bare CR followed by a report-mark line is slipped into
    // its PCNAME value, then the batch runs with one worker. Slot 6's row must still show its
    // company and the in-use status, and no file may be written for it.
    const std::string lock = Data() + "/0006/lmacc.ini";
    const std::string before = ReadWholeFile(lock);
    const std::size_t at = before.find("PCNAME=");
    ASSERT_NE(at, std::string::npos);
    std::string forged = before;
    // The text goes just before the CRLF that ends the PCNAME line, so the value itself carries
    // the CR and the forged report.
    forged.insert(before.find("\r\n", at), std::string("\r") + batch::kReportMark + "written\tFORGED\t9\t9\t9\t9\t9\t9");
    WriteFileAtomically(lock, forged);
    ProcessResult r = Export({"--all", "--out-dir", File("forged"), "--jobs", "1"});
    // The original lock file is written back straight after the run, so later tests see slot 6 as
    // the demo left it.
    WriteFileAtomically(lock, before);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    std::istringstream lines(r.output);
    std::string row;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("6 使用中のデータ", 0) == 0) row = line;
    EXPECT_TRUE(Contains(row, "中央建設株式会社") && Contains(row, "使用中のため省略")) << r.output;
    EXPECT_FALSE(fs::exists(File("forged") + "/006_使用中のデータ.xml"));
}

// Exit 0 writes the file. Exit 1 means a named data set the wizard's checks reject: damaged, too
// old, in use, or without assets. Exit 2 means the request names no registered data set or is
// malformed. An empty says always matches.
TEST_F(ExportTool, ADataSetByNumberOrCodeWithTheWizardsChecks) {
    struct Case {
        std::vector<std::string> which;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--data", "2"}, 0, ""},
        {{"--data-code", "000101"}, 0, ""},
        {{"--data", "4"}, 1, "データが破損しているため"},
        {{"--data", "5"}, 1, "データバージョン:8.0.0以降のデータを選択して下さい。"},
        {{"--data", "6"}, 1, "このデータは、使用中のため処理が行えません。"},
        {{"--data", "8"}, 1, "対象の減価償却資産が登録されていません。"},
        {{"--data", "99"}, 2, "データ 99 は登録されていません。"},
        {{"--data-code", "NONE"}, 2, "データコード NONE のデータは登録されていません。"},
        {{"--data", "x"}, 2, "--data にはデータの番号を指定して下さい"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which[0] + " " + c.which[1]);
        const std::string out = File("single.xml");
        // Removing the file first means its existence afterwards reflects this case alone.
        fs::remove(out);
        std::vector<std::string> args = c.which;
        args.insert(args.end(), {"--out", out});
        ProcessResult r = Export(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE(Contains(r.output, c.says)) << r.output;
        EXPECT_EQ(fs::exists(out), c.exitCode == 0);
    }
    EXPECT_TRUE(Contains(FromCp932(ReadWholeFile(Data() + "/0002/lmacc.ini")), "STATUS=1\r\n"));
}

TEST_F(ExportTool, StandardOutputAFullDeviceAndALink) {
    // With "-", the file goes to standard output. Standard error is left out so the output parses
    // as a whole document.
    ProcessResult piped = Export({"--data", "2", "--out", "-"}, false);
    ASSERT_EQ(piped.exitCode, 0);
    EXPECT_EQ(FormLines(piped.output).at("HJK160819"), 6);

    // Writing to /dev/full must fail with exit 2 and the disk-full message, and the device must
    // still be a character device afterwards.
    ProcessResult full = Export({"--data", "2", "--out", "/dev/full"});
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_TRUE(Contains(full.output, "中間ファイルを保存できませんでした。")) << full.output;
    EXPECT_TRUE(Contains(full.output, "ディスクの空き容量が足りません。")) << full.output;
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device stays a device";

    // The link must stay a link, and the file it points to must receive the whole export in place
    // of "old".
    const std::string real = File("real.xml"), link = File("link.xml");
    std::ofstream(real) << "old";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_EQ(Export({"--data", "2", "--out", link}).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(FormLines(ReadWholeFile(real)).size(), 6u);
}

TEST_F(ExportTool, ThePreviewNeverGoesWhereTheFileGoes) {
    const std::string file = File("same.xml"), link = File("same-link.html");
    std::ofstream(file) << "old";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    // Each pair names one target twice: standard output twice, one path spelled two ways, the file
    // and a link to it, and a new path. Every pair must be refused with exit 2 before anything is
    // written, so the file keeps "old" and the new path never appears.
    const std::pair<std::string, std::string> same[] = {
        {"-", "-"},
        {file, File(".") + "/same.xml"},
        {file, link},
        {File("new.xml"), File("new.xml")},
    };
    for (const auto& [out, html] : same) {
        ProcessResult r = Export({"--data", "2", "--out", out, "--html", html});
        EXPECT_EQ(r.exitCode, 2) << out << " " << html;
        EXPECT_TRUE(Contains(r.output, "中間ファイルとプレビューに同じファイルは指定できません。")) << r.output;
    }
    EXPECT_EQ(ReadWholeFile(file), "old");
    EXPECT_FALSE(fs::exists(File("new.xml")));
    // A device takes both.
    ProcessResult piped = Export({"--data", "2", "--out", "-", "--html", "/dev/null"}, false);
    ASSERT_EQ(piped.exitCode, 0);
    EXPECT_EQ(FormLines(piped.output).at("HJK160819"), 6);
}

// Forks the tool with its own process group and its output discarded. It waits up to six seconds
// (600 tries of 10 ms) for the first entry in the folder, then SIGKILLs the whole group. Whatever
// the folder then holds must be .xml files that parse as whole documents; an empty folder also
// passes.
TEST_F(ExportTool, ABatchStoppedPartWayLeavesOnlyWholeFiles) {
    const std::string out = File("stopped");
    fs::create_directories(out);
    pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::setenv("KORVEL_ROOT", "", 1);
        ::unsetenv("FIREBIRD");
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        const std::string exe = Bin("korvel-export"), root = Root();
        ::execl(exe.c_str(), exe.c_str(), "--root", root.c_str(), "--all", "--out-dir", out.c_str(), "--jobs", "1",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(child, child);
    // Stopped, with every run it started, as soon as the first file is there.
    for (int i = 0; i < 600 && std::distance(fs::directory_iterator(out), {}) == 0; ++i) ::usleep(10000);
    ::kill(-child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const auto& entry : fs::directory_iterator(out)) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(entry.path().extension(), ".xml");
        EXPECT_NO_THROW(FormLines(ReadWholeFile(entry.path().string())));
    }
}

// Asked to stop while it waits for the reader of a pipe, the tool gives the
// data lock back and ends by the signal; a batch asked alone passes the
// request on to the worker that waits, and shows what it did not write.
TEST_F(ExportTool, AStopWhileWaitingOnAPipeGivesTheLockBack) {
    // Each case makes a FIFO at the output path, so opening it for writing blocks while the data
    // lock is held. The single run blocks in the tool itself. In the batch, the worker writing
    // slot 2 blocks, so the FIFO wait is looked for in the first child. SIGTERM goes to the leader
    // alone, which must then end by that signal, report the stop, put slot 2 back to STATUS=1 and
    // leave the FIFO in place.
    const std::string batchDir = File("stop-batch");
    fs::create_directories(batchDir);
    struct Case {
        std::vector<std::string> args;
        std::string fifo;
        bool batch;
    } cases[] = {
        {{"--data", "2", "--out", File("stop.xml")}, File("stop.xml"), false},
        {{"--all", "--out-dir", batchDir, "--jobs", "1"}, batchDir + "/002_港北物産.xml", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.fifo);
        ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0);
        c.args.insert(c.args.begin(), {Bin("korvel-export"), "--root", Root()});
        const std::string output = File("stop-output.txt");
        Started tool(c.args, output);
        const pid_t group = tool.Pid();
        EXPECT_TRUE(WaitsOnAFifo(group, c.batch));
        EXPECT_TRUE(Contains(FromCp932(ReadWholeFile(Data() + "/0002/lmacc.ini")), "STATUS=2\r\n")) << "held";
        ::kill(group, SIGTERM);
        // Up to 30 seconds; -1 means the tool never got past the open.
        const int status = tool.Wait(30);
        ASSERT_NE(status, -1) << "still waiting on the pipe";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        const std::string said = ReadWholeFile(output);
        EXPECT_TRUE(Contains(said, "中間ファイルの作成を中断しました。")) << said;
        EXPECT_TRUE(Contains(FromCp932(ReadWholeFile(Data() + "/0002/lmacc.ini")), "STATUS=1\r\n"));
        struct stat st {};
        EXPECT_TRUE(::lstat(c.fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        // Rows are keyed by the text before their first double space. Slot 1 was written before
        // the block and reads 作成, while slots 2 and 3 read 中断 and slot 3 gets no file.
        // kill(-group, 0) failing with ESRCH shows no process is left in the group.
        if (c.batch) {
            std::map<std::string, std::string> rows;
            std::istringstream lines(said);
            for (std::string line; std::getline(lines, line);) rows[line.substr(0, line.find("  "))] = line;
            EXPECT_TRUE(Contains(rows["1 みなと精機（令和7年度）"], "作成")) << said;
            EXPECT_TRUE(Contains(rows["2 港北物産"], "中断")) << said;
            EXPECT_TRUE(Contains(rows["3 北浜ホールディングス"], "中断")) << said;
            EXPECT_FALSE(FormLines(ReadWholeFile(batchDir + "/000101_みなと精機（令和7年度）.xml")).empty());
            EXPECT_FALSE(fs::exists(batchDir + "/003_北浜ホールディングス.xml"));
            EXPECT_TRUE(::kill(-group, 0) != 0 && errno == ESRCH) << "a worker outlived its batch";
        }
    }
}

// Each malformed command must exit 2 and print its own reason before the usage text. The cases
// cover an unknown option, a repeated --data, a missing value, a wrong combination and a bad
// number. No case may create the output file or the --out-dir folder.
TEST_F(ExportTool, AWrongCommandLineSaysWhatIsWrongBeforeTheUsage) {
    const std::string out = File("never.xml");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--data", "2", "--out", out, "--job", "2"}, "使えない指定です: --job"},
        {{"--data", "2", "--data", "3", "--out", out}, "--data は一度だけ指定して下さい。"},
        {{"--data", "2", "--out"}, "--out の後に値を指定して下さい。"},
        {{"--out", out}, "--company-db、--data、--data-code、--all のどれか一つ"},
        {{"--data", "2", "--all", "--out-dir", out}, "--company-db、--data、--data-code、--all のどれか一つ"},
        {{"--data", "2"}, "--out で中間ファイルを指定して下さい"},
        {{"--data", "2", "--out", out, "--jobs", "2"}, "--jobs は --all と一緒に"},
        {{"--all", "--out", out}, "--out ではなく --out-dir"},
        {{"--all", "--out-dir", File("dir"), "--jobs", "0"}, "--jobs には 1 以上の数を指定して下さい: 0"},
        {{"--data", "2", "--out", out, "--function-id", "x"}, "--function-id には数を指定して下さい: x"},
    };
    for (const auto& c : cases) {
        ProcessResult r = Export(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        const std::size_t said = r.output.find(c.says), usage = r.output.find("usage:");
        EXPECT_NE(said, std::string::npos) << r.output;
        EXPECT_LT(said, usage) << r.output;
    }
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(File("dir")));
}

TEST_F(ExportTool, HelpAndVersionComeFirstAndNoRootMeansTheUsersFolders) {
    // --help and -h must win over a command that is not finished (no --out), exit 0 and print the
    // exit-status table.
    for (const char* ask : {"--help", "-h"}) {
        ProcessResult help = RunTool({Bin("korvel-export"), "--company-db", "x", ask}, false);
        EXPECT_EQ(help.exitCode, 0) << ask;
        EXPECT_TRUE(Contains(help.output, "Exit status:\n  0  written")) << help.output;
    }
    ProcessResult version = RunTool({Bin("korvel-export"), "--version"}, false);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.rfind("korvel-export ", 0), 0u) << version.output;

    // A desktop user's own installation, with neither --root nor KORVEL_ROOT.
    test::TempDir home;
    // HOME points at a throwaway folder, and KORVEL_ROOT, FIREBIRD and the XDG variables are
    // empty. The admin tool and the export therefore share only the defaults they derive from
    // HOME.
    const std::map<std::string, std::string> user = {
        {"HOME", home.Path()}, {"KORVEL_ROOT", ""}, {"FIREBIRD", ""}, {"XDG_DATA_HOME", ""},
        {"XDG_CONFIG_HOME", ""}, {"XDG_DOCUMENTS_DIR", ""}, {"XDG_RUNTIME_DIR", ""}};
    ProcessResult demo = RunProcess({Bin("korvel-admin"), "demo"}, user);
    ASSERT_EQ(demo.exitCode, 0) << demo.output;
    ProcessResult r = RunProcess({Bin("korvel-export"), "--data", "2", "--out", home.File("mine.xml")}, user);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(FormLines(ReadWholeFile(home.File("mine.xml"))).size(), 6u);
}

// Builds entries as a data list would hold them and checks the names FileNames gives. A data code
// is used when set, else REC in three digits. Characters unsafe in file names become '_'. Repeats
// get (2), then (3), with letter case ignored when counting. Leading dots and trailing blanks are
// dropped, and a ROWNO adds a -1 style suffix. Place 2 adds a P2- prefix, and an empty name leaves
// the number alone.
TEST(BatchFileNames, RecognisableSafeAndNeverTheSame) {
    auto entry = [](int place, int rec, int rowNo, const char* code, const std::string& name) {
        batch::DataSetEntry e;
        e.place = place;
        e.row.REC = rec;
        e.row.ROWNO = rowNo;
        e.row.GASSAN = rowNo > 0 ? 10 : 0;
        e.row.DATACODE = code;
        e.row.ENTTEXT = name;
        return e;
    };
    const std::string longName(100, 'a');
    std::vector<batch::DataSetEntry> sets = {
        entry(0, 1, 0, "", "みなと精機"),
        entry(0, 2, 0, "A01", "港北/物産:本店*?"),
        entry(0, 3, 0, "A01", "港北/物産:本店*?"),  // same code and name
        entry(0, 4, 0, "a01", "港北/物産:本店*?"),  // differs in letter case only
        entry(0, 5, 0, "", "..隠れ "),
        entry(0, 3, 1, "", "子会社"),
        entry(2, 1, 0, "", "みなと精機"),  // another data place
        entry(0, 6, 0, "", ""),
        entry(0, 7, 0, "", "髙" + longName + "髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙髙"),
    };
    const std::vector<std::string> names = batch::FileNames(sets);
    EXPECT_EQ(names[0], "001_みなと精機.xml");
    EXPECT_EQ(names[1], "A01_港北_物産_本店__.xml");
    EXPECT_EQ(names[2], "A01_港北_物産_本店__(2).xml");
    EXPECT_EQ(names[3], "a01_港北_物産_本店__(3).xml");
    EXPECT_EQ(names[4], "005_隠れ.xml");
    EXPECT_EQ(names[5], "003-1_子会社.xml");
    EXPECT_EQ(names[6], "P2-001_みなと精機.xml");
    EXPECT_EQ(names[7], "006.xml");
    // The long name must fit in 255 bytes and be cut only between whole characters.
    EXPECT_LE(names[8].size(), 255u);
    EXPECT_NO_THROW(ToCp932(names[8])) << "whole characters only";
}

// The same batch in client/server mode, through the test server: the data
// list's own lock (DATALOCK) keeps a data set that is in use.
TEST(ExportToolServer, EveryDataSetThroughTheServer) {
    // Skipped unless the run has a test server. The demo is switched to client/server mode through
    // its settings file, and its data root and system database are added to the shared server's
    // scope before the batch runs.
    const std::string server = test::TestServerName();
    if (server.empty()) GTEST_SKIP() << "KORVEL_TEST_SERVER is not set (scripts/test.sh starts a server)";
    test::TempDir dir;
    const std::string root = dir.Path() + "/root", base = root + "/ProgramData/orvent/lumorazaimu";
    ProcessResult demo = RunTool({Bin("korvel-admin"), "demo", "--root", root});
    ASSERT_EQ(demo.exitCode, 0) << demo.output;
    {
        IniFile settings(base + "/lmzaimu.ini");
        settings.WriteString("APPLICATION", "CONNECT", "1");
        settings.WriteString("LOCAL", "HOSTNAME", server);
        settings.UpdateFile();
    }
    test::AddToTestServerScope({{base + "/data"}, {}, {base + "/data/lmaccdef.fdb"}});
    ProcessResult r = RunTool({Bin("korvel-export"), "--root", root, "--all", "--out-dir", dir.File("out")});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    for (const char* line : {"2 港北物産", "3-1 北浜ロジスティクス"}) {
        const std::size_t at = r.output.find(line);
        ASSERT_NE(at, std::string::npos) << r.output;
        // The status is the text just before the row's newline.
        EXPECT_EQ(r.output.substr(r.output.find('\n', at) - std::strlen("作成"), std::strlen("作成")), "作成")
            << r.output;
    }
    EXPECT_TRUE(Contains(r.output, "使用中のため省略")) << r.output;
    EXPECT_EQ(FormLines(ReadWholeFile(dir.File("out/002_港北物産.xml"))).size(), 6u);
    // Every lock the batch took was given back: only operator 1001's is left.
    EXPECT_EQ(test::CountOn(base + "/data/lmaccdef.fdb", "SELECT COUNT(*) FROM DATALIST WHERE DATALOCK<>0"), 1);
    EXPECT_EQ(test::CountOn(base + "/data/lmaccdef.fdb", "SELECT COUNT(*) FROM DATALIST WHERE DATALOCK=1001"), 1);
}
