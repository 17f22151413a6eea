#pragma once
// The shared library's list message box (state reports): a caption, a
// coloured main message, a scrollable read-only list of further lines, OK
// and Cancel, and for kinds 2 and 3 an agreement tick box. Filled from a
// TMessageInfoRec (PrepareMessageInfo first).
//
//   TMessageInfoRec rec;
//   PrepareMessageInfo(rec);
//   rec.caption = "選択データの状態"; rec.mainMessage = "..."; rec.lines = {...};
//   int result = ShowMessageListBox(rec, mainWindow);   // 1 OK, 2 Cancel
//
// Kind 1 shows a single "OK". The list is hidden and the window shortened by
// its height when the record has no lines. The focus starts on the second
// button (Cancel, or the single OK). Esc and the close button give 2; Ctrl+C
// copies MessageInfoClipboardText(rec). GUI thread only (workers go through
// QtMessenger).
#include <QDialog>

#include "common/message_records.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvel::ui {

class TMessageBox : public QDialog {
    Q_OBJECT
public:
    explicit TMessageBox(const TMessageInfoRec& rec, QWidget* owner = nullptr);

    // Shows the box modally: 1 (OK) or 2 (Cancel).
    int Execute();

    QLabel* MainMessage() const { return message_; }
    QPlainTextEdit* List() const { return list_; }
    QPushButton* FirstButton() const { return first_; }   // "OK" (hidden for kind 1)
    QPushButton* SecondButton() const { return second_; } // "キャンセル", or "OK" for kind 1
    QCheckBox* AgreementBox() const { return agreement_; }  // null for kinds 0 and 1

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Finish(int result);

    TMessageInfoRec rec_;
    QWidget* owner_;
    QLabel* message_ = nullptr;
    QPlainTextEdit* list_ = nullptr;
    QPushButton* first_ = nullptr;
    QPushButton* second_ = nullptr;
    QCheckBox* agreement_ = nullptr;
    int result_ = msgres::kCancel;
};

int ShowMessageListBox(const TMessageInfoRec& rec, QWidget* owner = nullptr);

// The layout in pixels at 96 dpi (scaled when shown).
namespace messagelistlayout {
constexpr int kWidth = 480;
constexpr int kMargin = 16;
constexpr int kGap = 8;
constexpr int kListHeight = 130;
constexpr int kAgreementHeight = 24;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 25;
constexpr int kButtonSpacing = 10;
constexpr int kBottomMargin = 12;
}  // namespace messagelistlayout

}  // namespace korvel::ui
