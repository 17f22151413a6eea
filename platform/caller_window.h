#pragma once
// The window of a program that started ours and waits for its completion
// message. A Windows program passes its window handle; here the handle names
// a Unix datagram socket in the private runtime folder, bound by the caller,
// and every window message it would receive arrives there as one datagram:
// the ASCII text "<message> <wparam> <lparam>" in decimal.
#include <chrono>
#include <optional>
#include <string>

namespace korvel {

// Messages the stand-in sends for what Windows would do to the window.
constexpr unsigned kWmActivate = 0x0006;  // brought to the foreground: wparam 1
constexpr unsigned kWmEnable = 0x000A;    // enabled (wparam 1) or disabled (0)

struct CallerMessage {
    unsigned message = 0;
    long long wparam = 0;
    long long lparam = 0;
    bool operator==(const CallerMessage&) const = default;
};

// Socket of the caller window `handle` (throws std::system_error when the
// runtime folder cannot be used).
std::string CallerWindowSocket(long long handle);

// PostMessage: true when the datagram was delivered. A caller that is gone
// (no socket, nobody reading) is not an error, as posting to a closed window
// is none: false.
bool PostCallerMessage(long long handle, const CallerMessage& message);
bool EnableCallerWindow(long long handle, bool enable);
bool BringCallerToFront(long long handle);

// The caller's side: binds the socket of `handle` (replacing a stale one of
// an ended caller) and reads the messages posted to it.
class CallerWindowEndpoint {
public:
    explicit CallerWindowEndpoint(long long handle);
    ~CallerWindowEndpoint();
    CallerWindowEndpoint(const CallerWindowEndpoint&) = delete;
    CallerWindowEndpoint& operator=(const CallerWindowEndpoint&) = delete;

    // The next message, or nothing when none came within `wait`; datagrams
    // that are not messages are skipped.
    std::optional<CallerMessage> Receive(std::chrono::milliseconds wait);

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace korvel
