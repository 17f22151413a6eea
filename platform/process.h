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

}  // namespace korvel
