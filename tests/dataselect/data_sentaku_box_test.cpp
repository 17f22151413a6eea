// The data selection dialog driven offscreen with real key and mouse events
// over a real installation: filters, sort persistence, type-ahead, the
// checks after F12, ESC and the choice left in the environment settings.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "common/environment.h"
#include "dataselect/data_sentaku_box.h"
#include "dataselect/process_call.h"
#include "dialogs/function_key_bar.h"
#include "platform/cp932.h"
#include "tests/dataselect/dataselect_fixture.h"

namespace fs = std::filesystem;
using namespace korvel;
using test::DataListInstallation;

namespace {

// Parameter lines are joined by "\r". Under these conditions the fixture's slots 2, 6 and 9 are
// listed: types 1 and 3 of version 8. Slot 4 (type 2) and slot 8 (version 7) are left out.
const std::string kHjgParams = "SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=8";

// Polls every 20 ms while Qt processes events, until `condition` holds or `ms` run out. It then
// checks once more, so a condition met at the deadline still counts.
bool WaitFor(const std::function<bool()>& condition, int ms = 3000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition() && std::chrono::steady_clock::now() < until) QTest::qWait(20);
    return condition();
}

// Joins the display text of `column` over every model row with commas, e.g. "2,6,9" for the No
// column. An empty model gives "".
std::string ColumnText(const TDataSentakuBox& box, int column) {
    std::string out;
    for (int r = 0; r < box.Model()->rowCount(); ++r) {
        out += (r ? "," : "") + box.Model()->index(r, column).data().toString().toStdString();
    }
    return out;
}

void WriteIni(const std::string& folder, const std::string& text) {
    // The text is converted to CP932 and written in binary mode, so the "\r\n" line ends reach the
    // file unchanged. Any existing lmacc.ini is replaced.
    std::ofstream(folder + "/lmacc.ini", std::ios::binary) << ToCp932(text);
}

// The dialog as StartNamedProcess makes it, shown without blocking.
std::unique_ptr<TDataSentakuBox> OpenBox(TDM& dm, const std::string& params = kHjgParams) {
    auto box = std::make_unique<TDataSentakuBox>(dm);
    // Parameters are set and the list is loaded before show, so the rows are already filtered and
    // sorted when the window is exposed.
    box->SetParams(ProcessParamLines(params, 1));
    box->LoadList();
    box->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    return box;
}

void GoToRow(TDataSentakuBox& box, int row) {
    box.Grid()->setCurrentIndex(box.Model()->index(row, 0));
}

class DataSelection : public ::testing::Test {
protected:
    void SetUp() override {
        // Slots with list rows only: what the filters and the sort look at.
        const struct {
            int rec;
            const char* name;
            const char* code;
            int type, major;
        } rows[] = {{2, "法人二", "B200", 1, 8}, {4, "個人四", "A400", 2, 8}, {6, "医療六", "C600", 3, 8},
                    {8, "旧法人八", "A800", 1, 7}, {9, "法人九", "C900", 1, 8}};
        // Names five slots in nendo 3 with their codes. Each slot gets VER_TEXT as its major plus
        // ".1.0", e.g. "8.1.0", to match VER_MINOR1=1.
        for (const auto& r : rows) {
            inst_.NameSlot(r.rec, r.name, 3, r.code);
            inst_.Exec("UPDATE DATALIST SET DATATYPE=:T, VER_MAJOR=:M, VER_MINOR1=1, VER_TEXT=:V WHERE REC=:R",
                       [&](fb::Query& q) {
                           q.ParamByName("T").AsInteger(r.type);
                           q.ParamByName("M").AsInteger(r.major);
                           q.ParamByName("V").AsString(std::to_string(r.major) + ".1.0");
                           q.ParamByName("R").AsInteger(r.rec);
                       });
        }
    }
    DataListInstallation inst_;
};

}  // namespace

