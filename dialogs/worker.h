#pragma once
// Long work (connecting, exporting, copying) runs on one worker thread while
// the GUI thread keeps painting, so the progress window animates and no
// window freezes. The caller waits (the GUI thread handling events) and gets
// the work's result, or its exception, back on the GUI thread.
//
//   TxAnimeProgressDialog progress;
//   progress.SetCaption("連動データの作成中");
//   progress.SetInfoLabel("連動データの作成中です…");
//   progress.SetCancelBtnShow(false);
//   int code = RunWithProgress(progress, wizardWindow, [&] { return job.Run(messenger); });
//
// Rules for the work:
// - Messages go through QtMessenger (or RunOnGuiThread): the GUI thread
//   shows them and the work waits for the answer.
// - It may read progress.CancelPressed() and call progress.SetInfoLabel().
// - It must not touch widgets; and the GUI thread must not touch what the
//   work uses (the data module) until the work is done: the progress window
//   blocks every other window meanwhile, but timers still fire.
// - Only the GUI thread calls RunWithProgress; called from a worker thread
//   the work simply runs there.
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include <QWidget>

#include "dialogs/progress_dialog.h"

namespace korvel::ui {

namespace detail {
// Shows `progress` (when not null) modeless over `owner`, runs `work` on a
// new thread, handles the GUI thread's events until it returns, hides the
// progress window (in every case) and throws again what the work threw.
void RunOnWorkerThread(TxAnimeProgressDialog* progress, QWidget* owner, const std::function<void()>& work);

template <class F>
auto RunReturning(TxAnimeProgressDialog* progress, QWidget* owner, F& work) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        RunOnWorkerThread(progress, owner, work);
    } else {
        std::optional<R> result;
        RunOnWorkerThread(progress, owner, [&] { result.emplace(work()); });
        return std::move(*result);
    }
}
}  // namespace detail

template <class F>
auto RunWithProgress(TxAnimeProgressDialog& progress, QWidget* owner, F&& work) -> std::invoke_result_t<F&> {
    return detail::RunReturning(&progress, owner, work);
}

// The same without a window (the caller shows its own indication).
template <class F>
auto RunInBackground(F&& work) -> std::invoke_result_t<F&> {
    return detail::RunReturning(nullptr, nullptr, work);
}

}  // namespace korvel::ui
