/*
 * Starts programs with posix_spawnp, never through a shell. RunProcess merges extra entries into
 * this process's environment, collects the child's output through one pipe until end of file, and
 * then reaps the child. ChildProcess keeps a program running behind two pipes: Start spawns it,
 * WriteLine and ReadLine exchange lines, and Finish closes both pipes and waits for it. Start
 * calls Finish first, so an object holds at most one child.
 */
#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvel {

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv,
                         bool collectStderr, const std::function<void()>& whileWaiting) {
    ProcessResult result;
    if (argv.empty()) return result;
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        // A name given in extraEnv drops the inherited entry, so the added value wins: PATH=/bin
        // inherited with extraEnv PATH=/opt gives only PATH=/opt. An empty value still sets the
        // name.
        if (eq != std::string::npos && extraEnv.count(kv.substr(0, eq))) continue;
        envText.push_back(kv);
    }
    for (const auto& [k, v] : extraEnv) envText.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    // envp and args point into envText and argCopy, which must stay unchanged until posix_spawnp
    // returns.
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    int pipefd[2];
    if (pipe(pipefd) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in order in the child: drop the read end, put the write end on output (and
    // error), read from /dev/null, then close descriptors from 3 up, the original write end among
    // them.
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    if (collectStderr) posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing else of ours may leak into the child: a database connection's
    // socket inherited by a server started from a test kept that server from
    // listening.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read never sees end of file.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        // posix_spawnp returns the error number itself instead of setting errno.
        result.output = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    char buf[4096];
    for (;;) {
        if (whileWaiting) {
            pollfd p{pipefd[0], POLLIN, 0};
            // Waits at most 100 ms. A timeout or an interrupted poll runs the callback and waits
            // again, and any other result falls through to read.
            int ready = poll(&p, 1, 100);
            if (ready == 0 || (ready < 0 && errno == EINTR)) {
                whileWaiting();
                continue;
            }
        }
        ssize_t n = read(pipefd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // End of file or a read error ends collection, and what was read so far is kept.
        if (n <= 0) break;
        result.output.append(buf, static_cast<std::size_t>(n));
    }
    close(pipefd[0]);
    int status = 0;
    // Retried on EINTR only, so the child is reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ChildProcess::~ChildProcess() { Finish(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string& error) {
    Finish();
    if (argv.empty()) return false;
    int toChild[2], fromChild[2];
    // O_CLOEXEC keeps these ends out of the child, and the copies that dup2 makes on 0, 1 and 2 do
    // not carry the flag.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    std::vector<std::string> argCopy = argv;
    std::vector<char*> args;
    for (auto& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here so that ReadLine sees end of file once the child exits, and
    // the child sees end of input when Finish closes in_.
    close(toChild[0]);
    close(fromChild[1]);
    if (rc != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        error = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    in_ = toChild[1];
    out_ = fromChild[0];
    buffer_.clear();
    return true;
}

bool ChildProcess::WriteLine(const std::string& line) {
    if (in_ < 0) return false;
    const std::string text = line + "\n";
    // Loops over partial writes until the whole line and its feed are written.
    for (std::size_t done = 0; done < text.size();) {
        // A program that has ended makes this fail with EPIPE (the caller
        // ignores SIGPIPE) rather than end the caller.
        ssize_t n = write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ChildProcess::ReadLine(std::string& line) {
    for (;;) {
        // Buffered lines are returned before any read: with buffer_ "a\nb" this gives "a" and
        // leaves "b".
        const std::size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return true;
        }
        if (out_ < 0) return false;
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // At end of file or on an error the pipe is closed, the unterminated rest ("b") comes back
        // as a last line, and the next call returns false.
        if (n <= 0) {
            close(out_);
            out_ = -1;
            if (buffer_.empty()) return false;
            line.swap(buffer_);
            buffer_.clear();
            return true;
        }
        buffer_.append(buf, static_cast<std::size_t>(n));
    }
}

void ChildProcess::Signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

int ChildProcess::Finish() {
    // Closing input first lets a child that reads until end of input finish, so that waitpid can
    // return.
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
    buffer_.clear();
    // Without a child, or on a second call, only the pipes are reset and -1 is returned.
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace korvel
