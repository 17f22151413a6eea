#include "bench/bench_support.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/environment.h"
#include "database/firebird/firebird_root.h"
#include "platform/machine_root.h"
#include "platform/process.h"
#include "tools/tool_startup.h"

extern char** environ;

namespace korvel::bench {

bool PrepareInstallation(IMessenger& m) {
    if (!tools::LoadProductInfo(m)) return false;
    LoadFolders();
    std::error_code ec;
    if (std::filesystem::exists(Env().productSettingsFile, ec)) return true;
    ProcessResult r = RunProcess({ExecutableFolder() + "/korvel-admin", "init", "--root", MachineRoot()});
    if (r.exitCode != 0) {
        m.Show(MsgType::Error, "korvel-admin init failed:\r" + r.output, MsgButtons::Ok);
        return false;
    }
    return true;
}

void StartLikeTheTools() {
    LoadConfiguration({});
    fb::UseFirebirdRoot(Env().firebirdRoot);
}

std::string CompanyDbFileName() { return ProductSettings().companyDbFile; }

ChildResult RunChild(const std::vector<std::string>& argv) {
    ChildResult result;
    if (argv.empty()) return result;
    std::vector<std::string> argCopy = argv;
    std::vector<char*> args;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);
    int pipefd[2];
    if (pipe(pipefd) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return result;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) result.output.append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

long PeakRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

}  // namespace korvel::bench