TEST(DataSelectionFilter, ConditionsOfTheCallParameters) {
    TDataListRec row;
    auto passes = [&](int dataType, int codeType, const std::string& ver, int kind) {
        TDataKensakuRec c;
        c.DataType = dataType;
        c.CodeType = codeType;
        c.DataVer = ver;
        c.DataVerKind = kind;
        return PassesConditions(c, row);
    };
    row.DATATYPE = 11;
    row.CODETYPE = 2;
    EXPECT_TRUE(passes(1, 12, "", 0));  // "112" both ways
    EXPECT_FALSE(passes(1, 0, "", 0));
    EXPECT_FALSE(passes(-13, 0, "", 0));
    row.DATATYPE = 3;
    EXPECT_TRUE(passes(-13, 0, "", 0));
    // Kind 2 lets a condition version through when it is not greater, as text, than the row's.
    // With 8.1 against 8.10, kind 0 fails where kind 2 passes.
    row.VER_MAJOR = 8;
    row.VER_MINOR1 = 10;
    EXPECT_TRUE(passes(0, 0, "8.1", 2));   // "8.1" is not greater than "8.10"
    EXPECT_TRUE(passes(0, 0, "8", 1));
    EXPECT_FALSE(passes(0, 0, "8.1", 0));
    row.VER_MAJOR = 10;
    row.VER_MINOR1 = 0;
    EXPECT_FALSE(passes(0, 0, "8.1", 2));  // "8.1" is greater than "10.0" as text
    // The code " b2 " passes B200 but not AB20, whose B2 starts only at its second character. So
    // blanks and case are ignored, and the code must begin the row's code.
    TDataKensakuRec code;
    code.DataCode = " b2 ";
    row.DATACODE = "B200";
    EXPECT_TRUE(PassesConditions(code, row));
    row.DATACODE = "AB20";
    EXPECT_FALSE(PassesConditions(code, row));
}

TEST_F(DataSelection, TheWizardsConditionsListOnlyItsData) {
    auto box = OpenBox(*inst_.dm);
    EXPECT_EQ(box->windowTitle().toStdString(), "データ選択");
    EXPECT_EQ(box->SyoriType(), 3);
    EXPECT_EQ(box->FormStyle(), 2);
    EXPECT_EQ(ColumnText(*box, TDataListModel::kNo), "2,6,9");  // types 1 and 3 of version 8
    EXPECT_EQ(ColumnText(*box, TDataListModel::kNendo), "3 期,3 期,3 期");
    // Type 3: only ESC and F12 are on.
    auto* keys = box->Keys();
    EXPECT_EQ(keys->Caption(ui::FKey::Esc).toStdString(), "ESC:ｷｬﾝｾﾙ");
    EXPECT_EQ(keys->Caption(ui::FKey::F12).toStdString(), "F12:選択");
    EXPECT_EQ(keys->Caption(ui::FKey::F3).toStdString(), "F3:");
    EXPECT_FALSE(keys->IsActive(ui::FKey::F5));
    // In standalone mode the shared fetch button shows and the place bar is hidden.
    EXPECT_TRUE(box->SharedGetButton()->isVisible());
    EXPECT_FALSE(box->PlaceBar()->isVisible());
    // Every row of the list without conditions.
    auto all = OpenBox(*inst_.dm, "SyoriType=3");
    EXPECT_EQ(all->Model()->rowCount(), 120);
    EXPECT_TRUE(inst_.messenger.shown.empty());
}

TEST_F(DataSelection, TheSortIsKeptPerOperatorAcrossOpenings) {
    {
        // The sort is stored in KENSAKUJYOKEN by OPCODE and LISTTYPE. 100005 is the operator these
        // first openings run as, since loginCode becomes 100007 only later.
        auto box = OpenBox(*inst_.dm);
        // A first opening stores the defaults: slot order, ascending.
        EXPECT_EQ(inst_.Value("SELECT SORTCOL || ',' || SORTTYPE FROM KENSAKUJYOKEN WHERE OPCODE=100005 AND LISTTYPE=0"),
                  "0,0");
        EXPECT_EQ(box->Model()->headerData(0, Qt::Horizontal).toString().toStdString(), "No▲");
        QHeaderView* header = box->Grid()->horizontalHeader();
        // The click goes to the header's viewport, 5 pixels inside the section and halfway down,
        // where the header takes its mouse events.
        auto clickHeader = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        clickHeader(2);
        EXPECT_EQ(box->Model()->headerData(2, Qt::Horizontal).toString().toStdString(), "データ名  ▲");
        EXPECT_EQ(box->Model()->headerData(0, Qt::Horizontal).toString().toStdString(), "No");
        clickHeader(2);
        EXPECT_EQ(box->Model()->headerData(2, Qt::Horizontal).toString().toStdString(), "データ名  ▼");
        EXPECT_EQ(ColumnText(*box, TDataListModel::kName), "法人二,法人九,医療六");
        QTest::keyClick(box->Grid(), Qt::Key_Escape);
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(box->result(), 2);
    }
    // Once the dialog is closed and destroyed, the descending sort on view column 2 is stored as
    // SORTCOL 1 with SORTTYPE 1.
    EXPECT_EQ(inst_.Value("SELECT SORTCOL || ',' || SORTTYPE FROM KENSAKUJYOKEN WHERE OPCODE=100005 AND LISTTYPE=0"),
              "1,1");
    // Another operator keeps its own order.
    inst_.Exec("INSERT INTO KENSAKUJYOKEN (OPCODE, LISTTYPE, SORTCOL, SORTTYPE) VALUES (100007, 0, 6, 0)");
    // Reopened under 100005, the stored 1,1 returns as column 2 descending, giving slots 2,9,6.
    // Operator 100007's stored column 6 maps to the code column, ascending.
    auto again = OpenBox(*inst_.dm);
    EXPECT_EQ(again->Model()->SortColumn(), 2);
    EXPECT_TRUE(again->Model()->SortDescending());
    EXPECT_EQ(ColumnText(*again, TDataListModel::kNo), "2,9,6");
    Env().loginCode = 100007;
    auto other = OpenBox(*inst_.dm);
    EXPECT_EQ(other->Model()->SortColumn(), 1);  // stored 6: the code column
    EXPECT_EQ(ColumnText(*other, TDataListModel::kCode), "B200,C600,C900");
}

