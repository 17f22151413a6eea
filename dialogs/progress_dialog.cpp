/*
 * Runs the program's progress window. TxAnimation draws a ring of twelve spokes that a timer
 * turns. TxProgressForm is a window that the user cannot close and that swallows keys.
 * TxAnimeProgressDialog builds and lays out the form, then follows one of two paths. With OnShow
 * set, it runs OnShow inside a local event loop, closes the form and rethrows what OnShow threw.
 * Without OnShow, it shows the form and disables the owner's window until HideProgress or
 * destruction. Caption, info text and animation calls made off the GUI thread re-post themselves
 * there.
 */
#include "dialogs/progress_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "dialogs/gui_thread.h"
#include "dialogs/ui_text.h"
#include "dialogs/ui_window.h"

namespace korvel::ui {

namespace {

// Fixed client size. Layout centres vertically on half the height: 50.
constexpr int kClientWidth = 380;
constexpr int kClientHeight = 100;
constexpr int kSpokes = 12;

// Lets the window system show and paint what was just shown, without taking
// the user's input yet.
void Settle(int milliseconds) {
    // Only queued and paint events are handled, so no click reaches a window yet; between passes
    // it sleeps 5 ms while time remains, and it makes at least one pass even for 0 ms.
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (timer.elapsed() < milliseconds) QThread::msleep(5);
    } while (timer.elapsed() < milliseconds);
}

}  // namespace

TxAnimation::TxAnimation(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    // One spoke every 80 ms, so a full turn of 12 takes 960 ms.
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kSpokes;
        update();
    });
}

// Stopping keeps frame_, so the ring resumes where it stopped.
void TxAnimation::SetActive(bool active) {
    if (active)
        timer_->start();
    else
        timer_->stop();
    update();
}

// Reports only the timer; AnimeActive also requires the widget to be visible.
bool TxAnimation::Active() const { return timer_->isActive(); }

void TxAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // For 32 × 32: outer 14.5, inner about 6.5, pen width max(2, 2.9) = 2.9.
    const double outer = std::min(width(), height()) / 2.0 - 1.5;
    const double inner = outer * 0.45;
    QPen pen;
    pen.setWidthF(std::max(2.0, outer / 5.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the frame is darkest; the ones behind it fade.
        int age = (frame_ - i + kSpokes) % kSpokes;
        QColor colour(30, 100, 200);
        colour.setAlphaF(1.0 - age * 0.07);
        pen.setColor(colour);
        p.setPen(pen);
        p.save();
        p.translate(centre);
        p.rotate(i * 360.0 / kSpokes);
        // The end is pulled in by half the pen width so the round cap stays inside the outer
        // radius.
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        p.restore();
    }
}

// The title bar gets no close, minimise or maximise buttons; the form is deleted by CloseForm or
// the owning dialog, not on close.
TxProgressForm::TxProgressForm(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("TxProgressForm");
    setAttribute(Qt::WA_DeleteOnClose, false);
    animation_ = new TxAnimation(this);
    animation_->setObjectName("animation");
    label_ = new QLabel(this);
    label_->setObjectName("infoLabel");
    label_->setTextFormat(Qt::PlainText);
}

void TxProgressForm::closeEvent(QCloseEvent* event) {
    // Only the program closes it.
    if (closing_)
        event->accept();
    else
        event->ignore();
}

// Every key is consumed, so Esc or Enter reaches no other widget.
void TxProgressForm::keyPressEvent(QKeyEvent* event) { event->accept(); }

TxAnimeProgressDialog::TxAnimeProgressDialog(QObject* parent) : QObject(parent) {}

TxAnimeProgressDialog::~TxAnimeProgressDialog() {
    // Undoes only a disable made by the modeless ShowProgress.
    if (parent_ && parentDisabled_) parent_->setEnabled(true);
    delete form_.data();
}

void TxAnimeProgressDialog::SetCaption(const QString& caption) {
    if (!OnGuiThread()) {
        // Copies the text and replays the call in the event loop of the thread that owns this
        // object; this object must still exist then.
        QMetaObject::invokeMethod(this, [this, caption] { SetCaption(caption); }, Qt::QueuedConnection);
        return;
    }
    // Kept while hidden and applied by the next ShowProgress.
    caption_ = caption;
    if (shown_ && form_) form_->setWindowTitle(caption);
}

void TxAnimeProgressDialog::SetInfoLabel(const QString& text) {
    if (!OnGuiThread()) {
        QMetaObject::invokeMethod(this, [this, text] { SetInfoLabel(text); }, Qt::QueuedConnection);
        return;
    }
    info_ = text;
    if (shown_ && form_) {
        form_->label_->setText(text);
        // Painted at once, so the text updates even while the GUI thread is busy with the work.
        form_->label_->repaint();
    }
}

void TxAnimeProgressDialog::SetLabelPosition(TxLabelPosition position) {
    labelPosition_ = position;
    if (shown_ && form_) Layout();
}

void TxAnimeProgressDialog::SetCommonAVI(TCommonAVI avi) {
    commonAvi_ = avi;
    if (shown_ && form_) Layout();
}

void TxAnimeProgressDialog::SetAviFile(const QString& path) {
    aviFile_ = path;
    if (shown_ && form_) {
        // Only while shown is a missing file dropped; while hidden the path is kept and checked at
        // the next layout.
        if (!QFileInfo(path).isFile()) aviFile_.clear();
        Layout();
    }
}

bool TxAnimeProgressDialog::HasAnimationSource() const {
    // The file is tested on each call, so a file removed later hides the animation at the next
    // layout.
    return commonAvi_ != TCommonAVI::aviNone || (!aviFile_.isEmpty() && QFileInfo(aviFile_).isFile());
}

