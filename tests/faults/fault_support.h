#pragma once
// What the fault tests share: a program of ours started apart from the test
// (to be killed or limited), and an installation with one company data set.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/process.h"
#include "tests/support/test_env.h"

namespace korvel::faults {

inline std::string Bin(const std::string& name) { return test::BinaryDir() + "/bin/" + name; }

// A program of ours started apart from the test: its output goes to a file,
// and it may be given a limit on the size of the files it writes.
//
// It gets a lock folder of its own for the embedded engine. The engine keeps
// mutexes in shared files of that folder that every engine process of the
// machine uses (/tmp/firebird by default); one killed while it held such a
// mutex left every later process on the machine waiting for it forever.
// Nothing else opens its databases while it runs, so nothing needs to share
// its locks.
class Child {
public:
    // Programs that must see each other's engine locks (two at once on one
    // database) are given one `lockFolder`.
    Child(const std::vector<std::string>& argv, const std::string& log, rlim_t fileSizeLimit = RLIM_INFINITY,
          const std::string& lockFolder = "") {
        std::vector<std::string> env = {"FIREBIRD_LOCK=" + (lockFolder.empty() ? locks_.Path() : lockFolder)};
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            // The programs use the installation's Firebird root, not the tests' one.
            if (v.rfind("FIREBIRD=", 0) != 0 && v.rfind("KORVEL_ROOT=", 0) != 0 && v.rfind("FIREBIRD_LOCK=", 0) != 0)
                env.push_back(v);
        }
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        envp.push_back(nullptr);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);  // its own group: a kill takes the programs it started too
            rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);  // as the child does, whoever comes first
        ::close(out);
    }
    ~Child() {
        if (pid_ > 0 && !done_) {
            Kill();
            Wait();
        }
    }
    bool Running() {
        if (done_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        Finish(status);
        return false;
    }
    void Kill() { ::kill(-pid_, SIGKILL); }
    pid_t Pid() const { return pid_; }
    // Exit status, or 128 + the signal that ended it.
    int Wait() {
        if (!done_) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            Finish(status);
        }
        return result_;
    }

private:
    void Finish(int status) {
        done_ = true;
        result_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    test::TempDir locks_;
    pid_t pid_ = -1;
    bool done_ = false;
    int result_ = -1;
};

inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An installation with one company data set of `assets` assets in slot 1.
struct Office {
    test::TempDir dir;
    std::string root = dir.File("root");
    std::string data = root + "/ProgramData/orvent/lumorazaimu/data";
    std::string company = data + "/0001/lmacc.fdb";
    std::string out = dir.File("out/intermediate.xml");
    explicit Office(int assets) {
        std::ofstream(dir.File("pw")) << "pw\n";
        ProcessResult init = RunProcess(
            {Bin("korvel-admin"), "init", "--root", root, "--admin-code", "1000", "--password-file", dir.File("pw")},
            {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}});
        EXPECT_EQ(init.exitCode, 0) << init.output;
        ProcessResult made = RunProcess({Bin("korvel-admin"), "create-data", "--root", root, "--slot", "1", "--assets",
                                         std::to_string(assets)},
                                        {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}});
        EXPECT_EQ(made.exitCode, 0) << made.output;
        std::filesystem::create_directories(dir.File("out"));
    }
    // One more registered data set, in `slot`.
    void AddDataSet(int slot, int assets) const {
        ProcessResult made = RunProcess({Bin("korvel-admin"), "create-data", "--root", root, "--slot",
                                         std::to_string(slot), "--assets", std::to_string(assets)},
                                        {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}});
        EXPECT_EQ(made.exitCode, 0) << made.output;
    }
    std::vector<std::string> Export(const std::string& db) const {
        return {Bin("korvel-export"), "--root", root, "--company-db", db, "--out", out};
    }
    std::string Log() const { return dir.File("export.log"); }
    std::string Said() const { return ReadWholeFile(Log()); }
    // The file the user had before this run.
    void PutOldFile() const { std::ofstream(out, std::ios::binary) << "the previous intermediate file"; }
    bool OldFileIsThere() const { return ReadWholeFile(out) == "the previous intermediate file"; }
    // A whole intermediate file: it ends with the document's end tag.
    bool NewFileIsWhole() const {
        const std::string text = ReadWholeFile(out);
        return text.rfind("<?xml", 0) == 0 && text.size() > 100 &&
               text.compare(text.size() - 9, 9, "</REPORT>") == 0;
    }
};


}  // namespace korvel::faults
