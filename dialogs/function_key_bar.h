#pragma once
// The row of function-key buttons of the shared screens ("ESC:ｷｬﾝｾﾙ",
// "F1:ヘルプ" … "F12:選択"). A caption that is only the key name ("F2:")
// marks a switched-off key: shown, greyed, and the key does nothing. An empty
// caption hides the key's button and leaves the key to the window.
//
// The keys are handled on release, anywhere in the bar's window, and only
// when their press was seen there too (an Esc that closed a box on top does
// not also close the window below). Clicking a button is the same as its key.
//
//   auto* keys = new TFunctionKeyBar(dialog);
//   keys->SetCaption(FKey::Esc, "ESC:ｷｬﾝｾﾙ");
//   keys->SetCaption(FKey::F12, "F12:選択");
//   connect(keys, &TFunctionKeyBar::keyActivated, dialog, [](FKey k) { ... });
#include <array>
#include <set>

#include <QString>
#include <QWidget>

class QPushButton;

namespace korvel::ui {

enum class FKey { Esc, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 };
constexpr int kFKeyCount = 13;

class TFunctionKeyBar : public QWidget {
    Q_OBJECT
public:
    explicit TFunctionKeyBar(QWidget* parent = nullptr);
    ~TFunctionKeyBar() override;

    // "ESC:", "F1:" … "F12:".
    static QString KeyName(FKey key);
    // The key of a Qt key code (Qt::Key_Escape, Qt::Key_F1 …), or false.
    static bool KeyOf(int qtKey, FKey& key);

    void SetCaption(FKey key, const QString& caption);
    QString Caption(FKey key) const;
    // Shown and not switched off.
    bool IsActive(FKey key) const;
    QPushButton* Button(FKey key) const;

    // As if the key was pressed: emits keyActivated when the key is active.
    void Press(FKey key);

signals:
    void keyActivated(korvel::ui::FKey key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QPushButton*, kFKeyCount> buttons_{};
    std::set<int> pressed_;  // Qt key codes pressed in this window
};

}  // namespace korvel::ui