bool TxAnimeProgressDialog::AnimeActive() const {
    return form_ && form_->animation_->isVisibleTo(form_) && form_->animation_->Active();
}

void TxAnimeProgressDialog::PlayAnimation(bool active) {
    if (!OnGuiThread()) {
        QMetaObject::invokeMethod(this, [this, active] { PlayAnimation(active); }, Qt::QueuedConnection);
        return;
    }
    if (!shown_ || !form_) return;
    // Without a source the animation stays stopped even when asked to play.
    form_->animation_->SetActive(active && HasAnimationSource());
    form_->animation_->repaint();
}

// Places the pieces: animation at 20,16, text right of it (or below it); both
// centred vertically when there is no cancel button.
void TxAnimeProgressDialog::Layout() {
    TxProgressForm* f = form_;
    const int lineHeight = f->fontMetrics().boundingRect(QStringLiteral("Wq")).height();
    const int textHeight = std::max(lineHeight, f->fontMetrics().height());
    int animationTop = 16;
    // With the cancel button, right: label at 60,24; bottom: label at 20,52.
    int labelTop = labelPosition_ == TxLabelPosition::xlpBottom ? 52 : 24;
    const int labelLeft = labelPosition_ == TxLabelPosition::xlpBottom ? 20 : 60;
    if (!f->cancel_) {
        // Without it, the animation top is 30 and the label top is 42 (right) or 62 (bottom).
        labelTop = kClientHeight / 2 - 8 + (labelPosition_ == TxLabelPosition::xlpBottom ? 20 : 0);
        animationTop = kClientHeight / 2 - 20;
    }
    f->animation_->setGeometry(20, animationTop, 32, 32);
    f->label_->setGeometry(labelLeft, labelTop, 300, textHeight);
    const bool animate = HasAnimationSource();
    f->animation_->setVisible(animate);
    // A hidden animation is also stopped, so AnimeActive reports false.
    if (!animate) f->animation_->SetActive(false);
}

void TxAnimeProgressDialog::ShowProgress(QWidget* owner) {
    owner_ = owner;
    parent_ = owner ? owner->window() : nullptr;
    // The form is made once and reused until CloseForm drops it.
    if (!form_) form_ = new TxProgressForm();
    TxProgressForm* f = form_;
    // Flags first: changing them later would make a new platform window
    // without its owner.
    const bool onTop = !OnShow && (!parent_ || parent_->geometry().isEmpty());
    f->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    f->setWindowModality(OnShow || blockOthers_ ? Qt::ApplicationModal : Qt::NonModal);
    if (parent_) {
        SetOwnerWindow(f, parent_);
        f->setFont(parent_->font());
    } else {
        f->setFont(ProportionalFont(12));
    }
    f->setWindowTitle(caption_);
    f->setFixedSize(kClientWidth, kClientHeight);
    CentreOnScreen(f, parent_);
    f->label_->setText(info_);
    cancelPressed_ = false;
    // Each show rebuilds the button from cancelBtnShow_ and clears an earlier cancel.
    delete f->cancel_;
    f->cancel_ = nullptr;
    if (cancelBtnShow_) {
        f->cancel_ = new QPushButton(QString::fromUtf8("キャンセル"), f);
        f->cancel_->setObjectName("cancelButton");
        // Centred: (380 − 76) / 2 = 152.
        f->cancel_->setGeometry(152, 67, 76, 23);
        // A click only raises the flag; the window stays until the caller polls CancelPressed and
        // hides it.
        connect(f->cancel_, &QPushButton::clicked, this, [this] { cancelPressed_ = true; });
    }
    Layout();
    shown_ = true;
    // Called after shown_ is set, since PlayAnimation ignores a hidden window.
    PlayAnimation(true);

    if (OnShow) {
        error_ = nullptr;
        f->show();
        QEventLoop loop;
        bool ran = false;
        // The ran flag makes OnShow run exactly once, whether the queued call or the direct call
        // below comes first.
        auto run = [this, &loop, &ran] {
            if (ran) return;
            ran = true;
            // The window gets 50 ms to appear and paint before the work starts.
            Settle(50);
            try {
                OnShow();
            } catch (...) {
                // Captured rather than thrown through the event loop; rethrown only after the
                // window is closed.
                error_ = std::current_exception();
            }
            loop.quit();
        };
        QMetaObject::invokeMethod(f, run, Qt::QueuedConnection);
        loop.exec(QEventLoop::DialogExec);
        // An application that is ending runs no event loop: the work runs anyway.
        run();
        CloseForm();
        if (std::exception_ptr error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
        return;
    }

    if (parent_) {
        if (!onTop) CentreOver(f, parent_);
        // Recorded so that the destructor re-enables the window if HideProgress is never called.
        parentDisabled_ = true;
        parent_->setEnabled(false);
    }
    f->show();
    // Lets the window paint before the caller's work takes the GUI thread.
    Settle(50);
}

void TxAnimeProgressDialog::CloseForm() {
    // shown_ and form_ are cleared first, so setters called from OnClose or later find no window.
    shown_ = false;
    if (!form_) return;
    TxProgressForm* f = form_;
    form_ = nullptr;
    f->animation_->SetActive(false);
    // Lets closeEvent accept this close.
    f->closing_ = true;
    f->hide();
    // Deleted later: HideProgress may run inside a click on the window's own button.
    f->deleteLater();
    if (OnClose) OnClose();
}

int TxAnimeProgressDialog::HideProgress() {
    // Re-enables the parent unconditionally, even after the modal path, which never disabled it.
    if (parent_) parent_->setEnabled(true);
    parentDisabled_ = false;
    CloseForm();
    return 0;
}

}  // namespace korvel::ui
