/*
 * Builds a message box from a TMessage2InfoRec. A predefined message is applied first when number
 * is set. Then come an icon chosen by kind, ten line labels at a fixed pitch, an optional
 * agreement box, and a centred row of buttons taken from the record's button bits. The width
 * follows the widest line but is held to the screen by cutting long lines with "…", and the height
 * of the lines area follows Message2AreaEndLine. The record held in rec_ is changed while the box
 * runs: agreementMode may be reset and Execute writes back agreementResult. Esc closes the box on
 * release, and only after its own press.
 */
#include "dialogs/message_box2.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include "dialogs/ui_text.h"
#include "dialogs/ui_window.h"

namespace korvel::ui {

namespace {

namespace L = message2layout;

// A line whose text is a link: blue and underlined, opened with the desktop's
// handler when clicked, purple once visited.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, const QString& link, QWidget* parent) : QLabel(text, parent), link_(link) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        SetColour(QColor(0, 0, 255));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The link opens only if the release falls inside the label, so a drag off it cancels.
        // fromUserInput accepts a bare address or path.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            QDesktopServices::openUrl(QUrl::fromUserInput(link_));
            SetColour(QColor(128, 0, 128));
        }
        QLabel::mouseReleaseEvent(event);
    }

private:
    void SetColour(const QColor& colour) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, colour);
        setPalette(p);
    }
    QString link_;
};

// Any kind not listed gets the warning icon.
QStyle::StandardPixmap IconOf(int kind) {
    switch (kind) {
        case msgkind::kError: return QStyle::SP_MessageBoxCritical;
        case msgkind::kInformation: return QStyle::SP_MessageBoxInformation;
        case msgkind::kConfirmation: return QStyle::SP_MessageBoxQuestion;
        default: return QStyle::SP_MessageBoxWarning;
    }
}

