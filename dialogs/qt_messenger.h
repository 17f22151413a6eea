#pragma once
// The messenger of the windowed program: every message is a real modal box
// over the main window. Plain messages are the platform box with the icon of
// their type, their exact text ("\r" breaks lines) and Japanese buttons; the
// shared library's two kinds are TMessageBox2 and TMessageBox.
//
// Any thread may call it. From a worker thread the box is shown by the GUI
// thread and the worker waits for the answer; the GUI thread must keep
// handling events meanwhile (RunWithProgress does).
#include <atomic>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "common/messages.h"

class QMessageBox;

namespace korvel::ui {

class QtMessenger : public IMessenger {
public:
    // `owner`: the main window; boxes stay above it (it may be null).
    explicit QtMessenger(QWidget* owner = nullptr);

    // Both are for the GUI thread.
    void SetOwner(QWidget* owner) { owner_ = owner; }
    // Title of the plain boxes; the application's display name by default.
    void SetTitle(const QString& title) { title_ = title; }

    MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) override;
    int ShowMessage2(TMessage2InfoRec& rec) override;
    int ShowMessageList(const TMessageInfoRec& rec) override;

    // Asks the application to quit once the current work has returned to the
    // event loop: the event loops end (boxes still open close with their
    // cancel answer) and QApplication::exec() returns 0.
    void RequestTerminate() override;
    bool TerminateRequested() const { return terminate_; }

private:
    QPointer<QWidget> owner_;
    QString title_;
    std::atomic<bool> terminate_{false};
};

// The platform box of a plain message, built but not shown: its icon, the
// text with real line breaks and the buttons' Japanese captions ("OK",
// "キャンセル", "はい(&Y)", "いいえ(&N)"); Esc gives the cautious answer.
// ResultOf tells which answer a closed box gave.
QMessageBox* NewPlainMessageBox(MsgType type, const std::string& text, MsgButtons buttons, const QString& title,
                                QWidget* owner);
MsgResult PlainMessageBoxResult(const QMessageBox& box, MsgButtons buttons);

}  // namespace korvel::ui
