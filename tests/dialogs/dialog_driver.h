#pragma once
// Drives modal windows from a test: the action runs on the GUI thread as soon
// as a modal window of the wanted class is on top.
#include <functional>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace korvel::test {

template <class W>
void OnModal(std::function<void(W*)> act) {
    auto* timer = new QTimer();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        W* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(window);
    });
    timer->start();
}

// The visible push button of `window` with that caption, or null.
inline QPushButton* ButtonNamed(QWidget* window, const QString& caption) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == caption && b->isVisible()) return b;
    return nullptr;
}

}  // namespace korvel::test
