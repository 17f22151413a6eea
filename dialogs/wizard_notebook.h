#pragma once
// TxWizard: a page notebook that drives a Next and a Back button. Pages have
// names (their object names) and are found by them. The owner decides
// through OnNextClicking whether a page may be left and learns through
// OnNextClick when the last page is finished.
//
//   wizard->AddPage(page1, "page1"); wizard->AddPage(page2, "page2");
//   wizard->SetBackButton(backButton);   // hidden on the first page
//   wizard->SetNextButton(nextButton);   // "次へ(&N) >", "完了(&F)" on the last page
//   wizard->OnNextClicking = [](TxWizard*, bool, bool& allow) { allow = PageIsComplete(); };
//   wizard->OnNextClick = [](TxWizard*, bool finalState) { if (finalState) Create(); };
//
// Next: OnNextClicking(final state false, allow); refused → nothing changes.
// Otherwise on the last page (or with one page) the final state is true and
// the page stays; else the next page is shown, its header and info lines go
// into LblHeader/LblInfo (when the lists have a line for it) and Back
// appears. The Next caption becomes NextButtonFinCap on the last page; then
// OnNextClick(final state). Back: shows the previous page (hiding Back on the
// first one), restores NextButtonCap, then OnBackClick. The page-change
// signal is QStackedWidget::currentChanged.
#include <functional>

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>

namespace korvel::ui {

class TxWizard : public QStackedWidget {
    Q_OBJECT
public:
    explicit TxWizard(QWidget* parent = nullptr);

    QString NextButtonCap() const { return nextCap_; }
    QString NextButtonFinCap() const { return nextFinCap_; }
    QString BackButtonCap() const { return backCap_; }
    void SetNextButtonCap(const QString& caption) { nextCap_ = caption; }
    void SetNextButtonFinCap(const QString& caption) { nextFinCap_ = caption; }
    void SetBackButtonCap(const QString& caption) { backCap_ = caption; }

    // Routes the button's clicks to Next; caption "完了(&F)" when the
    // notebook has one page, else "次へ(&N) >".
    void SetNextButton(QAbstractButton* button);
    // Routes the button's clicks to Back, hides it, caption "< 戻る(&B)".
    void SetBackButton(QAbstractButton* button);
    QAbstractButton* NextButton() const { return next_; }
    QAbstractButton* BackButton() const { return back_; }

    // One line per page; setting a label shows the current page's line.
    void SetLblHeader(QLabel* label);
    void SetLblInfo(QLabel* label);
    QStringList HeaderCaption;
    QStringList InfoCaption;

    std::function<void(TxWizard* sender)> OnBackClick;
    std::function<void(TxWizard* sender, bool finalState)> OnNextClick;
    std::function<void(TxWizard* sender, bool finalState, bool& allowChange)> OnNextClicking;

    // Pages by name. AddPage sets the page's object name; RemovePage deletes
    // the page (false when there is none of that name).
    int AddPage(QWidget* page, const QString& name);
    QWidget* FindPage(const QString& name) const;
    bool RemovePage(const QString& name);
    // Direct selection by the owner: only the page changes (no captions,
    // labels or Back button).
    bool SetActivePage(const QString& name);
    QString ActivePageName() const;

    void Next();
    void Back();

private:
    void ShowLines(int index);

    QString nextCap_, nextFinCap_, backCap_;
    QPointer<QAbstractButton> next_, back_;
    QPointer<QLabel> header_, info_;
    QMetaObject::Connection nextConnection_, backConnection_;
};

}  // namespace korvel::ui
