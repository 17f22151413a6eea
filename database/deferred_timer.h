#pragma once
// The data module's two 100 ms timers: an action armed inside an event
// handler runs a little later on the main thread, after that handler has
// returned. The host's event loop calls Poll; tests call Fire.
#include <chrono>
#include <functional>

namespace korvel {

class TDeferredTimer {
public:
    explicit TDeferredTimer(std::function<void()> onTimer) : onTimer_(std::move(onTimer)) {}

    int Interval = 100;  // milliseconds
    long long Tag = 0;

    void Enable() {
        enabled_ = true;
        armedAt_ = std::chrono::steady_clock::now();
    }
    void Disable() { enabled_ = false; }
    bool Enabled() const { return enabled_; }

    // Runs the action when armed and the interval has passed; true when it ran.
    bool Poll() {
        if (!enabled_ || std::chrono::steady_clock::now() - armedAt_ < std::chrono::milliseconds(Interval)) return false;
        Fire();
        return true;
    }
    void Fire() {
        if (!enabled_) return;
        enabled_ = false;
        if (onTimer_) onTimer_();
    }

private:
    std::function<void()> onTimer_;
    bool enabled_ = false;
    std::chrono::steady_clock::time_point armedAt_{};
};

}  // namespace korvel