TEST_F(DataSelection, TypingACodeMovesTheCursor) {
    auto box = OpenBox(*inst_.dm);
    EXPECT_EQ(box->CurrentRow(), 0);
    // Typed letters gather in the type-ahead box and are matched regardless of case against codes,
    // so "c9" finds C900. The box hides after a pause, which WaitFor waits out.
    QTest::keyClicks(box->Grid(), "c9");
    EXPECT_TRUE(box->TypeAheadBox()->isVisible());
    EXPECT_EQ(box->TypeAheadBox()->text().toStdString(), "c9");
    ASSERT_TRUE(WaitFor([&] { return !box->TypeAheadBox()->isVisible(); }));
    EXPECT_EQ(box->Model()->Row(box->CurrentRow()).Rec.DATACODE, "C900");
    // The search starts after the cursor and wraps around.
    QTest::keyClicks(box->Grid(), "c");
    ASSERT_TRUE(WaitFor([&] { return !box->TypeAheadBox()->isVisible(); }));
    EXPECT_EQ(box->Model()->Row(box->CurrentRow()).Rec.DATACODE, "C600");
}

TEST(DataSelectionChoice, F12ChecksTheDataSetBeforeItIsChosen) {
    DataListInstallation inst;
    const std::string free = inst.MakeRegisteredCompany(1, "使える");
    const std::string inUse = inst.MakeRegisteredCompany(2, "使用中");
    const std::string damaged = inst.MakeRegisteredCompany(3, "壊れた");
    // Slot 3 gets DATA_STATUS=1. Slot 2 gets an ini with STATUS=2 that names another operator and
    // computer. Slot 1 is left as registered.
    inst.Exec("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=3");
    WriteIni(inUse, "[DATASTS]\r\nSTATUS=2\r\nOPCODE=100000007\r\nOPERATOR=他の担当\r\nPCNAME=OTHERPC\r\n"
                    "[DATAINFO]\r\nDATALISTNAME=使用中\r\n");

    auto box = OpenBox(*inst.dm);
    ASSERT_EQ(ColumnText(*box, TDataListModel::kNo), "1,2,3");
    // Damaged: drawn red, F12 is switched off.
    GoToRow(*box, 2);
    EXPECT_EQ(box->Model()->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(box->Keys()->Caption(ui::FKey::F12).toStdString(), "F12:");
    QTest::keyClick(box->Grid(), Qt::Key_F12);
    EXPECT_TRUE(box->isVisible());
    // In use by another operator: the state report, the dialog stays.
    GoToRow(*box, 1);
    EXPECT_EQ(box->Keys()->Caption(ui::FKey::F12).toStdString(), "F12:選択");
    QTest::keyClick(box->Grid(), Qt::Key_F12);
    EXPECT_TRUE(box->isVisible());
    ASSERT_EQ(inst.messenger.shownLists.size(), 1u);
    const TMessageInfoRec& report = inst.messenger.shownLists[0];
    EXPECT_EQ(report.caption, "選択データの状態");
    EXPECT_EQ(report.mainMessage, "このデータは、使用中のため処理が行えません。\r"
                                  "前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。");
    EXPECT_EQ(report.lines, (std::vector<std::string>{"【データフォルダ】", "　" + inUse, "", "【オペレータ】", "　7", "",
                                                       "【オペレータ名】", "　他の担当"}));
    EXPECT_TRUE(Env().selectedDataFolder.empty());
    // Free: chosen with Enter, and left in the environment settings.
    GoToRow(*box, 0);
    QTest::keyClick(box->Grid(), Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(Env().selectedDataFolder, free);
    EXPECT_EQ(Env().selectedListPath, free);
    EXPECT_EQ(inst.messenger.shown.size(), 1u);  // the state report only
    (void)damaged;
}

TEST(DataSelectionChoice, EscKeepsTheEarlierChoiceWhileItsDataExists) {
    DataListInstallation inst;
    const std::string kept = inst.MakeRegisteredCompany(1, "前回");
    Env().selectedDataFolder = kept;
    Env().selectedListPath = kept;
    // The earlier choice places the cursor on its row. ESC keeps it silently while lmacc.fdb
    // exists; once the file is gone, ESC warns instead.
    auto box = OpenBox(*inst.dm);
    EXPECT_EQ(box->Model()->Row(box->CurrentRow()).Rec.LocalPath, kept);  // the cursor starts on it
    QTest::keyClick(box->Grid(), Qt::Key_Escape);
    EXPECT_EQ(box->result(), 2);
    EXPECT_EQ(Env().selectedDataFolder, kept);
    EXPECT_TRUE(inst.messenger.shown.empty());

    fs::remove(kept + "/lmacc.fdb");
    box = OpenBox(*inst.dm);
    QTest::keyClick(box->Grid(), Qt::Key_Escape);
    ASSERT_EQ(inst.messenger.shown.size(), 1u);
    EXPECT_EQ(inst.messenger.shown[0].text, "前回、選択したデータは削除されています。\r");
}

TEST(DataSelectionChoice, TheNamedProcessOpensTheDialogAndReturnsTheChoice) {
    DataListInstallation inst;
    const std::string folder = inst.MakeRegisteredCompany(5, "選ぶデータ");
    TProcessHost host(*inst.dm);
    bool sawDialog = false;
    // The zero-delay timer fires inside the dialog's modal loop started by StartProcess, so
    // activeModalWidget is the dialog. If it is not, sawDialog stays false and the check below
    // fails. F12 on row 0 then ends the process with 1.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<TDataSentakuBox*>(QApplication::activeModalWidget());
        if (!box) return;
        sawDialog = true;
        // The hourglass of the start is off while the dialog is shown.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        box->Grid()->setCurrentIndex(box->Model()->index(0, 0));
        QTest::keyClick(box->Grid(), Qt::Key_F12);
    });
    EXPECT_EQ(StartProcess("KvDataSenkaku", 1, kHjgParams), 1);
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(Env().selectedDataFolder, folder);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Once the process returns, no TDataSentakuBox is left among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TDataSentakuBox*>(w), nullptr);
}

