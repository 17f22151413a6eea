/*
 * Lays out the list box by hand. The message sits at the top at its wrapped height, followed by
 * the list, the optional agreement box and two buttons, and y moves down after each part so the
 * fixed window height ends just below the buttons. Every size comes from messagelistlayout, scaled
 * for the owner. Both buttons and the close/Esc path go through Finish, which stores the result
 * that Execute returns after exec.
 */
#include "dialogs/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogs/ui_text.h"
#include "dialogs/ui_window.h"

namespace korvel::ui {

namespace L = messagelistlayout;

// The dialog has no Qt parent. SetOwnerWindow ties it to owner, and owner_ is kept for placement
// in showEvent.
TMessageBox::TMessageBox(const TMessageInfoRec& rec, QWidget* owner) : QDialog(nullptr), rec_(rec), owner_(owner) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    SetOwnerWindow(this, owner);
    setFont(ProportionalFont(Scaled(12, owner)));
    setWindowTitle(Text(rec_.caption));

    const int width = Scaled(L::kWidth, owner);
    const int margin = Scaled(L::kMargin, owner);
    const int gap = Scaled(L::kGap, owner);
    const int inner = width - 2 * margin;

    message_ = new QLabel(Text(rec_.mainMessage), this);
    message_->setObjectName("mainMessage");
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette p = message_->palette();
    p.setColor(QPalette::WindowText, FromColorRef(rec_.mainColor));
    message_->setPalette(p);
    // The message is at least one line high even when empty. heightForWidth gives the wrapped
    // height at the inner width.
    const int messageHeight = std::max(message_->heightForWidth(inner), message_->fontMetrics().height());
    message_->setGeometry(margin, margin, inner, messageHeight);
    // At 96 dpi, the list starts 24 pixels below the message's top plus the message's height.
    int y = margin + messageHeight + gap;

    list_ = new QPlainTextEdit(this);
    list_->setObjectName("list");
    list_->setReadOnly(true);
    list_->setFocusPolicy(Qt::ClickFocus);
    QStringList lines;
    for (const auto& line : rec_.lines) lines << Text(line);
    list_->setPlainText(lines.join('\n'));
    const int listHeight = Scaled(L::kListHeight, owner);
    list_->setGeometry(margin, y, inner, listHeight);
    // Without lines the list is hidden and y does not advance by its height, but the gap below is
    // still added.
    if (rec_.lines.empty())
        list_->hide();
    else
        y += listHeight;
    y += gap;

    if (rec_.kind == 2 || rec_.kind == 3) {
        // Kinds 2 and 3 get the tick box. An empty caption falls back to the default text.
        QString caption = rec_.agreementCaption.empty() ? QString::fromUtf8("同意する") : Text(rec_.agreementCaption);
        agreement_ = new QCheckBox(caption, this);
        agreement_->setObjectName("agreement");
        const int h = Scaled(L::kAgreementHeight, owner);
        // The tick box is never wider than the inner width.
        agreement_->setGeometry(margin, y, std::min(inner, agreement_->sizeHint().width()), h);
        y += h;
    }

    first_ = new QPushButton(QString::fromUtf8("OK"), this);
    first_->setObjectName("button1");
    second_ = new QPushButton(QString::fromUtf8("キャンセル"), this);
    second_->setObjectName("button2");
    const int bw = Scaled(L::kButtonWidth, owner), bh = Scaled(L::kButtonHeight, owner);
    const int spacing = Scaled(L::kButtonSpacing, owner);
    // The two buttons sit on either side of the middle, spacing away from it. At 96 dpi that is x
    // = 240 − 10 − 88 = 142 and x = 250.
    first_->setGeometry(width / 2 - spacing - bw, y, bw, bh);
    second_->setGeometry(width / 2 + spacing, y, bw, bh);
    // The second button gives Cancel unless kind 1 turns it into the lone OK.
    int secondResult = msgres::kCancel;
    if (rec_.kind == 1) {
        first_->hide();
        second_->setText(QString::fromUtf8("OK"));
        // The lone OK is centred: 240 − 44 = 196 at 96 dpi.
        second_->move(width / 2 - bw / 2, y);
        secondResult = msgres::kOk;
    }
    connect(first_, &QPushButton::clicked, this, [this] { Finish(msgres::kOk); });
    connect(second_, &QPushButton::clicked, this, [this, secondResult] { Finish(secondResult); });
    // In kind 2, OK starts disabled and follows the tick. In kind 3 the box is shown, but OK stays
    // enabled.
    if (rec_.kind == 2) {
        first_->setEnabled(false);
        connect(agreement_, &QCheckBox::clicked, this, [this] { first_->setEnabled(agreement_->isChecked()); });
    }
    y += bh + Scaled(L::kBottomMargin, owner);
    setFixedSize(width, y);

    // The second button is both the default and the initial focus, so Enter gives Cancel (or OK in
    // kind 1).
    second_->setDefault(true);
    second_->setFocus();
}

void TMessageBox::showEvent(QShowEvent* event) {
    // 7 and 6: over the owner (the program's main window); 4, 5 and the
    // rest: the middle of the screen.
    if ((rec_.position == 7 || rec_.position == 6) && owner_)
        CentreOver(this, owner_);
    else
        CentreOnScreen(this, owner_);
    QDialog::showEvent(event);
}

void TMessageBox::Finish(int result) {
    // The result is stored before done so that Execute can read it after exec returns.
    result_ = result;
    done(result);
}

// Esc and the close button both give Cancel through Finish.
void TMessageBox::reject() { Finish(msgres::kCancel); }

void TMessageBox::keyPressEvent(QKeyEvent* event) {
    // Ctrl+C is taken here. Every other key, Esc included, goes on to QDialog.
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(QString::fromStdString(MessageInfoClipboardText(rec_)));
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int TMessageBox::Execute() {
    // result_ is reset before exec, so a box that closes without Finish still returns Cancel.
    result_ = msgres::kCancel;
    exec();
    return result_;
}

int ShowMessageListBox(const TMessageInfoRec& rec, QWidget* owner) {
    TMessageBox box(rec, owner);
    return box.Execute();
}

}  // namespace korvel::ui
