// The shared data selection over real network-drive stand-ins (folders the
// machine root declares mounts) and a real system database: the drive list,
// the list rebuilt from the folders and kept per drive, area add, the checks
// on choosing, "共有取得" on an empty slot of the data selection, and two
// computers (two processes) on the same lists at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "common/environment.h"
#include "dataselect/data_sentaku_box.h"
#include "dataselect/process_call.h"
#include "dataselect/server_sentaku_box.h"
#include "dialogs/function_key_bar.h"
#include "platform/cp932.h"
#include "platform/mounts.h"
#include "tests/dataselect/dataselect_fixture.h"

namespace fs = std::filesystem;
using namespace korvel;
using test::DataListInstallation;

namespace {

void WriteInfo(const std::string& folder, const std::string& name, int status = 1, int gassan = 0) {
    std::ofstream(folder + "/lmacc.ini", std::ios::binary)
        << ToCp932("[DATASTS]\r\nSTATUS=" + std::to_string(status) + "\r\nSHARE_STATUS=1\r\n[DATAINFO]\r\nDATALISTNAME=" +
                   name + "\r\nSHOUGOU=" + (name.empty() ? "" : name + "商事") + "\r\nNENDO=5\r\nKISHU=2025/04/01\r\nKIMATU=2026/03/31\r\nGASSANKBN=" +
                   std::to_string(gassan) + "\r\n");
}

// An installation whose machine root has network drives (declared folders)
// carrying the shared folder.
class SharedServer : public ::testing::Test {
protected:
    std::string Drive(const std::string& name) {
        const std::string mount = inst_.Root() + "/" + name;
        fs::create_directories(mount + "/lumorazaimu");
        EXPECT_TRUE(DeclareNetworkMount(mount));
        return mount;
    }
    // A company data set in an area of a server folder.
    std::string SharedData(const std::string& area, const std::string& name, int status = 1, int gassan = 0) {
        fs::create_directories(area);
        if (!templ_.empty() && fs::exists(templ_)) {
            fs::copy_file(templ_, area + "/lmacc.fdb");
        } else {
            const std::string made = inst_.MakeCompany(99);
            inst_.FillCompany(made);
            templ_ = inst_.dir.Path() + "/company-template.fdb";
            fs::copy_file(made + "/lmacc.fdb", templ_);
            fs::remove_all(made);
            fs::copy_file(templ_, area + "/lmacc.fdb");
        }
        WriteInfo(area, name, status, gassan);
        return area;
    }
    std::unique_ptr<TServerSentakuBox> OpenBox(const std::string& lastDrive = {}) {
        auto box = std::make_unique<TServerSentakuBox>(*inst_.dm);
        box->Prepare(lastDrive);
        box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        return box;
    }
    std::string Names(const TServerSentakuBox& box) {
        std::string out;
        for (int r = 0; r < box.Model()->rowCount(); ++r)
            out += (r ? "," : "") + box.Model()->index(r, TDataListModel::kName).data().toString().toStdString();
        return out;
    }

    DataListInstallation inst_;
    std::string templ_;
};

}  // namespace

TEST_F(SharedServer, WithoutANetworkDriveCarryingTheSharedFolderTheListIsEmpty) {
    fs::create_directories(inst_.Root() + "/Plain");
    ASSERT_TRUE(DeclareNetworkMount(inst_.Root() + "/Plain"));  // a drive without the shared folder
    auto box = OpenBox();
    ASSERT_EQ(box->DriveList()->count(), 1);
    EXPECT_EQ(box->DriveList()->itemText(0).toStdString(), "[lumorazaimu]が見つかりません");
    EXPECT_EQ(box->Model()->rowCount(), 0);
    EXPECT_EQ(box->Keys()->Caption(ui::FKey::F4).toStdString(), "F4:");
    EXPECT_EQ(box->Keys()->Caption(ui::FKey::F12).toStdString(), "F12:");
    QTest::keyClick(box->Grid(), Qt::Key_F12);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(inst_.messenger.shown.empty());
}

