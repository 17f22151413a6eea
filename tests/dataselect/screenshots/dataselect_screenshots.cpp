// Pictures of the data selection over an installation made by
// `korvel-admin demo`, for the README and for looking at the window:
//
//   xvfb-run -a build/bin/dataselect-screenshots --root demo/root --out docs/screenshots
//
// It opens the dialog as the wizard does (the conditions of "HJ_G"), then
// with every row of the list, and the state report of a data set in use;
// then the shared data selection over the demo's shared folder and the data
// places dialog (which names place 1 of the demo, once, for the picture).
// The demo's administrator stands in for a logged-on operator: the pictures
// need the list, not a logon.
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "common/configuration.h"
#include "common/environment.h"
#include "database/data_module.h"
#include "database/firebird/firebird_root.h"
#include "dataselect/data_place_box.h"
#include "dataselect/data_sentaku_box.h"
#include "dataselect/process_call.h"
#include "dataselect/server_sentaku_box.h"
#include "dialogs/function_key_bar.h"
#include "dialogs/qt_messenger.h"
#include "tools/tool_startup.h"

using namespace korvel;

namespace {

bool Save(QWidget* w, const std::string& file) {
    QApplication::processEvents();
    const bool ok = w->grab().save(QString::fromStdString(file));
    std::cout << (ok ? "wrote " : "could not write ") << file << "\n";
    return ok;
}

std::unique_ptr<TDataSentakuBox> Open(TDM& dm, const std::string& params) {
    auto box = std::make_unique<TDataSentakuBox>(dm);
    box->SetParams(ProcessParamLines(params, 1));
    box->LoadList();
    box->show();
    (void)QTest::qWaitForWindowExposed(box.get());
    return box;
}

int RowNamed(const TDataSentakuBox& box, const std::string& name) {
    for (int r = 0; r < box.Model()->rowCount(); ++r)
        if (box.Model()->Row(r).Rec.ENTTEXT == name) return r;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    ConsoleMessenger console;
    if (!tools::TakeRoot(args, console) || !tools::LoadProductInfo(console)) return 2;
    const std::string outOption = tools::TakeOption(args, "--out");
    const std::string outFolder = outOption.empty() ? "." : outOption;
    try {
        LoadConfiguration({});
        fb::UseFirebirdRoot(Env().firebirdRoot);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    TEnvironment& env = Env();
    env.groupId = 10000;
    env.operatorCode = 1000;
    env.loginCode = 100001000;
    env.operatorName = "管理者";
    env.appName = "Korvel連動コンポーネント";

    ui::QtMessenger messenger;
    TDM dm(messenger);
    if (!dm.fnAccDefConnected("", 1)) return 2;
    TProcessHost host(dm);
    host.InstallVerification();
    bool ok = true;

    // As the wizard opens it.
    {
        auto box = Open(dm, "SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=8");
        ok = Save(box.get(), outFolder + "/dataselect-hjg.png") && ok;
        box->Cancel();
    }
    // Every row: damaged in red, the old version in grey, the shared one
    // with its icon; the cursor on the damaged one switches F12 off.
    {
        auto box = Open(dm, "SyoriType=3");
        const int damaged = RowNamed(*box, "破損したデータ");
        if (damaged >= 0) box->Grid()->setCurrentIndex(box->Model()->index(damaged, 0));
        QTest::keyClicks(box->Grid(), "A1");
        ok = Save(box.get(), outFolder + "/dataselect-all-rows.png") && ok;
        // The state report of a data set another operator has open.
        const int inUse = RowNamed(*box, "使用中のデータ");
        if (inUse >= 0) {
            box->Grid()->setCurrentIndex(box->Model()->index(inUse, 0));
            QTimer::singleShot(300, [&] {
                if (QWidget* report = QApplication::activeModalWidget()) {
                    ok = Save(report, outFolder + "/dataselect-in-use.png") && ok;
                    report->close();
                }
            });
            box->SelectCurrent();
        }
        box->Cancel();
    }
    // The shared data selection: the demo's shared folder on its network
    // drive, the cursor on the data set no slot has taken yet.
    {
        TServerSentakuBox box(dm);
        box.Prepare(env.lastServerDrive);
        box.show();
        (void)QTest::qWaitForWindowExposed(&box);
        if (box.Model()->rowCount() > 1) box.Grid()->setCurrentIndex(box.Model()->index(1, 0));
        ok = Save(&box, outFolder + "/dataselect-shared.png") && ok;
    }
    // The data places: the standard place and a further one.
    {
        TDataPlaceBox box(dm);
        box.Prepare(0);
        box.show();
        (void)QTest::qWaitForWindowExposed(&box);
        box.Grid()->setCurrentIndex(box.Grid()->model()->index(1, 0));
        if (box.Places().size() > 1 && box.Places()[1].NAME.empty()) {
            box.InputQuery = [](const TInputRequest&, std::string& value) {
                value = "東京支店のデータ";
                return true;
            };
            box.NewPlace();
        }
        ok = Save(&box, outFolder + "/dataselect-places.png") && ok;
    }
    return ok ? 0 : 1;
}
