/*
 * Implements TxWizard's stepping. Next and Back move the QStackedWidget's current index by one,
 * refill the header and info labels from the per-page caption lists, and keep the Next caption and
 * the Back button's visibility in step. Buttons and labels are held through QPointer, so one that
 * has been deleted is skipped rather than touched.
 */
#include "dialogs/wizard_notebook.h"

#include <QAbstractButton>
#include <QLabel>

namespace korvel::ui {

TxWizard::TxWizard(QWidget* parent) : QStackedWidget(parent) {
    // The members start out empty, so each default caption is always set here.
    if (nextCap_.isEmpty()) nextCap_ = QString::fromUtf8("次へ(&N) >");
    if (nextFinCap_.isEmpty()) nextFinCap_ = QString::fromUtf8("完了(&F)");
    if (backCap_.isEmpty()) backCap_ = QString::fromUtf8("< 戻る(&B)");
}

void TxWizard::SetNextButton(QAbstractButton* button) {
    // Dropping the previous connection keeps a click from calling Next twice when a button is set
    // again.
    disconnect(nextConnection_);
    next_ = button;
    if (!button) return;
    nextConnection_ = connect(button, &QAbstractButton::clicked, this, [this] { Next(); });
    // The caption follows the page count at the time of the call; pages added afterwards change it
    // only when Next reaches the last page or Back restores nextCap_.
    button->setText(count() == 1 ? nextFinCap_ : nextCap_);
}

void TxWizard::SetBackButton(QAbstractButton* button) {
    disconnect(backConnection_);
    back_ = button;
    if (!button) return;
    backConnection_ = connect(button, &QAbstractButton::clicked, this, [this] { Back(); });
    button->hide();
    button->setText(backCap_);
}

namespace {
// Leaves the label as it is when the label is null or the list has no line for that page, for
// example index 2 with a two-line list.
void ShowLine(QLabel* label, const QStringList& lines, int index) {
    if (label && index >= 0 && index < lines.size()) label->setText(lines.at(index));
}
}  // namespace

void TxWizard::SetLblHeader(QLabel* label) {
    header_ = label;
    ShowLine(label, HeaderCaption, currentIndex());
}

void TxWizard::SetLblInfo(QLabel* label) {
    info_ = label;
    ShowLine(label, InfoCaption, currentIndex());
}

int TxWizard::AddPage(QWidget* page, const QString& name) {
    page->setObjectName(name);
    return addWidget(page);
}

QWidget* TxWizard::FindPage(const QString& name) const {
    for (int i = 0; i < count(); ++i)
        if (widget(i)->objectName() == name) return widget(i);
    return nullptr;
}

bool TxWizard::RemovePage(const QString& name) {
    QWidget* page = FindPage(name);
    if (!page) return false;
    removeWidget(page);
    // The page is deleted, not only removed, so pointers to it held elsewhere must not be used
    // afterwards.
    delete page;
    return true;
}

bool TxWizard::SetActivePage(const QString& name) {
    QWidget* page = FindPage(name);
    if (!page) return false;
    setCurrentWidget(page);
    return true;
}

QString TxWizard::ActivePageName() const { return currentWidget() ? currentWidget()->objectName() : QString(); }

void TxWizard::ShowLines(int index) {
    ShowLine(header_, HeaderCaption, index);
    ShowLine(info_, InfoCaption, index);
}

void TxWizard::Next() {
    bool finalState = false;
    bool allow = true;
    if (OnNextClicking) OnNextClicking(this, finalState, allow);
    if (!allow) return;
    // With no page, one page, or the last page showing, nothing moves and only the final state is
    // reported.
    if (count() <= 1 || currentIndex() + 1 >= count()) {
        finalState = true;
    } else {
        setCurrentIndex(currentIndex() + 1);
        ShowLines(currentIndex());
        if (back_) back_->show();
    }
    // This is checked after the move. Going from index 0 to 1 of three pages keeps the caption;
    // reaching index 2 (2 + 1 == 3) sets the finishing caption.
    if (next_ && currentIndex() + 1 == count()) next_->setText(nextFinCap_);
    if (OnNextClick) OnNextClick(this, finalState);
}

void TxWizard::Back() {
    // On the first page Back only hides itself, and OnBackClick still runs.
    if (count() <= 1 || currentIndex() <= 0) {
        if (back_) back_->hide();
    } else {
        setCurrentIndex(currentIndex() - 1);
        ShowLines(currentIndex());
        if (next_) next_->setText(nextCap_);
        if (currentIndex() == 0 && back_) back_->hide();
    }
    if (OnBackClick) OnBackClick(this);
}

}  // namespace korvel::ui