TEST_F(SharedServer, EachDriveKeepsItsOwnListBuiltFromItsFolders) {
    const std::string nas = Drive("nas");
    const std::string other = Drive("other");
    SharedData(nas + "/lumorazaimu/sv0001", "北店");
    SharedData(nas + "/lumorazaimu/sv0002", "南店");
    fs::create_directories(nas + "/lumorazaimu/sv0003");
    SharedData(other + "/lumorazaimu/sv0001", "別の店");

    auto box = OpenBox(nas);
    EXPECT_EQ(box->DriveList()->count(), 2);
    EXPECT_EQ(box->DriveList()->currentText().toStdString(), nas);
    // The empty list was rebuilt at once and written under the drive.
    EXPECT_EQ(Names(*box), "北店,南店,空き領域");
    EXPECT_EQ(inst_.Value("SELECT COUNT(*) FROM SERVERDATALIST WHERE DRIVELETTER=:D",
                          [&](fb::Query& q) { q.ParamByName("D").AsString(nas); }),
              "3");
    EXPECT_FALSE(box->Model()->index(0, TDataListModel::kShared).data(Qt::DecorationRole).isNull());

    box->DriveList()->setCurrentIndex(1);
    emit box->DriveList()->activated(1);
    EXPECT_EQ(Names(*box), "別の店");
    EXPECT_EQ(Env().lastServerDrive, other);
    // Re-opened, the first drive's list is read, not rebuilt over the other's.
    box = OpenBox(nas);
    EXPECT_EQ(Names(*box), "北店,南店,空き領域");
    box->Grid()->setCurrentIndex(box->Model()->index(1, 0));
    QTest::keyClick(box->Grid(), Qt::Key_Return);
    EXPECT_EQ(box->result(), QDialog::Accepted);
    EXPECT_EQ(box->ChosenPath(), nas + "/lumorazaimu/sv0002");
    EXPECT_EQ(box->ChosenName(), "南店");
    EXPECT_EQ(Env().lastServerDrive, nas);
}

TEST_F(SharedServer, AreaAddProposesTheNextFolderAndRefusesExistingOrOutsideOnes) {
    const std::string nas = Drive("nas");
    auto box = OpenBox();
    std::vector<std::string> proposed;
    std::string answer;
    box->InputQuery = [&](const TInputRequest& request, std::string& value) {
        EXPECT_EQ(request.caption, "データの領域追加");
        EXPECT_EQ(request.maxLength, 10);
        proposed.push_back(value);
        if (!answer.empty()) value = answer;
        return true;
    };
    box->Keys()->Press(ui::FKey::F4);  // empty server
    answer = " SV0007 ";                // lower-cased and trimmed
    box->Keys()->Press(ui::FKey::F4);
    answer.clear();
    box->Keys()->Press(ui::FKey::F4);
    EXPECT_EQ(proposed, (std::vector<std::string>{"sv0001", "sv0002", "sv0008"}));
    EXPECT_TRUE(fs::is_directory(nas + "/lumorazaimu/sv0001"));
    EXPECT_TRUE(fs::is_directory(nas + "/lumorazaimu/sv0007"));
    EXPECT_TRUE(fs::is_directory(nas + "/lumorazaimu/sv0008"));
    EXPECT_EQ(Names(*box), "新しい領域,新しい領域,新しい領域");
    EXPECT_EQ(box->Model()->Row(box->CurrentRow()).Rec.PASNAME, nas + "/lumorazaimu/sv0008");
    EXPECT_TRUE(inst_.messenger.shown.empty());

    fs::create_directories(nas + "/lumorazaimu/sv0009");  // made by another computer, not listed yet
    box->Keys()->Press(ui::FKey::F4);
    answer = "../escape";
    box->Keys()->Press(ui::FKey::F4);
    ASSERT_EQ(inst_.messenger.shown.size(), 2u);
    EXPECT_EQ(inst_.messenger.shown[0].text, "\"" + nas + "/lumorazaimu/sv0009\"は既に作成されています。");
    EXPECT_EQ(inst_.messenger.shown[1].text, "\"" + nas + "/lumorazaimu/../escape\"の作成に失敗しました。");
    EXPECT_FALSE(fs::exists(nas + "/escape"));
    EXPECT_EQ(box->Model()->rowCount(), 3);
}

