#pragma once
// Windows belong to the main (GUI) thread; long work runs on one worker
// thread. RunOnGuiThread lets the worker have something done by the main
// thread (show a box, read a widget) and wait for its result.
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace korvel::ui {

// True on the thread that owns the application's windows (and when there is
// no application object at all).
inline bool OnGuiThread() {
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs `f` on the GUI thread and returns its result; an exception it throws
// is thrown here. Called on the GUI thread, `f` runs at once. Called from
// another thread, the caller waits until the GUI thread has run `f`, so the
// GUI thread must keep handling events meanwhile (RunWithProgress does).
template <class F>
auto RunOnGuiThread(F&& f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (OnGuiThread()) return f();
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<R> result;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    result.emplace(f());
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

}  // namespace korvel::ui
