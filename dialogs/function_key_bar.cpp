/*
 * Builds one hidden button per key, Esc first and then F1 to F12, and sends both clicks and key
 * events to Press, which emits keyActivated only for an active key on an enabled bar. An event
 * filter on the whole application, installed in the constructor and removed in the destructor,
 * swallows the key events of captioned keys in the bar's window. A key fires on release only if
 * pressed_ recorded its press. The button's caption alone holds the key's state.
 */
#include "dialogs/function_key_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "dialogs/ui_window.h"

namespace korvel::ui {

namespace {
// FKey's order matches buttons_: Esc is 0, and F1 to F12 are 1 to 12.
int Index(FKey key) { return static_cast<int>(key); }
}  // namespace

TFunctionKeyBar::TFunctionKeyBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Scaled(2));
    for (int i = 0; i < kFKeyCount; ++i) {
        FKey key = static_cast<FKey>(i);
        auto* button = new QPushButton(KeyName(key), this);
        button->setObjectName(QString("fkey%1").arg(i == 0 ? QString("Esc") : QString("F%1").arg(i)));
        // The button takes no focus, so a click leaves the focus on the window's current widget.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumWidth(Scaled(76));
        button->setFixedHeight(Scaled(25));
        // The button stays hidden until SetCaption gives the key a caption that is not empty.
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, key] { Press(key); });
        // Groups of four as on the keyboard: ESC | F1-F4 | F5-F8 | F9-F12.
        if (i == 1 || i == 5 || i == 9) layout->addSpacing(Scaled(8));
        layout->addWidget(button);
        buttons_[static_cast<std::size_t>(i)] = button;
    }
    layout->addStretch();
    // The filter is application-wide because key events go to the focused widget, not to the bar.
    qApp->installEventFilter(this);
}

TFunctionKeyBar::~TFunctionKeyBar() {
    // qApp may already be gone if the bar outlives the application object.
    if (qApp) qApp->removeEventFilter(this);
}

QString TFunctionKeyBar::KeyName(FKey key) {
    return key == FKey::Esc ? QString("ESC:") : QString("F%1:").arg(Index(key));
}

bool TFunctionKeyBar::KeyOf(int qtKey, FKey& key) {
    if (qtKey == Qt::Key_Escape) {
        key = FKey::Esc;
        return true;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) {
        // Qt's F1 to F12 codes are consecutive, so Key_F5 maps to 5, which is FKey::F5.
        key = static_cast<FKey>(qtKey - Qt::Key_F1 + 1);
        return true;
    }
    return false;
}

void TFunctionKeyBar::SetCaption(FKey key, const QString& caption) {
    QPushButton* button = Button(key);
    button->setText(caption);
    button->setVisible(!caption.isEmpty());
    // The button is enabled only when the caption goes beyond the bare key name: "F2:" greys it
    // out, while "F12:選択" enables it.
    button->setEnabled(caption != KeyName(key));
}

QString TFunctionKeyBar::Caption(FKey key) const {
    QPushButton* button = Button(key);
    // A hidden button reads as an empty caption, whatever text it holds.
    return button->isHidden() ? QString() : button->text();
}

bool TFunctionKeyBar::IsActive(FKey key) const {
    QString caption = Caption(key);
    return !caption.isEmpty() && caption != KeyName(key);
}

QPushButton* TFunctionKeyBar::Button(FKey key) const { return buttons_.at(static_cast<std::size_t>(Index(key))); }

void TFunctionKeyBar::Press(FKey key) {
    // isEnabled is false when an ancestor is disabled, so a disabled window's bar emits nothing.
    if (IsActive(key) && isEnabled()) emit keyActivated(key);
}

bool TFunctionKeyBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only the bar's own window counts, and only while the bar is visible, so a box on top keeps
    // its keys.
    if (!widget || widget->window() != window() || !isVisible()) return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    FKey key;
    if (!KeyOf(keyEvent->key(), key) || Caption(key).isEmpty()) return false;
    // The key belongs to the bar (switched off or not): the window's own
    // handling (a dialog closing on Esc) must not see it.
    if (event->type() == QEvent::KeyPress) {
        // An auto-repeated press is swallowed without being recorded.
        if (!keyEvent->isAutoRepeat()) pressed_.insert(keyEvent->key());
        return true;
    }
    if (keyEvent->isAutoRepeat()) return true;
    // erase both checks and clears the press, so a second release does nothing.
    if (pressed_.erase(keyEvent->key()) > 0) Press(key);
    return true;
}

}  // namespace korvel::ui
