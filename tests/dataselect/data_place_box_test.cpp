// The data places dialog over a real system database: places filled on
// first use, the keys of the cursor row, naming (the folder made on the data
// server and the place's 120 slots), removal, order, and the data selection
// listing a further place in client/server mode.
#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "common/environment.h"
#include "dataselect/data_place_box.h"
#include "dataselect/data_sentaku_box.h"
#include "dataselect/process_call.h"
#include "dialogs/function_key_bar.h"
#include "tests/dataselect/dataselect_fixture.h"

namespace fs = std::filesystem;
using namespace korvel;
using test::DataListInstallation;

namespace {

// Builds the places dialog, prepares it with `current` as the starting row and shows it, waiting
// until the window is exposed so that key clicks and cursor moves reach a live widget. A failed
// wait is only recorded by EXPECT_TRUE, and the box is still returned.
std::unique_ptr<TDataPlaceBox> OpenPlaces(TDM& dm, int current = 0) {
    auto box = std::make_unique<TDataPlaceBox>(dm);
    box->Prepare(current);
    box->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    return box;
}

// Moves the grid's current index to column 0 of `row`. The key captions and the up and down
// buttons follow the cursor row, so tests call this before reading them or calling an action.
void GoTo(TDataPlaceBox& box, int row) { box.Grid()->setCurrentIndex(box.Grid()->model()->index(row, 0)); }

// Answers every name question with `name`.
TInputQuery Answer(const std::string& name) {
    // The lambda holds its own copy of `name`, ignores the request and always returns true, as if
    // the operator typed the name and accepted it.
    return [name](const TInputRequest&, std::string& value) {
        value = name;
        return true;
    };
}

}  // namespace

// Each case empties DATAPLACEMAN first, so LoadPlaces(false) must fill the table again under the
// new data root. The second root is one character longer than the third, and that makes place 0
// take a fixed name instead of its path. Place 7 gets the root plus "07" and no name, and place
// 99's ORDERKBN is 100.
TEST(DataPlaces, AnEmptyTableGetsItsHundredPlacesOnceAndPlaceZeroIsNamedAfterTheDataRoot) {
    DataListInstallation inst;
    const struct {
        std::string root;
        std::string name;
    } cases[] = {{"/srv/lumorazaimu/data", "/srv/lumorazaimu/data"},
                 {"/srv/" + std::string(36, 'x'), "標準の場所"},  // 41 characters
                 {"/srv/" + std::string(35, 'x'), "/srv/" + std::string(35, 'x')}};
    for (const auto& c : cases) {
        inst.Exec("DELETE FROM DATAPLACEMAN");
        Env().dataRootFolder = c.root;
        TDataPlaceBox box(*inst.dm);
        ASSERT_TRUE(box.LoadPlaces(false));
        ASSERT_EQ(box.Places().size(), 100u);
        EXPECT_EQ(box.Places()[0].NAME, c.name);
        EXPECT_EQ(box.Places()[0].PATH, c.root);
        EXPECT_EQ(box.Places()[7].PATH, c.root + "07");
        EXPECT_EQ(box.Places()[7].NAME, "");
        EXPECT_EQ(box.Places()[99].ORDERKBN, 100);
        // With true only named places are loaded, so the names text holds place 0's name alone,
        // followed by "\r".
        ASSERT_TRUE(box.LoadPlaces(true));
        EXPECT_EQ(box.PlaceNamesText(), c.name + "\r");
    }
    // The installation's own place 0 is kept and the others are added once.
    inst.Exec("DELETE FROM DATAPLACEMAN");
    inst.Exec("INSERT INTO DATAPLACEMAN (REC, ORDERKBN, NAME, PATH) VALUES (0, 0, '標準', '/srv/data')");
    TDataPlaceBox box(*inst.dm);
    // The table holds only place 0, and loading twice adds the other 99 rows just once. Place 0
    // keeps its own name and path.
    box.LoadPlaces(false);
    box.LoadPlaces(false);
    EXPECT_EQ(inst.Value("SELECT COUNT(*) FROM DATAPLACEMAN"), "100");
    EXPECT_EQ(box.Places()[0].NAME, "標準");
    EXPECT_EQ(box.Places()[0].PATH, "/srv/data");
}

