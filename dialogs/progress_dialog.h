#pragma once
// TxAnimeProgressDialog: the small window with an animation, a one-line text
// and an optional "キャンセル" button that shows the program is working.
//
// Modeless (no OnShow): ShowProgress(owner) centres the window over the
// owner's window and disables that window until HideProgress (or the
// component's destruction). The caller then works; to keep the window
// painting, run the work with RunWithProgress (dialogs/worker.h) instead of
// on the GUI thread.
//
// Modal (OnShow set): ShowProgress shows the window modally, runs OnShow once
// it is shown, closes the window, and throws again what OnShow threw.
//
// The animation is drawn by the program; AviFile must name an existing file
// (the installation's "progress.avi") for it to show, as CommonAVI may name a
// built-in one. Without either, only the text shows. Without the cancel
// button the text and the animation are centred vertically.
//
// CancelPressed, SetInfoLabel, SetCaption and PlayAnimation may be called
// from a worker thread; everything else belongs to the GUI thread.
#include <atomic>
#include <exception>
#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace korvel::ui {

enum class TxLabelPosition { xlpRight, xlpBottom };
// Built-in animations: none, or the program's own busy animation.
enum class TCommonAVI { aviNone, aviBusy };

// The animation drawn in place of an animation clip: a turning ring of
// twelve spokes, 32 × 32.
class TxAnimation : public QWidget {
    Q_OBJECT
public:
    explicit TxAnimation(QWidget* parent = nullptr);
    void SetActive(bool active);
    bool Active() const;
    int Frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer_;
    int frame_ = 0;
};

// The window itself (built in code).
class TxProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit TxProgressForm(QWidget* parent = nullptr);
    TxAnimation* Animation() const { return animation_; }
    QLabel* Label() const { return label_; }
    QPushButton* CancelButton() const { return cancel_; }  // null without one

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TxAnimeProgressDialog;
    TxAnimation* animation_ = nullptr;
    QLabel* label_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool closing_ = false;
};

class TxAnimeProgressDialog : public QObject {
    Q_OBJECT
public:
    explicit TxAnimeProgressDialog(QObject* parent = nullptr);
    ~TxAnimeProgressDialog() override;

    // The progress window while shown, else null.
    TxProgressForm* Handle() const { return form_; }
    // The window disabled while the dialog is shown (the owner's window).
    QWidget* ParentHandle() const { return parent_; }

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    QString InfoLabel() const { return info_; }
    // While shown the label is redrawn at once.
    void SetInfoLabel(const QString& text);
    TxLabelPosition LabelPosition() const { return labelPosition_; }
    void SetLabelPosition(TxLabelPosition position);
    TCommonAVI CommonAVI() const { return commonAvi_; }
    void SetCommonAVI(TCommonAVI avi);
    QString AviFile() const { return aviFile_; }
    void SetAviFile(const QString& path);
    bool AnimeActive() const;
    void SetAnimeActive(bool active) { PlayAnimation(active); }
    bool CancelBtnShow() const { return cancelBtnShow_; }
    // Applies to the next ShowProgress.
    void SetCancelBtnShow(bool show) { cancelBtnShow_ = show; }
    // Modeless only: while shown, every other window of the program is
    // blocked too, not only the owner's (RunWithProgress sets it).
    void SetBlockOtherWindows(bool block) { blockOthers_ = block; }

    // Work to run while the window is shown modally.
    std::function<void()> OnShow;
    // The window was closed.
    std::function<void()> OnClose;

    // Builds and shows the window over `owner` (may be null: the window then
    // stays on top of everything).
    void ShowProgress(QWidget* owner);
    // Enables the owner's window again (also after a failed ShowProgress),
    // destroys the window; returns 0.
    int HideProgress();
    void PlayAnimation(bool active);

    bool CancelPressed() const { return cancelPressed_; }
    bool Shown() const { return shown_; }

private:
    bool HasAnimationSource() const;
    void Layout();
    void CloseForm();

    QPointer<TxProgressForm> form_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> parent_;
    QString caption_, info_, aviFile_;
    TxLabelPosition labelPosition_ = TxLabelPosition::xlpRight;
    TCommonAVI commonAvi_ = TCommonAVI::aviNone;
    bool cancelBtnShow_ = true;
    bool blockOthers_ = false;
    bool shown_ = false;
    bool parentDisabled_ = false;
    std::atomic<bool> cancelPressed_{false};
    std::exception_ptr error_;
};

}  // namespace korvel::ui
