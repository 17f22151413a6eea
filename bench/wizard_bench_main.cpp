// korvel-bench-wizard: how long the wizard keeps its user waiting on the demo
// installation, in two places:
//   logon  from starting the program until the logon dialog is painted (the
//          program is started afresh each time: this program again, with
//          --child, which runs the wizard as korvel-wizard does);
//   page2  from F12 in the data selection until the data page lists the
//          chosen data set (the connection, its checks and the list).
//
//   korvel-bench-wizard [--scratch DIR] [--repeat 7]
//
// The scratch folder (default: bench-wizard beside the program folder) keeps
// the demo installation, made on first use by korvel-admin beside this
// program. Windows go to the platform Qt chooses (offscreen without a
// display). Reports the medians (and the spread) in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "app/program_start.h"
#include "bench/bench_support.h"
#include "dataselect/data_sentaku_box.h"
#include "dataselect/logon_box.h"
#include "dialogs/qt_messenger.h"
#include "platform/machine_root.h"

namespace fs = std::filesystem;
using namespace korvel;

namespace {

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Steps that wait for their window, tried in order every 5 ms. A step that
// is ready gives the action, which runs outside the timer's call (a timer
// does not fire again while its call runs, and actions open windows).
class Steps : public QObject {
public:
    using Step = std::function<std::function<void()>()>;
    explicit Steps(std::deque<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (steps_.empty()) return;
            std::function<void()> act = steps_.front()();
            if (!act) return;
            steps_.pop_front();
            QMetaObject::invokeMethod(this, act, Qt::QueuedConnection);
        });
        timer_.start();
    }

private:
    std::deque<Step> steps_;
    QTimer timer_;
};

template <class W>
W* Shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Prints the clock when the logon dialog first paints, then ends at once.
class LogonPainted : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<TLogonBox*>(watched)) {
            std::printf("%lld\n", NowNs());
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

int ChildLogon(int argc, char** argv) {
    QApplication app(argc, argv);
    LogonPainted watch;
    app.installEventFilter(&watch);
    ui::QtMessenger messenger;
    return wizard::RunProgram(messenger, wizard::TStartOptions{});
}

// Answers Yes to the cancel question that ends each run and shows on
// standard error anything else a measured run was told: it should be nothing.
class TellingMessenger : public RecordingMessenger {
public:
    MsgResult Show(MsgType type, const std::string& text, MsgButtons buttons) override {
        if (buttons != MsgButtons::YesNo) std::cerr << "message: " << ToDisplayLines(text) << "\n";
        return RecordingMessenger::Show(type, text, buttons);
    }
};

// One run of the wizard in this process: logon, data page, F12 on the first
// company; the time from F12 to the filled list. Ends the wizard with Cancel.
double MeasurePage2(const std::string& password, const std::string& company) {
    TellingMessenger messenger;
    long long f12 = 0, filled = 0;
    Steps steps({
        [&]() -> std::function<void()> {
            auto* box = Shown<TLogonBox>();
            if (!box) return {};
            return [box, &password] {
                box->CodeEdit()->setText("1000");
                box->PasswordEdit()->setText(QString::fromStdString(password));
                box->OkButton()->click();
            };
        },
        [&]() -> std::function<void()> {
            wizard::TForm1* f = Shown<wizard::TForm1>();
            if (!f || !f->LogonDone() || QApplication::activeModalWidget()) return {};
            return [f] {
                f->Button2->click();
                f->btnDataSentaku->click();
            };
        },
        [&]() -> std::function<void()> {
            auto* box = Shown<TDataSentakuBox>();
            if (!box) return {};
            int row = 0;
            while (row < box->Model()->rowCount() && box->Model()->Row(row).Rec.PASNAME != company) ++row;
            if (row == box->Model()->rowCount()) return {};
            box->Grid()->setCurrentIndex(box->Model()->index(row, 0));
            return [box, &f12] {
                f12 = NowNs();
                // As the keyboard delivers it, so the dialog's key bar sees it.
                QTest::keyClick(box, Qt::Key_F12);
            };
        },
        [&]() -> std::function<void()> {
            wizard::TForm1* f = Shown<wizard::TForm1>();
            if (!f || f12 == 0 || f->DataInfoRows().empty()) return {};
            filled = NowNs();
            return [f] { f->btnCancel->click(); };
        },
    });
    wizard::RunProgram(messenger, wizard::TStartOptions{});
    if (filled == 0) throw std::runtime_error("the data page was not filled");
    return (filled - f12) / 1e6;
}

struct Stats {
    double median, low, high;
};
Stats Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--child") return ChildLogon(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string scratch = fs::path(ExecutableFolder()).parent_path().string() + "/bench-wizard";
    int repeat = 7;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--scratch") scratch = args[i + 1];
        else if (args[i] == "--repeat") repeat = std::max(1, std::stoi(args[i + 1]));
        else {
            std::cerr << "usage: korvel-bench-wizard [--scratch DIR] [--repeat N]\n";
            return 2;
        }
    }
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string root = fs::absolute(scratch).string() + "/root";
    // A fresh demo run gives the operators new passwords: read them here.
    bench::ChildResult demo = bench::RunChild({ExecutableFolder() + "/korvel-admin", "demo", "--root", root});
    std::smatch m;
    std::regex line(R"(operator 1000 \(.*\): password (\S+))");
    if (demo.exitCode != 0 || !std::regex_search(demo.output, m, line)) {
        std::cerr << "korvel-admin demo failed\n" << demo.output;
        return 1;
    }
    const std::string password = m[1];
    // A run that was cut short leaves its logon behind, which refuses the next.
    bench::RunChild({ExecutableFolder() + "/korvel-admin", "clear-logon", "--root", root, "--code", "1000"});
    SetMachineRoot(root);

    std::vector<double> logon, page2;
    for (int i = 0; i < repeat; ++i) {
        long long start = NowNs();
        bench::ChildResult child = bench::RunChild({ExecutablePath(), "--child"});
        if (child.exitCode != 0) {
            std::cerr << "the wizard did not reach its logon\n";
            return 1;
        }
        logon.push_back((std::stoll(child.output) - start) / 1e6);
    }
    {
        QApplication app(argc, argv);
        const std::string company = root + "/ProgramData/orvent/lumorazaimu/data/0001";
        for (int i = 0; i < repeat; ++i) page2.push_back(MeasurePage2(password, company));
    }
    Stats a = Summarise(logon), b = Summarise(page2);
    std::printf("start to logon dialog: median %.0f ms (%.0f to %.0f), %d runs\n", a.median, a.low, a.high, repeat);
    std::printf("F12 to page2 filled:   median %.0f ms (%.0f to %.0f), %d runs\n", b.median, b.low, b.high, repeat);
    return 0;
}
