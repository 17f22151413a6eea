// One computer of the two-computer test of the shared data selection: a
// process of its own, with its own computer name, on an installation's system
// database and network drive. What it did goes to standard output, a line
// each ("proposed sv0003", "message ...", "chosen /path", "held", ...).
//
//   shared-list-computer --root R --data-root D --computer NAME --drive MOUNT MODE
//   MODE: --rounds N      says "ready", waits for a line, then N times: F4
//                         (the proposed name taken) and 更新
//         --hold FOLDER   marks the area in use as a program creating data
//                         there does, says "held", keeps it until standard
//                         input closes
//         --choose FOLDER puts the cursor on the area and presses F12
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTableView>

#include "common/app_info.h"
#include "common/environment.h"
#include "common/messages.h"
#include "database/data_infomation.h"
#include "database/data_module.h"
#include "dataselect/server_sentaku_box.h"
#include "platform/machine_root.h"
#include "tests/support/test_env.h"

using namespace korvel;

namespace {

std::string Option(const std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return {};
}

void PrintMessages(const RecordingMessenger& m) {
    for (const auto& e : m.shown) {
        std::string text = e.text;
        for (auto& c : text)
            if (c == '\r' || c == '\n') c = '|';
        std::cout << "message " << text << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string drive = Option(args, "--drive");

    SetMachineRoot(Option(args, "--root"));
    ApplyProductInfo(TAppInfoRec{}, 0, ProductSettings());
    TEnvironment& e = Env();
    e.logFolder = Option(args, "--root") + "/log";
    e.dataRootFolder = Option(args, "--data-root");
    e.dbUser = test::TestUser();
    e.dbPassword = test::TestPassword();
    e.computerName = Option(args, "--computer");
    e.groupId = 10000;
    e.operatorCode = 5;
    e.loginCode = 100005;
    e.operatorName = "テスト担当";

    RecordingMessenger m;
    TDM dm(m);
    if (!dm.fnAccDefConnected("", 1)) {
        PrintMessages(m);
        return 2;
    }
    int code = 0;
    if (const std::string folder = Option(args, "--hold"); !folder.empty()) {
        TDataInfomation info(dm);
        TDataInfoRec rec, found;
        std::string error;
        if (info.TakeLock(folder, rec, false, found, error) == DataLockOutcome::Taken) {
            std::cout << "held" << std::endl;
            for (std::string line; std::getline(std::cin, line);) {
            }
            if (info.ReleaseLock(folder, rec, false)) std::cout << "released\n";
        } else {
            code = 1;
        }
    } else {
        TServerSentakuBox box(dm);
        box.InputQuery = [](const TInputRequest&, std::string& value) {
            std::cout << "proposed " << value << "\n";
            return true;
        };
        box.Prepare(drive);
        if (const std::string rounds = Option(args, "--rounds"); !rounds.empty()) {
            std::cout << "ready" << std::endl;
            std::string go;
            std::getline(std::cin, go);
            for (int i = 0; i < std::atoi(rounds.c_str()); ++i) {
                box.AddArea();
                box.RefreshList(false);
            }
        } else if (const std::string folder = Option(args, "--choose"); !folder.empty()) {
            for (int r = 0; r < box.Model()->rowCount(); ++r)
                if (box.Model()->Row(r).Rec.PASNAME == folder) box.Grid()->setCurrentIndex(box.Model()->index(r, 0));
            box.SelectCurrent();
            if (!box.ChosenPath().empty()) std::cout << "chosen " << box.ChosenPath() << "\n";
        }
    }
    PrintMessages(m);
    return code;
}
