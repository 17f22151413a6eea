/*
 * Carries window messages between processes as datagrams on a Unix socket whose path is derived
 * from the window handle. The posting side opens a fresh unbound socket for each message, formats
 * the three numbers as decimal text and sends without blocking. The receiving side,
 * CallerWindowEndpoint, binds that path and polls it until a datagram parses or the wait runs out.
 * Both sides find the path through CallerWindowSocket, so they meet only when they use the same
 * handle.
 */
#include "platform/caller_window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

#include "platform/runtime_folder.h"

namespace korvel {
namespace {

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path exactly as long as the array is
    // refused too; the memcpy below copies that NUL.
    if (path.size() >= sizeof a.sun_path)
        throw std::system_error(ENAMETOOLONG, std::generic_category(), path);
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

class Socket {
public:
    Socket() : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    }
    ~Socket() { close(fd_); }
    int fd() const { return fd_; }
    // Leaves -1 behind, so the destructor's close then fails with EBADF and touches nothing.
    int Release() { int f = fd_; fd_ = -1; return f; }

private:
    int fd_;
};

std::optional<CallerMessage> Parse(const char* text, std::size_t size) {
    std::string s(text, size);
    CallerMessage m;
    int used = 0;
    // %n counts the characters the three numbers used; demanding the whole text rejects trailing
    // bytes: "6 1 0" gives 5 of 5 and passes, "6 1 0x" gives 5 of 6 and is skipped.
    if (std::sscanf(s.c_str(), "%u %lld %lld%n", &m.message, &m.wparam, &m.lparam, &used) != 3 ||
        static_cast<std::size_t>(used) != s.size())
        return std::nullopt;
    return m;
}

}  // namespace

std::string CallerWindowSocket(long long handle) {
    return PrivateRuntimeFolder() + "/window-" + std::to_string(handle);
}

bool PostCallerMessage(long long handle, const CallerMessage& message) {
    // A zero handle is never posted to.
    if (handle == 0) return false;
    try {
        sockaddr_un a = AddressOf(CallerWindowSocket(handle));
        Socket s;
        std::string text = std::to_string(message.message) + " " + std::to_string(message.wparam) + " " +
                           std::to_string(message.lparam);
        // A datagram is sent whole or not at all; with MSG_DONTWAIT a full receive queue fails at
        // once instead of blocking, which gives false.
        return sendto(s.fd(), text.data(), text.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&a),
                      sizeof a) == static_cast<ssize_t>(text.size());
    } catch (const std::system_error&) {
        return false;
    }
}

bool EnableCallerWindow(long long handle, bool enable) {
    return PostCallerMessage(handle, {kWmEnable, enable ? 1 : 0, 0});
}

bool BringCallerToFront(long long handle) { return PostCallerMessage(handle, {kWmActivate, 1, 0}); }

CallerWindowEndpoint::CallerWindowEndpoint(long long handle) : path_(CallerWindowSocket(handle)) {
    sockaddr_un a = AddressOf(path_);
    Socket s;
    // bind fails on an existing path, so a stale socket file left by an ended caller is removed
    // first.
    unlink(path_.c_str());
    if (bind(s.fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        throw std::system_error(errno, std::generic_category(), path_);
    // Kept only after bind succeeds; on a throw above, Socket's destructor closes the descriptor.
    fd_ = s.Release();
}

CallerWindowEndpoint::~CallerWindowEndpoint() {
    close(fd_);
    unlink(path_.c_str());
}

std::optional<CallerMessage> CallerWindowEndpoint::Receive(std::chrono::milliseconds wait) {
    auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // The remaining time is recomputed on each pass, so EINTR restarts and skipped datagrams
        // do not lengthen the total wait; clamping to 0 matters because a negative poll timeout
        // would wait forever.
        int r = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        // The longest valid message, two 20-character numbers and one of 10 plus two spaces, fits
        // well within this buffer.
        char buf[128];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n < 0) continue;
        if (auto m = Parse(buf, static_cast<std::size_t>(n))) return m;
    }
}

}  // namespace korvel
