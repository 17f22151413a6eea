// Renders the shared windows with real texts and saves each as a PNG, for
// looking at them (run under Xvfb: xvfb-run -a korvel-dialogs-screenshots DIR).
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QThread>
#include <QVBoxLayout>

#include "dialogs/function_key_bar.h"
#include "dialogs/message_box.h"
#include "dialogs/message_box2.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/qt_messenger.h"
#include "dialogs/ui_text.h"

using namespace korvel;
using namespace korvel::ui;

namespace {

QString outDir;
int failures = 0;

// Pumps the event loop twenty times with a 10 ms pause each, about 200 ms in all, so layout, fonts
// and any animation reach the screen before a window is grabbed.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// Shows, raises and settles the window, then grabs its contents into outDir/name; a written file's
// path goes to stdout so a caller can collect the images, while a failed write is reported on
// stderr and counted in failures.
void Save(QWidget* window, const char* name) {
    window->show();
    window->raise();
    Settle();
    QString path = outDir + "/" + name;
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
    window->hide();
}

// PrepareMessage2 runs first to fill the information-kind defaults, and only the four line texts
// are set after it, so colour and link keep whatever it prepared.
void LogonFailure() {
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kInformation, rec);
    rec.lines[0].text = "ログイン処理に失敗しました。以下の理由が考えられます。";
    rec.lines[1].text = "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。";
    rec.lines[2].text = "２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。";
    rec.lines[3].text =
        "３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと"
        "通信できる状態か確認して下さい。";
    TMessageBox2 box(rec);
    Save(&box, "dialogs-message2-logon-failure.png");
}

// Lines take {text, colour, link}: the second line is red, the third (index 2) is left as prepared
// and shows as a gap, and the fourth carries a link target; agreementMode 1 with a caption adds
// the confirmation control under the Yes, No and Cancel buttons.
void Agreement() {
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kConfirmation, rec);
    rec.buttons = msgbtn::kYes | msgbtn::kNo | msgbtn::kCancel;
    rec.lines[0] = {"選択したデータの共有保管を行います。", 0, ""};
    rec.lines[1] = {"保管中は他のコンピュータからこのデータを使用できません。", RGBColor(255, 0, 0), ""};
    rec.lines[3] = {"共有データについての説明を表示する", 0, "https://example.com/help/shared-data"};
    rec.agreementMode = 1;
    rec.agreementCaption = "上記の内容を確認しました";
    TMessageBox2 box(rec);
    Save(&box, "dialogs-message2-agreement.png");
}

void StateReport() {
    TMessageInfoRec rec;
    PrepareMessageInfo(rec);
    rec.caption = "選択データの状態";
    rec.mainMessage =
        "このデータは、他のオペレータが使用中のため処理が行えません。\r"
        "前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。";
    // Full-width spaces indent each value under its bracketed heading, and the empty strings leave
    // a blank row between entries.
    rec.lines = {"【データフォルダ】", "　/home/keiri/Documents/Kaikei/DATA/D0002", "", "【オペレータ】", "　1001",
                 "", "【オペレータ名】", "　経理 花子"};
    TMessageBox box(rec);
    Save(&box, "dialogs-message-list-state-report.png");
    // The same record is reused, so the second box keeps the caption and main message and only
    // drops the list and switches to kind 2.
    rec.lines.clear();
    rec.kind = 2;
    TMessageBox shortBox(rec);
    Save(&shortBox, "dialogs-message-list-empty-agreement.png");
}

void PlainBox() {
    // The unique_ptr owns the box and deletes it when the function returns; the text uses \r as
    // its line break, like the other message texts.
    std::unique_ptr<QMessageBox> box(NewPlainMessageBox(
        MsgType::Information, "[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r",
        MsgButtons::YesNo, QString::fromUtf8("連動データの作成ウィザード"), nullptr));
    Save(box.get(), "dialogs-plain-box.png");
}

void FunctionKeys() {
    QWidget window;
    window.setFont(ProportionalFont(12));
    auto* layout = new QVBoxLayout(&window);
    auto* caption1 = new QLabel(QString::fromUtf8("データ選択（処理区分 3）"), &window);
    auto* selection = new TFunctionKeyBar(&window);
    selection->SetCaption(FKey::Esc, QString::fromUtf8("ESC:ｷｬﾝｾﾙ"));
    // FKey value 0 is Esc and k is Fk here, so this loop gives F1 to F8 their default KeyName
    // captions, while F9 to F11 stay without a caption.
    for (int k = 1; k <= 8; ++k) selection->SetCaption(static_cast<FKey>(k), TFunctionKeyBar::KeyName(static_cast<FKey>(k)));
    selection->SetCaption(FKey::F12, QString::fromUtf8("F12:選択"));
    auto* caption2 = new QLabel(QString::fromUtf8("データ選択（ほかの処理区分）"), &window);
    auto* full = new TFunctionKeyBar(&window);
    // The array is indexed by FKey from Esc (0) to F12 (12) and needs at least kFKeyCount entries;
    // the empty strings leave F9 to F11 blank.
    const char* captions[] = {"ESC:ｷｬﾝｾﾙ", "F1:ヘルプ", "F2:コピー", "F3:新規作成", "F4:割当解除", "F5:ﾃﾞｰﾀ削除",
                              "F6:保存",     "F7:復元",   "F8:印刷",   "",            "",            "",
                              "F12:選択"};
    for (int k = 0; k < kFKeyCount; ++k) full->SetCaption(static_cast<FKey>(k), QString::fromUtf8(captions[k]));
    layout->addWidget(caption1);
    layout->addWidget(selection);
    layout->addWidget(caption2);
    layout->addWidget(full);
    // Sizing the window to its sizeHint makes the grab fit both bars and their captions exactly.
    window.resize(window.sizeHint());
    Save(&window, "dialogs-function-keys.png");
}

// The progress dialog is reached through Handle() rather than being passed as a widget, so Save is
// not used: it is shown, settled so the busy animation runs, grabbed, and hidden again; a failed
// write is counted but not reported on stderr.
void Progress(bool cancel, const char* name) {
    TxAnimeProgressDialog progress;
    progress.SetCaption(QString::fromUtf8(cancel ? "更新中" : "連動データの作成中"));
    progress.SetInfoLabel(QString::fromUtf8(cancel ? "データリスト（3行目）の更新中…" : "連動データの作成中です…"));
    progress.SetCancelBtnShow(cancel);
    progress.SetCommonAVI(TCommonAVI::aviBusy);
    progress.ShowProgress(nullptr);
    Settle();
    QString path = outDir + "/" + name;
    if (progress.Handle()->grab().save(path))
        std::printf("%s\n", qPrintable(path));
    else
        ++failures;
    progress.HideProgress();
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication is built before argc is checked because it strips its own options such as
    // -platform from argv, so they do not count as the folder argument.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvel-dialogs-screenshots FOLDER\n");
        return 2;
    }
    // The exit status is 2 for wrong usage, 1 if any image could not be written, and 0 otherwise;
    // mkpath also creates missing parent folders.
    outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    LogonFailure();
    Agreement();
    StateReport();
    PlainBox();
    FunctionKeys();
    Progress(true, "dialogs-progress-cancel.png");
    Progress(false, "dialogs-progress.png");
    return failures == 0 ? 0 : 1;
}
