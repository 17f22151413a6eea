/*
 * Converts lengths laid out for 96 dpi to the density of the program's windows, ties a parent-less
 * top-level window to its owner's platform window, and centres windows on a screen or over their
 * owner. Scaled gets the density from ScreenDensity and hands it to ScalePixels. The centring
 * functions use the window's current width and height, so the window needs its final size before
 * they run.
 */
#include "dialogs/ui_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace korvel::ui {

int ScalePixels(int value, int densityA, int densityB) {
    if (densityA == 0) densityA = ScreenDensity();
    if (densityB == 0) densityB = ScreenDensity();
    // A divisor of 0 or below returns the value unscaled instead of dividing. Example: 100 at 144
    // over 96 gives 100 × 144 ÷ 96 = 150.
    if (densityA == densityB || densityB <= 0) return value;
    // The product is formed in 64 bits so that it does not overflow int before the division. The
    // quotient is truncated, so 7 × 120 ÷ 96 = 8.75 gives 8.
    return static_cast<int>(static_cast<long long>(value) * densityA / densityB);
}

int ScreenDensity(const QWidget* window) {
    if (!window) window = QApplication::activeWindow();
    if (window) return window->logicalDpiY();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return static_cast<int>(screen->logicalDotsPerInchY());
    // With neither a window nor a screen, 96 is used, and Scaled then returns its argument
    // unchanged.
    return 96;
}

int Scaled(int pixelsAt96, const QWidget* window) { return ScalePixels(pixelsAt96, ScreenDensity(window), 96); }

void SetOwnerWindow(QWidget* window, QWidget* owner) {
    if (!window || !owner) return;
    QWidget* top = owner->window();
    window->winId();  // the platform window must exist to get an owner
    if (QWindow* handle = window->windowHandle()) {
        // The owner's top window also needs its platform window before its handle can serve as the
        // transient parent.
        top->winId();
        handle->setTransientParent(top->windowHandle());
    }
}

namespace {
QScreen* ScreenOf(const QWidget* owner) {
    if (owner && owner->window()->screen()) return owner->window()->screen();
    return QGuiApplication::primaryScreen();
}
}  // namespace

void CentreOnScreen(QWidget* window, const QWidget* owner) {
    QScreen* screen = ScreenOf(owner);
    if (!screen) return;
    QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void CentreOver(QWidget* window, const QWidget* owner) {
    if (!owner) return CentreOnScreen(window);
    // The owner's frame geometry includes its title bar and borders, while only the window's own
    // client size is subtracted.
    QRect frame = owner->window()->frameGeometry();
    window->move(frame.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace korvel::ui
