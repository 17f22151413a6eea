/*
 * Starts the wizard as a single instance and runs its window until it finishes. RunProgram checks
 * three named mutexes, refuses the start if any of them exists, and otherwise holds its own mutex
 * until it returns. It then builds TForm1, runs InitializeApplication and spins a local event loop
 * until the form emits Finished. A 200 ms timer turns a stop request into a cancelled dialog or a
 * closed window. Every refused or failed start also tells a calling window.
 */
#include "app/program_start.h"

#include <system_error>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include "platform/caller_window.h"
#include "platform/named_mutex.h"
#include "platform/stop_request.h"

namespace korvel::wizard {
namespace {

// A calling program refused before the window exists still learns of it,
// so that it never waits for a message that cannot come.
void TellCallerOfRefusal(const TStartOptions& options) {
    TCallerArgument caller;
    // Only a well-formed argument with a non-zero window gets a message; a missing or invalid
    // argument returns quietly.
    if (ReadArgument(options.arguments, caller) != ArgumentOutcome::Given || caller.callerWindow == 0) return;
    PostCallerMessage(caller.callerWindow,
                      {static_cast<unsigned>(caller.completionMessage), caller.functionNumber, kResultFailed});
}

}  // namespace

void InstallJapaneseQtTexts() {
    // The static pointer makes repeated calls do nothing, so the translator is created once and
    // owned by the application object.
    static QTranslator* texts = nullptr;
    if (texts) return;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    texts = new QTranslator(QCoreApplication::instance());
    // The default locale is set even when the catalogue fails to load; only then do dialog texts
    // stay untranslated.
    if (texts->load(QLocale(QLocale::Japanese), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(texts);
}

int RunProgram(IMessenger& messenger, const TStartOptions& options) {
    // Declared outside the try so the acquired mutex stays held for the whole run and is released
    // only when RunProgram returns.
    std::unique_ptr<NamedMutex> own;
    try {
        const char* refusal = nullptr;
        // Checked in order: the product, its tools, then this program. Our own mutex is created
        // only when none of the three exist, and a mutex that is created but not held also counts
        // as a second copy.
        if (NamedMutexExists(kProductMutex))
            refusal = "Veltra財務が起動しています。同時に起動することは出来ません。";
        else if (NamedMutexExists(kToolsMutex))
            refusal = "Veltra財務ツールが起動しています。同時に起動することは出来ません。";
        else if (NamedMutexExists(kOwnMutex) || !(own = std::make_unique<NamedMutex>(kOwnMutex))->Held())
            refusal = "アプリケーションは既に起動しています。";
        if (refusal) {
            messenger.Show(MsgType::Information, refusal, MsgButtons::Ok);
            TellCallerOfRefusal(options);
            return kResultFailed;
        }
    } catch (const std::system_error& e) {
        // A system_error from checking or creating a mutex is treated like a refusal, and the
        // caller still gets the failure code.
        messenger.Show(MsgType::Error,
                       std::string("起動状態を確認できませんでした。\r") + e.what() + "\rアプリケーションを強制終了します。",
                       MsgButtons::Ok);
        TellCallerOfRefusal(options);
        return kResultFailed;
    }
    if (options.setApplicationTitle) options.setApplicationTitle("連動ﾃﾞｰﾀの作成");

    // The form lives on this stack frame. Its destructor, run on every return below, posts the
    // result to a calling window.
    TForm1 form(messenger, options);
    if (options.setMainWindow) options.setMainWindow(&form);
    // Looked at from every event loop, the logon's included.
    QTimer stopWatch;
    // Whenever long work is running (Busy) the tick does nothing and the next tick tries again.
    // Otherwise the open modal dialog, such as the logon, is rejected first, and the window closes
    // on a later tick.
    QObject::connect(&stopWatch, &QTimer::timeout, &form, [&form] {
        if (!StopRequested() || form.Busy()) return;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
        else if (form.isVisible())
            form.close();
    });
    stopWatch.start(200);
    // A creation or initialization that ended with a message returns the form's code, still
    // kResultFailed, without showing the window.
    if (!form.Created() || !form.InitializeApplication()) return form.ResultCode();
    QCoreApplication::processEvents();
    QApplication::restoreOverrideCursor();
    QEventLoop loop;
    // closeEvent emits Finished, which ends this loop and makes RunProgram return.
    QObject::connect(&form, &TForm1::Finished, &loop, &QEventLoop::quit);
    form.show();
    loop.exec();
    return form.ResultCode();
}

}  // namespace korvel::wizard
