#pragma once
// What both benchmark programs share: an installation below the machine root
// (made by korvel-admin, so the measured runs see what a user's would), the
// start-up of the command-line tools, and starting a child program whose
// output is read back.
#include <string>
#include <vector>

#include "common/messages.h"

namespace korvel::bench {

// Product information, then the installation below the machine root: when its
// product settings file is missing, `korvel-admin init` beside this program
// makes it. False after a message.
bool PrepareInstallation(IMessenger& m);

// The configuration and the Firebird root, as korvel-export sets them before
// its first database call. Throws ConfigurationError.
void StartLikeTheTools();

// The company database file name of the product ("lmacc.fdb").
std::string CompanyDbFileName();

struct ChildResult {
    int exitCode = -1;   // -1 when it could not start or ended by a signal
    std::string output;  // standard output only; standard error passes through
};

// The company database of `assets` generated assets in `scratch`
// ("assets-N/lmacc.fdb"), made by korvel-bench-generate when missing. Kept and
// reused; one is only put in place once it is complete, so an interrupted
// generation is never measured. Throws when the generation fails.
std::string EnsureGeneratedDatabase(const std::string& scratch, int assets);

// Runs `argv` (argv[0] a path) without a shell and waits for it.
ChildResult RunChild(const std::vector<std::string>& argv);

// VmHWM of this process in KiB (0 when /proc is not readable).
long PeakRssKiB();

}  // namespace korvel::bench
