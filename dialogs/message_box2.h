#pragma once
// The shared library's two-line message box: up to ten coloured lines (a line
// with a link is clickable), up to three buttons from a button set, an
// optional agreement tick box. Filled from a TMessage2InfoRec that the caller
// prepared (PrepareMessage2); shown modally, centred on the screen, above
// every other window.
//
//   TMessage2InfoRec rec;
//   PrepareMessage2(msgkind::kConfirmation, rec);
//   rec.lines[0].text = "...";
//   int result = ShowMessageBox2(rec, mainWindow);   // msgres::kOk / kCancel
//
// Esc (on release) and the close button give msgres::kCancel (2); Ctrl+C
// copies Message2ClipboardText(rec). Only the GUI thread may show it; worker
// threads go through QtMessenger.
#include <vector>

#include <QDialog>

#include "common/message_records.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace korvel::ui {

class TMessageBox2 : public QDialog {
    Q_OBJECT
public:
    // Applies the predefined message of a non-zero number to `rec` first. The
    // record must outlive the box: the tick box state is written back to it.
    explicit TMessageBox2(TMessage2InfoRec& rec, QWidget* owner = nullptr);

    // Shows the box modally; returns the pressed button's result (msgres::),
    // 2 when closed otherwise, and stores the tick box in rec.agreementResult.
    int Execute();

    // The pieces, for callers that place or drive the box themselves (tests).
    const std::vector<QPushButton*>& Buttons() const { return buttons_; }
    QLabel* LineLabel(int index) const { return lines_.at(static_cast<std::size_t>(index)); }
    QWidget* LinesArea() const { return linesArea_; }
    QCheckBox* AgreementBox() const { return agreement_; }  // null without one

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void Finish(int result);
    void UpdateFirstButton();

    TMessage2InfoRec& rec_;
    std::vector<QLabel*> lines_;
    std::vector<QPushButton*> buttons_;
    QWidget* linesArea_ = nullptr;
    QCheckBox* agreement_ = nullptr;
    int result_ = msgres::kCancel;
    bool escPressed_ = false;
};

// Builds, shows and frees the box; see TMessageBox2::Execute.
int ShowMessageBox2(TMessage2InfoRec& rec, QWidget* owner = nullptr);

// The layout of the box in pixels at 96 dpi (scaled when shown).
namespace message2layout {
constexpr int kMargin = 16;       // icon and first line from the top and left
constexpr int kIconSize = 32;
constexpr int kLinesLeft = 64;    // left edge of the line labels
constexpr int kLinePitch = 20;    // one line label
constexpr int kMinWidth = 500;    // the client is 30 wider than this or the widest line
constexpr int kRightRoom = 30;
constexpr int kAgreementHeight = 24;
constexpr int kButtonGap = 8;     // lines area (or tick box) to the buttons
constexpr int kButtonHeight = 25;
constexpr int kButtonWidth = 88;  // wider when the caption needs it
constexpr int kBottomMargin = 12;
constexpr int kButtonSpacing = 10;  // each side of the middle
}  // namespace message2layout

// Number of the line label (1 to 11) whose top ends the lines area, for the
// lines' texts: the third for none or one line, one more than the lines up to
// nine, all ten lines from nine on. Lines after a gap are never cut off.
int Message2AreaEndLine(const TMessage2InfoRec& rec);

}  // namespace korvel::ui
