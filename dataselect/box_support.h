#pragma once
// What the data selection and its sub-dialogs share: the row grid, the
// progress window of their long steps and the one-line input box their
// naming keys open.
#include <functional>
#include <memory>
#include <string>

#include <Qt>

class QAbstractItemModel;
class QColor;
class QDialog;
class QKeyEvent;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace korvel {

namespace ui {
class TxAnimeProgressDialog;
}

// The window of such a dialog: its caption, the 13-pixel proportional font, a
// size grip, and the column its parts are laid out in.
QVBoxLayout* MakeBoxLayout(QDialog* box, const std::string& caption);

// Esc and the function keys are the key bar's (on release) and Enter is the
// grid's: the dialog itself must not act on them (Qt's own handling would
// close it).
bool KeyBarOrGridKey(const QKeyEvent* event);
bool IsEnterKey(const QKeyEvent* event);

// The grid of their lists, named `name` for tests: one whole row chosen at a
// time, nothing edited in place, no row numbers, rows of one line, headers
// left-aligned and clickable, the cursor row in `cursor` (white text) whether
// the grid has the focus or not. The last column fills the width when
// `stretchLast`; longer texts are cut with `elide`.
QTableView* MakeRowGrid(QWidget* owner, const char* name, QAbstractItemModel* model, const QColor& cursor,
                        bool stretchLast, Qt::TextElideMode elide);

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
