#pragma once
// What the data selection and its sub-dialogs share: the progress window of
// their long steps and the one-line input box their naming keys open.
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace korvel {

namespace ui {
class TxAnimeProgressDialog;
}

// The busy animation with a caption and a text, with or without its cancel
// button, for ui::RunWithProgress.
std::unique_ptr<ui::TxAnimeProgressDialog> MakeProgress(const char* caption, const char* text, bool cancel);

// A one-line input box: caption, prompt, hint (the tool tip of the field), the
// value it starts with and returns, and the most characters it takes. False
// when cancelled. Dialogs keep one of these in a member, so a test can answer
// in place of the user.
struct TInputRequest {
    std::string caption;
    std::string prompt;
    std::string hint;
    int maxLength = 0;
};
using TInputQuery = std::function<bool(const TInputRequest& request, std::string& value)>;
// The Qt box, owned by `owner`.
TInputQuery QtInputQuery(QWidget* owner);

}  // namespace korvel