// Place 0 can only be renamed (F3). The unnamed places 1 and 99 can only be named (F2). Up is off
// on the first row and down on the last.
TEST(DataPlaces, KeysFollowTheCursorRowAndPlaceZeroIsNeverRemovable) {
    DataListInstallation inst;
    auto box = OpenPlaces(*inst.dm);
    const struct {
        int row;
        const char *f2, *f3, *f5;
        bool up, down;
    } cases[] = {{0, "F2:", "F3:名称変更", "F5:", false, true},
                 {1, "F2:新規作成", "F3:", "F5:", true, true},
                 {99, "F2:新規作成", "F3:", "F5:", true, false}};
    for (const auto& c : cases) {
        GoTo(*box, c.row);
        EXPECT_EQ(box->Keys()->Caption(ui::FKey::F2).toStdString(), c.f2) << c.row;
        EXPECT_EQ(box->Keys()->Caption(ui::FKey::F3).toStdString(), c.f3) << c.row;
        EXPECT_EQ(box->Keys()->Caption(ui::FKey::F5).toStdString(), c.f5) << c.row;
        EXPECT_EQ(box->UpButton()->isEnabled(), c.up) << c.row;
        EXPECT_EQ(box->DownButton()->isEnabled(), c.down) << c.row;
    }
    GoTo(*box, 0);
    // F5 on place 0 does nothing: no question is asked, and the table still holds one named place.
    QTest::keyClick(box->Grid(), Qt::Key_F5);
    EXPECT_TRUE(inst.messenger.shown.empty());
    EXPECT_EQ(inst.Value("SELECT COUNT(*) FROM DATAPLACEMAN WHERE NAME<>''"), "1");
}

TEST(DataPlaces, NamingRenamingOrderingAndRemovingAreSavedAtOnce) {
    DataListInstallation inst;
    auto box = OpenPlaces(*inst.dm);
    const std::string place5 = inst.DataRoot() + "05";
    GoTo(*box, 5);
    // Half-width and full-width blanks count as empty, so naming is refused with a message before
    // any folder is made.
    box->InputQuery = Answer("　 ");  // blanks only
    box->NewPlace();
    ASSERT_EQ(inst.messenger.shown.size(), 1u);
    EXPECT_EQ(inst.messenger.shown[0].text, "名称が入力されていません。");
    EXPECT_FALSE(fs::exists(place5));

    // The answer has a half-width blank in front and a full-width one behind, and the stored name
    // drops both.
    box->InputQuery = [](const TInputRequest& r, std::string& value) {
        EXPECT_EQ(r.caption, "新規作成");
        EXPECT_EQ(r.maxLength, 20);
        value = " 支店のデータ　";
        return true;
    };
    box->NewPlace();
    // Naming makes the folder root plus "05", stores the name and adds 120 slots in DATALIST_EX.
    // Each slot path is a four-digit number under that folder, e.g. "/0120" for slot 120.
    EXPECT_TRUE(fs::is_directory(place5));
    EXPECT_EQ(inst.Value("SELECT NAME FROM DATAPLACEMAN WHERE REC=5"), "支店のデータ");
    EXPECT_EQ(inst.Value("SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC=5"), "120");
    EXPECT_EQ(inst.Value("SELECT PASNAME FROM DATALIST_EX WHERE DATAPLACEREC=5 AND REC=120"), place5 + "/0120");
    EXPECT_EQ(box->Keys()->Caption(ui::FKey::F5).toStdString(), "F5:削除");

    box->InputQuery = Answer("本店");
    box->RenamePlace();
    EXPECT_EQ(inst.Value("SELECT NAME FROM DATAPLACEMAN WHERE REC=5"), "本店");

    // Place 5 trades order with place 4. Sorted by ORDERKBN and REC, the first seven rows read
    // 0,1,2,3,5,4,6, and the cursor follows to row 4.
    box->MoveUp();
    EXPECT_EQ(box->CurrentRow(), 4);
    EXPECT_EQ(inst.Value("SELECT LIST(REC, ',') FROM (SELECT REC FROM DATAPLACEMAN ORDER BY ORDERKBN, REC ROWS 7)"),
              "0,1,2,3,5,4,6");
    // The data selection's lookups see the named places in that order.
    TDataPlaceBox lookups(*inst.dm);
    // Only places 0 and 5 are named. So index 1 is place 5 and the unnamed place 4 has no index.
    // Index 2 is past the end, which gives -1 and an empty folder.
    lookups.LoadPlaces(true);
    EXPECT_EQ(lookups.PlaceRecOfIndex(1), 5);
    EXPECT_EQ(lookups.PlaceFolderOfIndex(1), place5);
    EXPECT_EQ(lookups.IndexOfPlaceRec(5), 1);
    EXPECT_EQ(lookups.IndexOfPlaceRec(4), -1);
    EXPECT_EQ(lookups.PlaceRecOfIndex(2), -1);
    EXPECT_EQ(lookups.PlaceFolderOfIndex(2), "");
    EXPECT_EQ(lookups.PlaceFolderOfRec(5), place5);

    // A data folder of the place keeps it; without one it goes with its rows.
    fs::create_directories(place5 + "/0003");
    // The slot-named subfolder under place 5 counts as data. Removal is refused with a two-part
    // message, and the name stays.
    inst.messenger.shown.clear();
    box->RemovePlace();
    ASSERT_EQ(inst.messenger.shownMessage2.size(), 1u);
    EXPECT_EQ(inst.messenger.shownMessage2[0].lines[0].text,
              "このフォルダ配下には会計データが存在しているため削除することが出来ません。");
    EXPECT_EQ(inst.Value("SELECT NAME FROM DATAPLACEMAN WHERE REC=5"), "本店");
    fs::remove(place5 + "/0003");
    // The first question is answered No, which keeps the place. The second, Yes, clears its name
    // and deletes its 120 slot rows.
    inst.messenger.answers = {MsgResult::No, MsgResult::Yes};
    box->RemovePlace();
    EXPECT_EQ(inst.Value("SELECT NAME FROM DATAPLACEMAN WHERE REC=5"), "本店");
    box->RemovePlace();
    ASSERT_EQ(inst.messenger.shown.size(), 3u);  // the refusal, then the question twice
    EXPECT_EQ(inst.messenger.shown[2].text, "[本店]を削除します。よろしいですか？");
    EXPECT_EQ(inst.Value("SELECT NAME FROM DATAPLACEMAN WHERE REC=5"), "");
    EXPECT_EQ(inst.Value("SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC=5"), "0");
    // Named again, the folder is there already and the slots come back.
    box->InputQuery = Answer("再開");
    // Removal left the folder on disk. Naming place 5 again reports the folder as already there,
    // yet still brings back its 120 slots.
    box->NewPlace();
    EXPECT_EQ(inst.messenger.shown.back().text, "既にデータサーバーにフォルダが作成されています。");
    EXPECT_EQ(inst.Value("SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC=5"), "120");
}