TEST(DataSelectionChoice, ADataSetLockedInTheDataListIsRefusedInClientServerMode) {
    if (!DataListInstallation::ServerAvailable()) GTEST_SKIP() << "needs the test server";
    DataListInstallation inst(1);
    const std::string locked = inst.MakeRegisteredCompany(1, "ロック中");
    const std::string open = inst.MakeRegisteredCompany(2, "空き");
    inst.Exec("UPDATE DATALIST SET DATALOCK=7 WHERE REC=1");
    // In client/server mode the title names the server, the place bar shows and the shared fetch
    // button is hidden. Only the slot with DATALOCK set shows a lock icon.
    auto box = OpenBox(*inst.dm);
    EXPECT_EQ(box->windowTitle().toStdString(), "データ選択（サーバー）");
    EXPECT_TRUE(box->PlaceBar()->isVisible());
    EXPECT_FALSE(box->SharedGetButton()->isVisible());
    EXPECT_FALSE(box->Model()->index(0, TDataListModel::kLock).data(Qt::DecorationRole).isNull());
    EXPECT_TRUE(box->Model()->index(1, TDataListModel::kLock).data(Qt::DecorationRole).isNull());
    GoToRow(*box, 0);
    // F12 on the locked slot shows the lock report and keeps the dialog open. The unlocked slot
    // below is then chosen.
    QTest::keyClick(box->Grid(), Qt::Key_F12);
    EXPECT_TRUE(box->isVisible());
    ASSERT_EQ(inst.messenger.shownLists.size(), 1u);
    EXPECT_EQ(inst.messenger.shownLists[0].mainMessage, "このデータは、データロック中のため処理が行えません。");
    EXPECT_EQ(inst.messenger.shownLists[0].lines[7], "　他の担当");
    GoToRow(*box, 1);
    QTest::keyClick(box->Grid(), Qt::Key_F12);
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(Env().selectedDataFolder, open);
    (void)locked;
}

