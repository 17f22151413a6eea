// korvel-wizard: the link wizard the users start.
//
//   korvel-wizard [--root R] [WINDOW,MESSAGE,FUNCTION,FILE]
//
// The machine root comes from --root, else from KORVEL_ROOT, else the user's
// own folders are used. Exit status: the result code (0 created, 1 cancelled
// or stopped, 2 failed or refused).
#include <csignal>

#include <QApplication>
#include <QIcon>

#include "app/program_start.h"
#include "common/command_line.h"
#include "dialogs/qt_messenger.h"
#include "dialogs/ui_text.h"
#include "platform/machine_root.h"
#include "platform/stop_request.h"

namespace {
const char* const kUsage =
    "usage: korvel-wizard [--root R] [WINDOW,MESSAGE,FUNCTION,FILE]\n"
    "       korvel-wizard --help | -h | --version\n"
    "  --root R  the machine root (else KORVEL_ROOT, else the user's own folders)\n"
    "  WINDOW,MESSAGE,FUNCTION,FILE  the argument of a calling program\n"
    "Exit status: 0 created, 1 cancelled or stopped with a notice, 2 failed or refused.\n"
    "Ctrl-C, SIGTERM or SIGHUP close it as cancelled once any long work has ended (the\n"
    "data set and the logon given back); it then ends by that signal.\n";
}  // namespace

int main(int argc, char** argv) {
    // Answered before a display is needed.
    if (korvel::AnswerHelpOrVersion(std::vector<std::string>(argv + 1, argv + argc), "korvel-wizard", kUsage)) return 0;
    // A file that outgrows the size limit of the process fails its write
    // with a message, as a full disk does, instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ctrl-C, a closed terminal or a logout's SIGTERM close the wizard in
    // order (RunProgram) instead of leaving the data set locked.
    korvel::CatchStopRequests();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(":/korvel-wizard.png"));
    QGuiApplication::setDesktopFileName("korvel-wizard");
    korvel::wizard::InstallJapaneseQtTexts();

    std::vector<std::string> args;
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i) args.push_back(given[i].toStdString());
    korvel::wizard::TStartOptions options;
    std::string root;
    korvel::ui::QtMessenger messenger;
    if (!korvel::wizard::TakeRootOption(args, root)) {
        messenger.Show(korvel::MsgType::Error, "--root の後にマシンルートのフォルダを指定して下さい。",
                       korvel::MsgButtons::Ok);
        return korvel::wizard::kResultFailed;
    }
    if (!root.empty()) korvel::SetMachineRoot(root);
    options.arguments = args;
    options.setApplicationTitle = [&messenger](const std::string& title) {
        messenger.SetTitle(korvel::ui::Text(title));
    };
    options.setMainWindow = [&messenger](QWidget* window) { messenger.SetOwner(window); };
    const int result = korvel::wizard::RunProgram(messenger, options);
    korvel::EndIfStopRequested();
    return result;
}