TEST(DataPlaces, ClientServerNamingMakesTheFolderOnTheServerAndTheSelectionListsThePlace) {
    if (!DataListInstallation::ServerAvailable()) GTEST_SKIP() << "needs the test server";
    DataListInstallation inst(1);
    inst.messenger.answers = {};
    const std::string place5 = inst.DataRoot() + "05";
    auto box = std::make_unique<TDataSentakuBox>(*inst.dm);
    box->SetParams(ProcessParamLines("SyoriType=3", 1));
    box->LoadList();
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    // In client/server mode the selection lists only place 0 at first.
    ASSERT_EQ(box->PlaceList()->count(), 1);
    // The hook runs on the places dialog before it opens. The zero-delay timer fires inside that
    // dialog's event loop, names row 5 and closes it. So the click returns with place 5 made and
    // listed second.
    box->PlaceBoxHook = [](TDataPlaceBox& places) {
        places.InputQuery = Answer("支店");
        QTimer::singleShot(0, &places, [&places] {
            places.Grid()->setCurrentIndex(places.Grid()->model()->index(5, 0));
            places.NewPlace();
            places.CloseButton()->click();
        });
    };
    QTest::mouseClick(box->PlaceSetupButton(), Qt::LeftButton);
    EXPECT_TRUE(fs::is_directory(place5));  // made by the server's procedures
    ASSERT_EQ(box->PlaceList()->count(), 2);
    EXPECT_EQ(box->PlaceList()->itemText(1).toStdString(), "支店");
    // A data set in the new place's slot 2, as another program registers it.
    inst.Exec("UPDATE DATALIST_EX SET ENTTEXT='支店の会社' WHERE DATAPLACEREC=5 AND REC=2");
    // setCurrentIndex does not emit activated, so the test emits it to make the selection load
    // place 5's slots. That gives 120 rows, and row 1 is slot 2 with its path ending in "/0002".
    box->PlaceList()->setCurrentIndex(1);
    emit box->PlaceList()->activated(1);
    EXPECT_EQ(box->Model()->rowCount(), 120);
    EXPECT_EQ(box->Model()->Row(1).Rec.ENTTEXT, "支店の会社");
    EXPECT_EQ(box->Model()->Row(1).Rec.PASNAME, place5 + "/0002");
    EXPECT_TRUE(inst.messenger.shown.empty());
}
