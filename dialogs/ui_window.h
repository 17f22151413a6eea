#pragma once
// What the program's own windows share beyond texts and fonts: lengths laid
// out for a 96 dpi screen, owner windows, placement on the screen.
#include <QWidget>

namespace korvel::ui {

// value × densityA ÷ densityB, truncated; unchanged when the densities are
// equal. A density of 0 stands for the density of the program's windows
// (ScreenDensity()).
int ScalePixels(int value, int densityA, int densityB);
// The density the program's windows are drawn at: that of `window`, else of
// the active window, else of the primary screen (dots per inch).
int ScreenDensity(const QWidget* window = nullptr);
// A length given in pixels at 96 dpi, for the screen the windows are on.
int Scaled(int pixelsAt96, const QWidget* window = nullptr);

// Shows `window` (a top-level window without a Qt parent) as owned by the
// window of `owner`: it stays above it and is placed on its screen. A window
// owned this way keeps working while the owner is disabled, which a Qt child
// window would not.
void SetOwnerWindow(QWidget* window, QWidget* owner);
// Centres `window` (its current size) on the screen of `owner`, or on the
// primary screen.
void CentreOnScreen(QWidget* window, const QWidget* owner = nullptr);
// Centres `window` over the window of `owner`.
void CentreOver(QWidget* window, const QWidget* owner);

}  // namespace korvel::ui