TEST_F(SharedServer, AreaAddStopsAtTwoThousandAreas) {
    const std::string nas = Drive("nas");
    SharedData(nas + "/lumorazaimu/sv0001", "北店");
    auto first = OpenBox(nas);  // the drive's list: one row
    first.reset();
    test::RunIsql(inst_.SystemDb(),
                  "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 2; DECLARE D VARCHAR(127); DECLARE P VARCHAR(128);\n"
                  "BEGIN SELECT FIRST 1 DRIVELETTER, PASNAME FROM SERVERDATALIST INTO :D, :P;\n"
                  "WHILE (I <= 2000) DO BEGIN\n"
                  "INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, :D, :I, :P || '-' || :I);\n"
                  "I = I + 1; END END^\nSET TERM ; ^\nCOMMIT;\n");
    auto box = OpenBox(nas);
    ASSERT_EQ(box->Model()->rowCount(), 2000);
    bool asked = false;
    box->InputQuery = [&](const TInputRequest&, std::string&) { return asked = true; };
    box->Keys()->Press(ui::FKey::F4);
    EXPECT_FALSE(asked);
    ASSERT_EQ(inst_.messenger.shown.size(), 1u);
    EXPECT_EQ(inst_.messenger.shown[0].text, "これ以上の領域追加は行えません。(最大2000件)");
}

TEST_F(SharedServer, ChoosingRefusesAnAreaInUseAFolderGoneAndAParentWithADamagedChild) {
    const std::string nas = Drive("nas");
    const std::string server = nas + "/lumorazaimu";
    fs::create_directories(server + "/sv0001");
    WriteInfo(server + "/sv0001", "", 2);  // someone is creating data there
    SharedData(server + "/sv0002", "消える");
    SharedData(server + "/sv0003", "連結親", 1, 1);
    SharedData(server + "/sv0003/child1", "子一");
    SharedData(server + "/sv0003/child2", "子二", 10);
    auto box = OpenBox();
    ASSERT_EQ(Names(*box), "空き領域,消える,連結親,01 子一,02 子二");
    fs::remove_all(server + "/sv0002");
    for (int row : {0, 1, 2, 3}) {
        box->Grid()->setCurrentIndex(box->Model()->index(row, 0));
        box->Keys()->Press(ui::FKey::F12);
        EXPECT_TRUE(box->isVisible()) << row;
    }
    ASSERT_EQ(inst_.messenger.shown.size(), 3u);  // the boxes below are shown as text too
    EXPECT_EQ(inst_.messenger.shown[0].text, "この領域は、現在データが作成されている可能性があるため選択できません。");
    ASSERT_EQ(inst_.messenger.shownMessage2.size(), 1u);
    EXPECT_EQ(inst_.messenger.shownMessage2[0].lines[1].text,
              "共有サーバーが起動している場合は [更新]ボタンを押しデータリストの再作成を行って下さい。");
    ASSERT_EQ(inst_.messenger.shownLists.size(), 1u);
    EXPECT_EQ(inst_.messenger.shownLists[0].lines[1], "　" + server + "/sv0003/child2");
    EXPECT_EQ(inst_.messenger.shownLists[0].mainMessage.rfind("共有サーバー上のデータが破損しているため", 0), 0u);
    EXPECT_EQ(box->Model()->index(4, TDataListModel::kDataStatus).data().toString().toStdString(), "1");
}

