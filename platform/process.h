#pragma once
// Starting the engine's command-line tools without a shell: arguments go to
// the program as they are, secrets travel in its environment only.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvel {

struct ProcessResult {
    int exitCode = -1;      // -1 when it could not be started or was killed
    bool started = false;   // false: the program could not be started at all
    std::string output;     // standard output (and standard error, when collected)
};

// Runs argv[0] (searched in PATH) with `extraEnv` added to this process's
// environment and waits for it. Its standard error is collected with its
// output, or passes through to ours when `collectStderr` is false. While it
// runs, `whileWaiting` is called at least every tenth of a second (a window
// keeps painting).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv = {},
                         bool collectStderr = true, const std::function<void()>& whileWaiting = {});

// A program that keeps running and is given work line by line: lines go to
// its standard input, its standard output and error come back as lines. The
// destructor closes its input and waits for it to end.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False (with the reason in `error`) when it could not be started.
    bool Start(const std::vector<std::string>& argv, std::string& error);
    bool Running() const { return pid_ > 0; }
    // False when the program no longer reads (it ended).
    bool WriteLine(const std::string& line);
    // The next line of its output without the line feed; false at the end
    // of its output (it ended or closed it).
    bool ReadLine(std::string& line);
    // Closes its input, waits for it and returns its exit status (-1 when it
    // was ended by a signal or never started).
    int Finish();
    // Sends it `sig` while it runs.
    void Signal(int sig);

private:
    int pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

}  // namespace korvel
