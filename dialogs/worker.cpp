#include "dialogs/worker.h"

#include <atomic>
#include <exception>
#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include "dialogs/gui_thread.h"

namespace korvel::ui::detail {

namespace {

// Hides the progress window and restores what the run changed, also when an
// exception passes.
class ProgressScope {
public:
    ProgressScope(TxAnimeProgressDialog* progress, QWidget* owner) : progress_(progress) {
        if (!progress_) return;
        onShow_ = std::exchange(progress_->OnShow, nullptr);
        progress_->SetBlockOtherWindows(true);
        progress_->ShowProgress(owner);
    }
    ~ProgressScope() {
        if (!progress_) return;
        progress_->HideProgress();
        progress_->SetBlockOtherWindows(false);
        progress_->OnShow = std::move(onShow_);
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    TxAnimeProgressDialog* progress_;
    std::function<void()> onShow_;
};

}  // namespace

void RunOnWorkerThread(TxAnimeProgressDialog* progress, QWidget* owner, const std::function<void()>& work) {
    if (!OnGuiThread()) {
        work();
        return;
    }
    ProgressScope scope(progress, owner);
    std::exception_ptr error;
    std::atomic<bool> done{false};
    QObject waker;  // its posted call wakes the waiting GUI thread
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&waker, [] {}, Qt::QueuedConnection);
    }));
    thread->start();
    // Not a QEventLoop: an application asked to quit ends its event loops, and
    // the work must still be waited for.
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    thread->wait();
    thread.reset();
    if (error) std::rethrow_exception(error);
}

}  // namespace korvel::ui::detail