// Two computers, each a process of its own with its own computer name, on
// one system database and one network drive at the same time: each presses
// F4 (taking the proposed name) and 更新 over and over. No area is made twice
// or listed twice, every folder ends up listed, the consolidation parent and
// its children keep their rows; an area one of them is creating data in is
// refused to the other with its message until it is given back.
TEST_F(SharedServer, TwoComputersWorkOnTheSameDriveListAtOnce) {
    const std::string nas = Drive("nas");
    const std::string server = nas + "/lumorazaimu";
    for (const auto& [folder, name, gassan] : {std::tuple{"/sv0001", "連結親", 1}, {"/sv0001/child1", "子一", 0},
                                               {"/sv0001/child2", "子二", 0}}) {
        fs::create_directories(server + folder);
        WriteInfo(server + folder, name, 1, gassan);
    }
    const int rounds = 8;
    // The children open the system database in-process, as the program does
    // stand-alone: they inherit this run's Firebird root (Classic mode) and
    // its lock folder, which every process opening the file must share.
    auto start = [&](QProcess& p, const char* computer, const QStringList& mode) {
        p.start(KORVEL_SHARED_LIST_COMPUTER,
                QStringList{"--root", QString::fromStdString(inst_.Root()), "--data-root",
                            QString::fromStdString(inst_.DataRoot()), "--computer", computer, "--drive",
                            QString::fromStdString(nas)} +
                    mode);
        EXPECT_TRUE(p.waitForStarted(30000)) << computer;
    };
    auto waitForLine = [](QProcess& p, const QByteArray& line) {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(60000)) return false;
        return p.readLine().trimmed() == line;
    };
    auto finish = [](QProcess& p) {
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        std::vector<std::string> lines;
        for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
            if (!l.isEmpty()) lines.push_back(l.toStdString());
        return lines;
    };

    QProcess a, b;
    start(a, "PC-A", {"--rounds", QString::number(rounds)});
    start(b, "PC-B", {"--rounds", QString::number(rounds)});
    ASSERT_TRUE(waitForLine(a, "ready"));
    ASSERT_TRUE(waitForLine(b, "ready"));
    a.write("go\n");
    b.write("go\n");
    int proposals = 0, refused = 0;
    for (QProcess* p : {&a, &b}) {
        for (const std::string& line : finish(*p)) {
            if (line.rfind("proposed sv", 0) == 0) {
                ++proposals;
            } else if (line.rfind("message \"" + server + "/sv", 0) == 0 &&
                       line.find("\"は既に作成されています。") != std::string::npos) {
                ++refused;  // both were offered the same number: the later one is told
            } else {
                ADD_FAILURE() << line;
            }
        }
    }
    EXPECT_EQ(proposals, 2 * rounds);

    std::vector<std::string> areas;
    for (const auto& entry : fs::directory_iterator(server)) areas.push_back(entry.path().string());
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ(static_cast<int>(areas.size()), 1 + 2 * rounds - refused);
    auto count = [&](const char* table, const std::string& condition, const std::string& path = {}) {
        return inst_.Value(std::string("SELECT COUNT(*) FROM ") + table + " WHERE DRIVELETTER=:D" + condition,
                           [&](fb::Query& q) {
                               q.ParamByName("D").AsString(nas);
                               if (!path.empty()) q.ParamByName("P").AsString(path);
                           });
    };
    EXPECT_EQ(count("SERVERDATALIST", ""), std::to_string(areas.size()));
    for (const auto& area : areas) EXPECT_EQ(count("SERVERDATALIST", " AND PASNAME=:P", area), "1") << area;
    EXPECT_EQ(count("SERVERDATALIST", " AND PASNAME=:P AND ENTTEXT='連結親'", server + "/sv0001"), "1");
    EXPECT_EQ(count("CHILD_SERVERDATALIST", ""), "2");
    for (const char* child : {"/sv0001/child1", "/sv0001/child2"})
        EXPECT_EQ(count("CHILD_SERVERDATALIST",
                        " AND PASNAME=:P AND REC=(SELECT REC FROM SERVERDATALIST S WHERE S.DRIVELETTER=CHILD_SERVERDATALIST."
                        "DRIVELETTER AND S.PASNAME='" + server + "/sv0001')",
                        server + child),
                  "1")
            << child;

    // PC-A creates data in the newest area; PC-B may not take it meanwhile.
    const std::string area = areas.back();
    QProcess holder, chooser;
    start(holder, "PC-A", {"--hold", QString::fromStdString(area)});
    ASSERT_TRUE(waitForLine(holder, "held"));
    std::ifstream info(area + "/lmacc.ini", std::ios::binary);
    const std::string infoText((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    EXPECT_NE(infoText.find("PCNAME=PC-A"), std::string::npos) << infoText;
    start(chooser, "PC-B", {"--choose", QString::fromStdString(area)});
    EXPECT_EQ(finish(chooser),
              std::vector<std::string>{"message この領域は、現在データが作成されている可能性があるため選択できません。"});
    holder.closeWriteChannel();
    EXPECT_EQ(finish(holder), std::vector<std::string>{"released"});
    start(chooser, "PC-B", {"--choose", QString::fromStdString(area)});
    EXPECT_EQ(finish(chooser), std::vector<std::string>{"chosen " + area});
}