// A line is one line: breaks inside it (an engine's error text) become spaces.
QString OneLine(const std::string& text) {
    QString line = Text(text);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

int AvailableWidth(const QWidget* owner) {
    QScreen* screen = owner ? owner->window()->screen() : QGuiApplication::primaryScreen();
    // Without a screen, the width is about a million pixels, so no line is cut.
    return screen ? screen->availableGeometry().width() : 1 << 20;
}

bool IsBlank(const std::string& text) {
    // Empty text, spaces and control bytes count as blank. Bytes from 0x80 up, which multibyte
    // text uses, do not.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

int Message2AreaEndLine(const TMessage2InfoRec& rec) {
    int count = 0, last = 0;
    for (int i = 0; i < 10; ++i) {
        if (rec.lines[static_cast<std::size_t>(i)].text.empty()) continue;
        ++count;
        last = i + 1;
    }
    // The rule counts the lines; a line below a gap of several empty lines
    // would then fall outside the area, so the last line counts as well.
    int n = std::max(count, last - 1);
    if (n <= 1) return 3;
    if (n <= 8) return n + 2;
    return 11;
}

TMessageBox2::TMessageBox2(TMessage2InfoRec& rec, QWidget* owner) : QDialog(nullptr), rec_(rec) {
    // The predefined message is applied before anything reads rec_'s caption, kind or lines.
    if (rec_.number != 0) ApplyPredefinedMessage(rec_);
    // The box is not deleted on close: ShowMessageBox2 keeps it on the stack and Execute reads it
    // after exec.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    SetOwnerWindow(this, owner);
    setFont(ProportionalFont(Scaled(12, owner)));
    setWindowTitle(Text(rec_.caption));

    const int pitch = Scaled(L::kLinePitch, owner);
    const int linesLeft = Scaled(L::kLinesLeft, owner);
    const int top = Scaled(L::kMargin, owner);

    linesArea_ = new QWidget(this);
    linesArea_->setObjectName("linesArea");
    auto* icon = new QLabel(linesArea_);
    icon->setObjectName("icon");
    const int iconSize = Scaled(L::kIconSize, owner);
    icon->setPixmap(style()->standardIcon(IconOf(rec_.kind)).pixmap(iconSize, iconSize));
    icon->setGeometry(Scaled(L::kMargin, owner), top, iconSize, iconSize);

    int widest = 0;
    for (int i = 0; i < 10; ++i) {
        const TMessage2Line& line = rec_.lines[static_cast<std::size_t>(i)];
        const QString text = OneLine(line.text);
        // Only lines without a link take their own colour; link lines keep the link blue.
        QLabel* label = line.link.empty() ? new QLabel(text, linesArea_)
                                          : new LinkLabel(text, QString::fromStdString(line.link), linesArea_);
        label->setObjectName(QString("line%1").arg(i + 1));
        label->setTextFormat(Qt::PlainText);
        if (line.link.empty() && line.color != 0) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, FromColorRef(line.color));
            label->setPalette(p);
        }
        // Empty lines get zero width and do not count towards widest, but all ten keep their row
        // at top + i × pitch.
        int width = line.text.empty() ? 0 : label->sizeHint().width();
        label->setGeometry(linesLeft, top + i * pitch, width, pitch);
        widest = std::max(widest, line.text.empty() ? 0 : linesLeft + width);
        lines_.push_back(label);
    }

    // For example, lines up to 300 pixels wide plus linesLeft still give at least the minimum
    // width, plus the room on the right.
    int clientWidth = Scaled(L::kRightRoom, owner) + std::max(Scaled(L::kMinWidth, owner), widest);
    // A line wider than the screen (a long path in an error text) would put
    // the buttons out of reach: the box keeps to the screen and such lines
    // end in "…", whole in their tooltip and in the Ctrl+C text.
    const int screenWidth = AvailableWidth(owner) - Scaled(20, owner);
    // The box is narrowed only when the screen leaves more than the minimum width. On a smaller
    // screen the box keeps its natural width.
    if (clientWidth > screenWidth && screenWidth > Scaled(L::kMinWidth, owner)) {
        clientWidth = screenWidth;
        const int room = clientWidth - Scaled(L::kRightRoom, owner) - linesLeft;
        for (QLabel* label : lines_) {
            if (label->width() <= room) continue;
            label->setToolTip(label->text());
            label->setText(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, room));
            label->resize(room, label->height());
        }
    }
    const int endLine = Message2AreaEndLine(rec_);
    // The area ends one pitch above endLine's row, so an end line of 3 gives top + 2 pitches.
    const int areaHeight = top + (endLine - 1) * pitch;
    linesArea_->setGeometry(0, 0, clientWidth, areaHeight);
    int y = areaHeight;

    // A blank caption forces agreementMode to 0, so no tick box can be required.
    if (IsBlank(rec_.agreementCaption)) rec_.agreementMode = 0;
    if (!IsBlank(rec_.agreementCaption)) {
        agreement_ = new QCheckBox(Text(rec_.agreementCaption), this);
        agreement_->setObjectName("agreement");
        // The tick starts from the record's agreementResult.
        agreement_->setChecked(rec_.agreementResult != 0);
        const int h = Scaled(L::kAgreementHeight, owner);
        const int room = clientWidth - linesLeft - Scaled(L::kMargin, owner);
        agreement_->setGeometry(linesLeft, y, std::min(room, agreement_->sizeHint().width()), h);
        y += h;
        connect(agreement_, &QCheckBox::clicked, this, [this] { UpdateFirstButton(); });
    }

    y += Scaled(L::kButtonGap, owner);
    const int buttonHeight = Scaled(L::kButtonHeight, owner);
    const int spacing = Scaled(L::kButtonSpacing, owner);
    for (int bit : Message2ButtonBits(rec_.buttons)) {
        const TMessage2Button& def = Message2Button(bit);
        auto* button = new QPushButton(QString::fromUtf8(def.caption), this);
        button->setObjectName(QString("button%1").arg(buttons_.size() + 1));
        const int width = std::max(Scaled(L::kButtonWidth, owner), button->sizeHint().width());
        button->resize(width, buttonHeight);
        const int result = def.result;
        connect(button, &QPushButton::clicked, this, [this, result] {
            // A button without a result (help) does not close the box.
            if (result != 0) Finish(result);
        });
        buttons_.push_back(button);
    }
    const int middle = clientWidth / 2;
    // One button is centred. Two sit on either side of the middle. With three, the middle button
    // is centred and the outer two sit spacing away from it.
    switch (buttons_.size()) {
        case 1: buttons_[0]->move(middle - buttons_[0]->width() / 2, y); break;
        case 2:
            buttons_[0]->move(middle - spacing - buttons_[0]->width(), y);
            buttons_[1]->move(middle + spacing, y);
            break;
        case 3: {
            const int left = middle - buttons_[1]->width() / 2;
            buttons_[1]->move(left, y);
            buttons_[0]->move(left - spacing - buttons_[0]->width(), y);
            buttons_[2]->move(left + buttons_[1]->width() + spacing, y);
            break;
        }
        default: break;
    }
    y += buttonHeight + Scaled(L::kBottomMargin, owner);
    setFixedSize(clientWidth, y);
    // The first button is updated before the default is chosen, so a disabled first button is
    // skipped and the first enabled one gets the default and the focus.
    UpdateFirstButton();
    for (QPushButton* b : buttons_) {
        if (!b->isEnabled()) continue;
        b->setDefault(true);
        b->setFocus();
        break;
    }
    CentreOnScreen(this, owner);
}

void TMessageBox2::UpdateFirstButton() {
    if (buttons_.empty()) return;
    // The first button is disabled only in agreementMode 1 with a tick box that is present and
    // unticked.
    buttons_[0]->setEnabled(rec_.agreementMode != 1 || !agreement_ || agreement_->isChecked());
}

void TMessageBox2::Finish(int result) {
    result_ = result;
    done(result);
}

void TMessageBox2::reject() { Finish(msgres::kCancel); }

void TMessageBox2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Closed on release; a release whose press another window saw does nothing.
        if (!event->isAutoRepeat()) escPressed_ = true;
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(QString::fromStdString(Message2ClipboardText(rec_)));
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMessageBox2::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        event->accept();
        // A release without a press seen by this box is swallowed and closes nothing.
        if (escPressed_) Finish(msgres::kCancel);
        return;
    }
    QDialog::keyReleaseEvent(event);
}

int TMessageBox2::Execute() {
    result_ = msgres::kCancel;
    exec();
    // The tick state is written back to rec_ whatever the result, including Cancel.
    if (agreement_) rec_.agreementResult = agreement_->isChecked() ? 1 : 0;
    return result_;
}

int ShowMessageBox2(TMessage2InfoRec& rec, QWidget* owner) {
    TMessageBox2 box(rec, owner);
    return box.Execute();
}

}  // namespace korvel::ui
