// Shared data the way an office uses it, on the demo installation: "共有取得"
// on an empty slot fetches a data set from the shared folder of a network
// drive, the wizard exports it, and closing the wizard stores it back; a
// working copy found damaged is not stored over the server's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/program_start.h"
#include "database/firebird/query.h"
#include "common/app_info.h"
#include "dataselect/data_sentaku_box.h"
#include "dataselect/server_sentaku_box.h"
#include "dialogs/function_key_bar.h"
#include "platform/ini_file.h"
#include "tests/app/wizard_fixture.h"

namespace fs = std::filesystem;
using namespace korvel;
using namespace korvel::wizard;

namespace {

std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int ShareStatus(const std::string& folder) {
    return IniFile(folder + "/" + ProductSettings().dataIniFile).ReadInteger("DATASTS", "SHARE_STATUS", -1);
}

std::string SlotValue(const test::DemoInstallation& demo, int slot, const char* column) {
    try {
        return test::TextOn(demo.SystemDb(), std::string("SELECT ") + column + " FROM DATALIST WHERE REC=" + std::to_string(slot));
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
}

// The slot a server folder was taken into (0: none).
int SlotOf(const test::DemoInstallation& demo, const std::string& serverFolder) {
    return static_cast<int>(test::CountOn(demo.SystemDb(), "SELECT COALESCE(MAX(REC), 0) FROM DATALIST WHERE PASNAME=:P",
                                          [&](fb::Query& q) { q.ParamByName("P").AsString(serverFolder); }));
}

void SelectRow(QTableView* grid, int row) {
    grid->selectRow(row);
    grid->setCurrentIndex(grid->model()->index(row, 0));
}

// In the wizard's data selection, which lists its own kind of data only
// (no empty slot): "共有取得", then the server data set chosen in the shared
// data selection (after refreshing its list when asked to).
void FetchSharedData(test::UiScript& script, const std::string& serverFolder, bool refresh) {
    script.On<TDataSentakuBox>([](TDataSentakuBox& box) {
        SelectRow(box.Grid(), 0);  // a data set of this computer's own
        ASSERT_EQ(box.Model()->Row(0).Rec.NETDRIVE, 0);
        ASSERT_TRUE(box.SharedGetButton()->isEnabled());
        test::ClickLater(box.SharedGetButton());
    });
    script.On<TServerSentakuBox>([serverFolder, refresh](TServerSentakuBox& box) {
        if (refresh) box.RefreshList(false);
        for (int r = 0; r < box.Model()->rowCount(); ++r)
            if (box.Model()->Row(r).Rec.PASNAME == serverFolder) SelectRow(box.Grid(), r);
        box.Keys()->Press(ui::FKey::F12);
    });
    // Back in the data selection with the fetched data set: the automatic
    // transfer on (stored back when the wizard closes), F12.
    script.On<TDataSentakuBox>(
        [](TDataSentakuBox& box) {
            box.AutoSharedBox()->setChecked(true);
            QTest::keyClick(&box, Qt::Key_F12);
        },
        [serverFolder](TDataSentakuBox& box) {
            const int r = box.CurrentRow();
            return r >= 0 && box.Model()->Row(r).Rec.PASNAME == serverFolder;
        });
}

}  // namespace

TEST(SharedDataRoad, FetchedIntoAnEmptySlotExportedAndStoredBackOnClosing) {
    test::WizardSession session;
    const std::string server = session.demo.root + "/Share/lumorazaimu/sv0002";
    const std::string out = session.demo.root + "/Documents/shared-road.xml";
    RecordingMessenger m;
    std::string lockWhileWorking, companyWhileWorking;
    int shareWhileWorking = -1;
    test::UiScript script;
    test::LogOnToTheDataSelection(script, 1000);
    FetchSharedData(script, server, false);
    test::WhenReady(
        script,
        [&](TForm1& f) {
            lockWhileWorking = SlotValue(session.demo, SlotOf(session.demo, server), "KYOYULOCK");
            shareWhileWorking = ShareStatus(server);
            companyWhileWorking = f.DataInfoRows().at(1).second;
            f.Button2->click();
            f.Edit4a->setText(QString::fromStdString(out));
            f.Button2->click();
            test::ClickLater(f.Button2);
        },
        test::DataListed);
    EXPECT_EQ(RunProgram(m, test::Options()), kResultCreated);
    ASSERT_TRUE(script.Done()) << script.Left() << " steps left";

    const int slot = SlotOf(session.demo, server);
    ASSERT_EQ(slot, 8);  // the first empty slot of the demo
    EXPECT_EQ(lockWhileWorking, "1");
    EXPECT_EQ(shareWhileWorking, 2) << "taken out while the wizard works on it";
    EXPECT_EQ(companyWhileWorking, "株式会社東町サービス");
    EXPECT_EQ(test::ReadIntermediateFile(out).texts["REPORT/BASIC/KOMONSAKINAME"], "株式会社東町サービス");
    // Stored back on closing: the server holds the working copy's bytes.
    EXPECT_EQ(SlotValue(session.demo, slot, "KYOYULOCK"), "0");
    EXPECT_EQ(ShareStatus(server), 1);
    const std::string stored = Bytes(server + "/lmacc.fdb");
    EXPECT_GT(stored.size(), 0u);
    EXPECT_EQ(stored, Bytes(session.demo.DataFolder(slot) + "/lmacc.fdb"));
    EXPECT_EQ(m.shown.size(), 1u);  // "中間ファイルが作成されました。"
}

TEST(SharedDataRoad, AWorkingCopyDamagedMeanwhileIsNotStoredBack) {
    test::WizardSession session;
    const std::string server = session.demo.root + "/Share/lumorazaimu/sv0009";
    // A further server data set, put there by another computer: a copy of
    // the demo's first one.
    fs::create_directories(server);
    for (const char* f : {"lmacc.fdb", "lmacc.ini"})
        fs::copy_file(session.demo.root + "/Share/lumorazaimu/sv0001/" + f, server + "/" + f);
    const std::string before = Bytes(server + "/lmacc.fdb");
    RecordingMessenger m;
    test::UiScript script;
    test::LogOnToTheDataSelection(script, 1000);
    FetchSharedData(script, server, true);
    test::WhenReady(
        script,
        [&](TForm1& f) {
            const std::string working = session.demo.DataFolder(SlotOf(session.demo, server));
            EXPECT_GT(test::DamageCompanyDatabase(working + "/lmacc.fdb"), 0);
            f.close();
        },
        test::DataListed);
    RunProgram(m, test::Options());
    ASSERT_TRUE(script.Done()) << script.Left() << " steps left";
    ASSERT_EQ(m.shownMessage2.size(), 1u);
    EXPECT_EQ(m.shownMessage2[0].lines[0].text,
              "合算・分散データに破損したデータが存在するため、共有データの自動保管を中止します。");
    EXPECT_EQ(Bytes(server + "/lmacc.fdb"), before);
    EXPECT_EQ(SlotValue(session.demo, SlotOf(session.demo, server), "KYOYULOCK"), "1");
    EXPECT_EQ(ShareStatus(server), 2) << "still taken out";
}
