/*
 * Shows messages from any thread as modal boxes. Each public call runs its box through
 * RunOnGuiThread and returns the box's answer. Plain messages use NewPlainMessageBox, which tags
 * every button with its result in a "korvelResult" property. PlainMessageBoxResult reads that tag
 * back, and a box closed without a tagged button gives the cautious answer of its button set.
 * RequestTerminate sets a flag and queues an application exit.
 */
#include "dialogs/qt_messenger.h"

#include <memory>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include "dialogs/gui_thread.h"
#include "dialogs/message_box.h"
#include "dialogs/message_box2.h"
#include "dialogs/ui_text.h"
#include "dialogs/ui_window.h"

namespace korvel::ui {

namespace {

QMessageBox::Icon IconOf(MsgType type) {
    switch (type) {
        case MsgType::Error: return QMessageBox::Critical;
        case MsgType::Warning: return QMessageBox::Warning;
        case MsgType::Information: return QMessageBox::Information;
        case MsgType::Confirmation: return QMessageBox::Question;
    }
    // A value outside the switch gives a box without an icon.
    return QMessageBox::NoIcon;
}

struct PlainButton {
    const char* caption;
    MsgResult result;
    QMessageBox::ButtonRole role;
};

std::vector<PlainButton> ButtonsOf(MsgButtons buttons) {
    const PlainButton ok{"OK", MsgResult::Ok, QMessageBox::AcceptRole};
    const PlainButton cancel{"キャンセル", MsgResult::Cancel, QMessageBox::RejectRole};
    const PlainButton yes{"はい(&Y)", MsgResult::Yes, QMessageBox::YesRole};
    const PlainButton no{"いいえ(&N)", MsgResult::No, QMessageBox::NoRole};
    // The buttons are added in this order, and the first becomes the default button.
    switch (buttons) {
        case MsgButtons::Ok: return {ok};
        case MsgButtons::OkCancel: return {ok, cancel};
        case MsgButtons::YesNo: return {yes, no};
        case MsgButtons::Yes: return {yes};
        case MsgButtons::YesNoCancel: return {yes, no, cancel};
    }
    return {ok};
}

// The answer of a box closed without a button: Esc or the close button, or
// the application ending.
MsgResult CautiousResult(MsgButtons buttons) {
    // The least committing answer: YesNo gives No, and the one-button sets give their only button.
    switch (buttons) {
        case MsgButtons::Ok: return MsgResult::Ok;
        case MsgButtons::Yes: return MsgResult::Yes;
        case MsgButtons::YesNo: return MsgResult::No;
        case MsgButtons::OkCancel:
        case MsgButtons::YesNoCancel: return MsgResult::Cancel;
    }
    return MsgResult::Cancel;
}

}  // namespace

QMessageBox* NewPlainMessageBox(MsgType type, const std::string& text, MsgButtons buttons, const QString& title,
                                QWidget* owner) {
    auto* box = new QMessageBox();
    box->setWindowModality(Qt::ApplicationModal);
    SetOwnerWindow(box, owner);
    box->setIcon(IconOf(type));
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(Text(text));
    box->setFont(ProportionalFont(Scaled(12, owner)));
    QPushButton* first = nullptr;
    for (const PlainButton& b : ButtonsOf(buttons)) {
        QPushButton* button = box->addButton(QString::fromUtf8(b.caption), b.role);
        // The result is stored on the button itself, so the answer never depends on how the
        // platform maps roles.
        button->setProperty("korvelResult", static_cast<int>(b.result));
        if (!first) first = button;
        // For YesNo, Esc presses いいえ; for Ok, Esc presses OK.
        if (b.result == CautiousResult(buttons)) box->setEscapeButton(button);
    }
    box->setDefaultButton(first);
    return box;
}

MsgResult PlainMessageBoxResult(const QMessageBox& box, MsgButtons buttons) {
    QAbstractButton* clicked = box.clickedButton();
    // No clicked button (Esc without an escape button, or the loop ended) falls back to the
    // cautious answer.
    if (!clicked) return CautiousResult(buttons);
    QVariant result = clicked->property("korvelResult");
    return result.isValid() ? static_cast<MsgResult>(result.toInt()) : CautiousResult(buttons);
}

QtMessenger::QtMessenger(QWidget* owner) : owner_(owner) {}

MsgResult QtMessenger::Show(MsgType type, const std::string& text, MsgButtons buttons) {
    // The lambda captures by reference; this holds only because the call waits for the box's
    // answer.
    return RunOnGuiThread([&] {
        QString title = title_.isEmpty() ? QGuiApplication::applicationDisplayName() : title_;
        // Deleted when the lambda returns, after the result has been read.
        std::unique_ptr<QMessageBox> box(NewPlainMessageBox(type, text, buttons, title, owner_));
        box->exec();
        return PlainMessageBoxResult(*box, buttons);
    });
}

int QtMessenger::ShowMessage2(TMessage2InfoRec& rec) {
    return RunOnGuiThread([&] { return ShowMessageBox2(rec, owner_); });
}

int QtMessenger::ShowMessageList(const TMessageInfoRec& rec) {
    return RunOnGuiThread([&] { return ShowMessageListBox(rec, owner_); });
}

void QtMessenger::RequestTerminate() {
    // The flag is set first, so TerminateRequested is true before the queued exit runs; without an
    // application only the flag is set.
    terminate_ = true;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace korvel::ui