TEST(DataSelectionChoice, RefreshEmptiesASlotWhoseDataWentAway) {
    DataListInstallation inst;
    const std::string stays = inst.MakeRegisteredCompany(1, "残る");
    const std::string goes = inst.MakeRegisteredCompany(2, "消える");
    fs::remove(goes + "/lmacc.fdb");
    // Slot 2 lost its lmacc.fdb before opening, so its row still shows the old name. After Yes to
    // refresh, that slot's ENTTEXT and SHOUGOU are cleared and its lmacc.ini is deleted.
    auto box = OpenBox(*inst.dm, "SyoriType=3");
    ASSERT_EQ(box->Model()->Row(1).Rec.ENTTEXT, "消える");
    inst.messenger.answers = {MsgResult::Yes};
    QTest::mouseClick(box->RefreshButton(), Qt::LeftButton);
    EXPECT_EQ(inst.messenger.shown.at(0).text, "データリストの更新をおこないます。\rよろしいですか？");
    EXPECT_EQ(inst.Value("SELECT ENTTEXT || '|' || SHOUGOU FROM DATALIST WHERE REC=2"), "|");
    EXPECT_FALSE(fs::exists(goes + "/lmacc.ini"));
    EXPECT_EQ(box->Model()->Row(0).Rec.ENTTEXT, "テストデータ");  // as the data set names itself
    EXPECT_EQ(box->Model()->index(1, TDataListModel::kName).data().toString().toStdString(), "");
    EXPECT_EQ(inst.messenger.shown.size(), 1u);
    (void)stays;
}

TEST(DataSelectionChoice, ASharedDataSetIsFetchedBeforeItCanBeChosen) {
    DataListInstallation inst;
    const std::string server = inst.dir.Path() + "/server/co1";
    // The company made in slot 40 is filled and moved to a server folder, with an ini holding
    // SHARE_STATUS=1. Slot 12 then points at that folder with NETDRIVE=1 and KYOYULOCK=0.
    const std::string made = inst.MakeCompany(40);
    inst.FillCompany(made);
    fs::create_directories(server);
    fs::copy_file(made + "/lmacc.fdb", server + "/lmacc.fdb");
    fs::remove_all(made);
    WriteIni(server, "[DATASTS]\r\nSTATUS=1\r\nSHARE_STATUS=1\r\n[DATAINFO]\r\nDATALISTNAME=共有\r\nSHOUGOU=共有商事\r\n"
                     "NENDO=5\r\nKISHU=2025/04/01\r\nKIMATU=2026/03/31\r\n");
    inst.Exec("UPDATE DATALIST SET ENTTEXT='共有', PASNAME=:P, NETDRIVE=1, KYOYULOCK=0 WHERE REC=12",
              [&](fb::Query& q) { q.ParamByName("P").AsString(server); });

    auto box = OpenBox(*inst.dm, "SyoriType=3");
    // Row 11 is slot 12. Until the data is fetched, the shared icon shows, fetching is on and
    // sending back is off.
    GoToRow(*box, 11);
    EXPECT_FALSE(box->Model()->index(11, TDataListModel::kShared).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(box->Keys()->Caption(ui::FKey::F12).toStdString(), "F12:");  // stored on the server
    EXPECT_TRUE(box->SharedGetButton()->isEnabled());
    EXPECT_FALSE(box->SharedPutButton()->isEnabled());

    // After Yes the database is copied into slot 12's own folder. The cursor stays on row 11, the
    // icon goes, the held column reads "1" and sending back turns on.
    inst.messenger.answers = {MsgResult::Yes};
    QTest::mouseClick(box->SharedGetButton(), Qt::LeftButton);
    EXPECT_EQ(inst.messenger.shown.at(0).text, "共有データの取得を行います。よろしいですか？");
    EXPECT_TRUE(fs::exists(inst.SlotFolder(12) + "/lmacc.fdb"));
    ASSERT_EQ(box->CurrentRow(), 11);
    EXPECT_TRUE(box->Model()->index(11, TDataListModel::kShared).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(box->Model()->index(11, TDataListModel::kSharedHeld).data().toString().toStdString(), "1");
    EXPECT_TRUE(box->SharedPutButton()->isEnabled());
    // The choice stores the local working folder as the data folder and the server folder as the
    // list path. The fetch question is the only message shown.
    QTest::keyClick(box->Grid(), Qt::Key_F12);
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(Env().selectedDataFolder, inst.SlotFolder(12));  // the working folder
    EXPECT_EQ(Env().selectedListPath, server);
    EXPECT_EQ(inst.messenger.shown.size(), 1u);
}
