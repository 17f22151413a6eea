#include "platform/stop_request.h"

#include <atomic>
#include <csignal>
#include <signal.h>
#include <cstdio>

#include <unistd.h>

namespace korvel {
namespace {

// Signal handlers see only these: written once each, lock-free.
std::atomic<int> requested{0};
std::atomic<bool> catching{false};
// A signal ignored when the program started (nohup, a shell's background
// job) stays ignored: whoever started the program wanted it so.
std::atomic<unsigned> ignoredAtStart{0};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void EndBy(int sig) {
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);  // only if the signal could not end the program
}

void OnStopSignal(int sig, siginfo_t* info, void*) {
    int none = 0;
    if (requested.compare_exchange_strong(none, sig)) return;
    // A program passes its own stop on to the programs it started, which
    // Ctrl-C on their terminal may have reached already: that is no second
    // request of the user.
    if (info != nullptr && info->si_code == SI_USER && info->si_pid == getppid()) return;
    EndBy(sig);
}

void Install() {
    struct sigaction action {};
    action.sa_sigaction = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a waiting call returns with EINTR
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int sig : kStopSignals) sigaction(sig, ignoredAtStart & (1u << sig) ? &ignore : &action, nullptr);
}

}  // namespace

void CatchStopRequests() {
    if (!catching.exchange(true))
        for (int sig : kStopSignals) {
            struct sigaction was {};
            if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) ignoredAtStart |= 1u << sig;
        }
    Install();
}

void KeepStopRequests() {
    if (catching) Install();
}

int StopRequested() { return requested.load(); }

void EndIfStopRequested() {
    if (const int sig = requested.load()) {
        std::fflush(nullptr);
        EndBy(sig);
    }
}

}  // namespace korvel
