// The data list controller on real system databases: list orders, single
// rows, paths of shared data sets, the concurrent insert, and the shared-data
// get and store with real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/environment.h"
#include "dataselect/data_sentaku_list_ctl.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "tests/dataselect/dataselect_fixture.h"

namespace fs = std::filesystem;
using namespace korvel;
using test::DataListInstallation;

namespace {

// Joins the REC numbers of at most the first count rows with commas, e.g. RECs 7,5,3 with count 2
// give "7,5". It stops at the array's end, so a short result yields fewer numbers and fails the
// comparison instead of reading past the end.
std::string Recs(const TDataSentakuRecArray& rows, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < rows.size() && i < count; ++i) out += (out.empty() ? "" : ",") + std::to_string(rows[i].REC);
    return out;
}

// Reads the whole file as raw bytes, so a server copy and a working copy can be compared byte for
// byte.
std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Ini(const std::string& file, const char* section, const char* key) {
    return IniFile(file).Find(section, key).value_or("<none>");
}

}  // namespace

TEST(DataListCtl, SortOrdersPutEmptySlotsLastAndAttachChildren) {
    DataListInstallation inst;
    // The third argument orders the same-name slots 7 (3) before 5 (1) under kind 2. With ties
    // broken by slot, it also gives kind 3's order: 5 (1), then 3 and 9 (2), then 7 (3).
    inst.NameSlot(3, "B社", 2, "B01");
    inst.NameSlot(5, "A社", 1, "A01");
    // Kind 7 follows the fourth argument: A01 (5), A02 (9), B01 (3), C01 (7).
    inst.NameSlot(7, "A社", 3, "C01");
    inst.NameSlot(9, "C社", 2, "A02");
    // Folders differing only in case sort together by their upper-cased form.
    inst.Exec("UPDATE DATALIST SET PASNAME='/x/b' WHERE REC=3");
    // Slots 5 and 7 differ only in case. Kind 5 compares the upper-cased paths /X/A, /X/A, /X/B
    // and /X/C…, giving 5,7,3,9, with the tie settled by slot number.
    inst.Exec("UPDATE DATALIST SET PASNAME='/x/A' WHERE REC=5");
    inst.Exec("UPDATE DATALIST SET PASNAME='/x/a' WHERE REC=7");
    // This path holds code page 932 extension characters and is bound as a parameter, not written
    // into the SQL text.
    inst.Exec("UPDATE DATALIST SET PASNAME=:P WHERE REC=9", [](fb::Query& q) { q.ParamByName("P").AsString("/x/C㈱①髙"); });
    // Only slot 7 is marked with GASSAN=1, the parent of the two children inserted next.
    inst.Exec("UPDATE DATALIST SET GASSAN=1 WHERE REC=7");
    // ROWNO 2 is inserted before ROWNO 1, yet the parent lists 子1 first, so children are ordered
    // by ROWNO, not by insertion.
    inst.Exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, PASNAME) VALUES (7, 2, '子2', '/x/a/0002')");
    inst.Exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, PASNAME) VALUES (7, 1, '子1', '/x/a/0001')");
    // A slot of another group, with a child of this group: the child has no
    // loaded parent.
    inst.Exec("UPDATE DATALIST SET GROUPID=20000, ENTTEXT='他' WHERE REC=11");
    // Slot 11 now belongs to group 20000, so every list below has 119 rows instead of 120 and kind
    // 1 skips from 10 to 12. Its child is still counted in the flat child array.
    inst.Exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, PASNAME) VALUES (11, 1, '孤児', '/x/z/0001')");

    TDataSentakuListCtl ctl(*inst.dm);
    // Kind 1 is plain slot order regardless of emptiness, so its descending form starts at 120.
    // The other kinds put the four named slots first and the empty slots after them. Kind 2
    // descending reverses the names to C社, B社, A社 but keeps 7 before 5, and its empty slots follow
    // from 120 down.
    const struct {
        int kind;
        bool descending;
        const char* first;
        int total;
    } cases[] = {
        {1, false, "1,2,3,4,5,6,7,8,9,10,12", 119},
        {1, true, "120,119,118", 119},
        {2, false, "7,5,3,9,1,2,4,6,8,10,12", 119},  // name, then year descending, then slot
        {2, true, "9,3,7,5,120,119", 119},
        {3, false, "5,3,9,7,1,2", 119},
        {5, false, "5,7,3,9,1,2", 119},              // /x/A and /x/a tie, slot decides
        {6, false, "3,5,7,9,1", 119},
        {7, false, "5,9,3,7,1,2", 119},
    };
    // Each case checks only as many leading RECs as its expected string has commas plus one; e.g.
    // "120,119,118" checks three rows.
    for (const auto& c : cases) {
        ctl.Execute(0, static_cast<std::uint8_t>(c.kind), c.descending, "");
        EXPECT_EQ(ctl.RowCount(), c.total) << c.kind;
        const std::string first = c.first;
        EXPECT_EQ(Recs(ctl.Rows(), static_cast<std::size_t>(std::count(first.begin(), first.end(), ',') + 1)), first)
            << "sort kind " << c.kind << (c.descending ? " descending" : "");
    }
    ctl.Execute(0, 1, false, "");
    // In kind 1 ascending, with slot 11 absent, indexes 0 to 6 hold slots 1 to 7, so index 6 is
    // slot 7.
    const TDataSentakuRec& parent = ctl.Rows()[6];
    ASSERT_EQ(parent.REC, 7);
    ASSERT_EQ(parent.ChildCount(), 2);
    EXPECT_EQ(parent.Children[0].ENTTEXT, "子1");
    EXPECT_EQ(parent.Children[1].ENTTEXT, "子2");
    EXPECT_EQ(ctl.ChildCount(), 3);  // the orphan only in the flat array
    // NumberChildNames works on a copy, leaving the listed parent as it was. The second child's
    // display name gets the prefix "02 ".
    TDataSentakuRec numbered = parent;
    TDataSentakuListCtl::NumberChildNames(numbered);
    EXPECT_EQ(numbered.Children[1].DispName, "02 子2");
    EXPECT_TRUE(inst.messenger.shown.empty());
}

TEST(DataListCtl, ARowAddedBetweenCountAndSelectIsKept) {
    if (!DataListInstallation::ServerAvailable()) GTEST_SKIP() << "needs the test server";
    DataListInstallation inst(1);
    TDataSentakuListCtl ctl(*inst.dm);
    ctl.ListMode = 1;
    // AfterCount runs between the count query and the row query. The row it inserts is REC 121,
    // one past the 120 counted, so the checks below show the result is not cut off at the count.
    ctl.AfterCount = [&] {
        inst.Exec("INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME) VALUES (121, 10000, '追加', '/srv/new')");
    };
    ctl.Execute(0, 1, false, "");
    ASSERT_EQ(ctl.RowCount(), 121);
    EXPECT_EQ(ctl.Rows().back().REC, 121);
    EXPECT_EQ(ctl.Rows().back().ENTTEXT, "追加");
}

TEST(DataListCtl, SingleRowsAndTheSlotRules) {
    DataListInstallation inst;
    TDataSentakuListCtl ctl(*inst.dm);
    inst.NameSlot(4, "四", 2);
    inst.Exec("UPDATE DATALIST SET GASSAN=1 WHERE REC=4");
    inst.Exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, PASNAME) VALUES (4, 1, 'c', :P)",
              [&](fb::Query& q) { q.ParamByName("P").AsString(inst.SlotFolder(4) + "/0001"); });

    TDataSentakuRec row;
    row.REC = 4;
    // Mode 0 looks the row up by the REC set just above. LocalPath comes back as the slot's own
    // folder.
    ctl.GetDataListRecord(0, row, true);
    EXPECT_EQ(row.ENTTEXT, "四");
    EXPECT_EQ(row.LocalPath, inst.SlotFolder(4));
    ctl.GetDataListChildRecord(row, true);
    ASSERT_EQ(row.ChildCount(), 1);

    // By path; the stored case counts.
    TDataListRec byPath;
    // InitDataListRecord fills in the path; mode 1 then finds the row by that path and reports REC
    // 4.
    ctl.InitDataListRecord(byPath, inst.SlotFolder(4));
    ctl.GetDataListRecord(1, byPath, true);
    EXPECT_EQ(byPath.REC, 4);
    EXPECT_TRUE(ctl.IsDataPathToroku(inst.SlotFolder(4)));
    std::string upper = inst.SlotFolder(4);
    // Replaces the four characters starting nine from the end (for a path ending "/xxxx/0004", the
    // xxxx) with "DATA". Stored paths are matched with their case, so this variant is not
    // registered.
    upper.replace(upper.size() - 9, 4, "DATA");
    EXPECT_FALSE(ctl.IsDataPathToroku(upper));
    EXPECT_EQ(ctl.FindRecByPath(inst.SlotFolder(4)), 4);
    int slot = 0;
    // A child folder below the slot's folder resolves to that slot.
    ctl.GetRecFromPath(inst.SlotFolder(4) + "/0001", slot);
    EXPECT_EQ(slot, 4);
    // slot is reset to 0 here, not left at the 4 from the previous call.
    ctl.GetRecFromPath("/elsewhere/DATA/0004", slot);
    EXPECT_EQ(slot, 0);  // only folders below the data root are slots

    // Stand-alone: no extra rows, fixed slots survive a delete, emptying a
    // slot drops its children.
    TDataListRec extra;
    ctl.InitDataListRecord(extra, "/srv/extra");
    // The insert reports success, yet the count stays at the 120 fixed slots.
    EXPECT_TRUE(ctl.InsertDataListRecord(extra, true));
    EXPECT_EQ(inst.Value("SELECT COUNT(*) FROM DATALIST"), "120");
    // Deleting a fixed slot keeps its row and name but removes its child rows, taking
    // CHILD_DATALIST from 1 row to 0.
    EXPECT_TRUE(ctl.DeleteDataListRecord(row, true));
    EXPECT_EQ(inst.Value("SELECT ENTTEXT FROM DATALIST WHERE REC=4"), "四");
    EXPECT_EQ(inst.Value("SELECT COUNT(*) FROM CHILD_DATALIST"), "0");
    inst.Exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, PASNAME) VALUES (4, 1, 'c', '/p/c')");
    TDataListRec empty = row;
    empty.ENTTEXT.clear();
    empty.SHOUGOU.clear();
    empty.KISHU = empty.KIMATU = 0;
    empty.GASSAN = 0;
    // Clearing ENTTEXT, SHOUGOU, KISHU, KIMATU and GASSAN empties the slot, which again drops the
    // child inserted just before.
    EXPECT_TRUE(ctl.UpdateDataListRecord(empty, false, true));
    // "|0" shows ENTTEXT stored as an empty string, not NULL, since concatenating NULL in Firebird
    // SQL yields NULL.
    EXPECT_EQ(inst.Value("SELECT ENTTEXT || '|' || GASSAN FROM DATALIST WHERE REC=4"), "|0");
    EXPECT_EQ(inst.Value("SELECT COUNT(*) FROM CHILD_DATALIST"), "0");

    // An apostrophe in a path is only data.
    TDataListRec quoted = row;
    quoted.PASNAME = "/srv/o'neil";
    EXPECT_TRUE(ctl.UpdateDataListRecord(quoted, false, true));
    EXPECT_EQ(ctl.FindRecByPath("/srv/o'neil"), 4);
    EXPECT_FALSE(ctl.UpdateDataListRecord(TDataListRec{}, false, true));  // no slot, no path
    // GetDataFolderName(1) gives 121 with the 120 rows present here; the same call on the empty
    // DATALIST_EX further down gives 1.
    EXPECT_EQ(ctl.GetDataFolderName(1), 121);
    EXPECT_TRUE(inst.messenger.shown.empty());
}

// Folder names carry %, _ and Japanese characters: ① and 髙 (extensions of
// code page 932 that the engine's LIKE refuses, in any row) and 表 and ソ
// (whose second byte is "\").
TEST(DataListCtl, ChildDeletionMatchesPercentAndUnderscoreLiterally) {
    DataListInstallation inst;
    TDataSentakuListCtl ctl(*inst.dm);
    // Both _ and % are LIKE wildcards, so a pattern built from this path would also match
    // /srv/aXbY and /srv/a_b%x.
    const std::string parent = "/srv/a_b%";
    inst.Exec("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, '/', 1, '/srv/a_b%')");
    inst.Exec("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, '/', 2, '/srv/aXbY')");
    // Only the two paths starting with the parent followed by a slash get REC 1 and must be
    // deleted. The other three get REC 2, including /srv/a_b%x, which shares the parent's text but
    // not the slash.
    for (const char* child :
         {"/srv/a_b%/0001", "/srv/a_b%/表ソ", "/srv/aXbY/0001", "/srv/a_b%x/0001", "/srv/①髙橋/0001"}) {
        // ROWNO is one more than the largest in the whole table, so each insert gets a distinct
        // number.
        inst.Exec("INSERT INTO CHILD_SERVERDATALIST (GROUPID, DRIVELETTER, REC, ROWNO, PASNAME) "
                  "VALUES (10000, '/', :R, (SELECT COALESCE(MAX(ROWNO), 0) + 1 FROM CHILD_SERVERDATALIST), :P)",
                  [&](fb::Query& q) {
                      q.ParamByName("R").AsInteger(std::string(child).rfind("/srv/a_b%/", 0) == 0 ? 1 : 2);
                      q.ParamByName("P").AsString(child);
                  });
    }
    TDataListRec row;
    ctl.InitDataListRecord(row, parent);
    row.REC = 6;
    row.NETDRIVE = 1;
    // The row's REC 6 matches no SERVERDATALIST row, and the kept rows share group and drive with
    // the deleted ones, so the path alone settles which children go.
    EXPECT_TRUE(ctl.DeleteDataListChildRecord(row, true));
    EXPECT_EQ(inst.Value("SELECT LIST(PASNAME, ' ') FROM (SELECT PASNAME FROM CHILD_SERVERDATALIST ORDER BY PASNAME)"),
              "/srv/aXbY/0001 /srv/a_b%x/0001 /srv/①髙橋/0001");
    // No server folder row lies below this parent path, so numbering starts at sv0001.
    EXPECT_EQ(ctl.NewServerFolderName("/srv/a_b%", 1), "sv0001");
    inst.Exec("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, '/', 5, :P)",
              [](fb::Query& q) { q.ParamByName("P").AsString("/srv/髙表/sv0007"); });
    // The existing sv0007 under this path gives sv0008.
    EXPECT_EQ(ctl.NewServerFolderName("/srv/髙表", 1), "sv0008");
    inst.Exec("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, '/', 3, '/srv/pool/sv0003')");
    inst.Exec("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, PASNAME) VALUES (10000, '/', 4, '/srv/poolX/sv0009')");
    // sv0009 lies under /srv/poolX, which only shares the text prefix, so the result follows
    // sv0003.
    EXPECT_EQ(ctl.NewServerFolderName("/srv/pool", 1), "sv0004");
}

TEST(DataListCtl, WorkingFoldersMapToTheirSharedFolders) {
    DataListInstallation inst;
    TDataSentakuListCtl ctl(*inst.dm);
    inst.NameSlot(12, "共有");
    // Slot 12 is shared: its PASNAME is the server folder and KYOYULOCK=1 marks it as taken out.
    inst.Exec("UPDATE DATALIST SET PASNAME='/srv/share/co1', NETDRIVE=1, KYOYULOCK=1 WHERE REC=12");
    inst.NameSlot(13, "戻った");  // shared once, now the local folder itself
    // NETDRIVE is set but PASNAME stays the slot's own folder, which the list further down reports
    // with NETDRIVE 0.
    inst.Exec("UPDATE DATALIST SET NETDRIVE=1 WHERE REC=13");

    const struct {
        std::string path;
        std::string share;
        int netDrive;
        int kyoyuLock;
    } cases[] = {
        {inst.SlotFolder(12), "/srv/share/co1", 1, 1},
        {inst.SlotFolder(12) + "/0002", "/srv/share/co1/0002", 1, 1},
        {inst.SlotFolder(3), inst.SlotFolder(3), 0, 0},  // registered local folder
    };
    for (const auto& c : cases) {
        std::string share;
        // The outputs start at -1 so the checks prove each one is written.
        std::int32_t netDrive = -1, kyoyuLock = -1;
        EXPECT_TRUE(ctl.ConvLocalPathToSharePath(c.path, share, netDrive, kyoyuLock)) << c.path;
        EXPECT_EQ(share, c.share) << c.path;
        EXPECT_EQ(netDrive, c.netDrive) << c.path;
        EXPECT_EQ(kyoyuLock, c.kyoyuLock) << c.path;
    }
    std::string share;
    std::int32_t n = 0, k = 0;
    // A path of blanks is refused.
    EXPECT_FALSE(ctl.ConvLocalPathToSharePath("  ", share, n, k));

    TDataListRec row;
    // The working folder of slot 12 yields the row carrying the server path.
    EXPECT_TRUE(ctl.GetLocalPathToData(inst.SlotFolder(12), row));
    EXPECT_EQ(row.PASNAME, "/srv/share/co1");
    TDataSentakuRec prepared;
    ASSERT_TRUE(ctl.PrepareSharedRecord(inst.SlotFolder(12), prepared));
    EXPECT_EQ(prepared.REC, 12);
    EXPECT_EQ(prepared.PASNAME, "/srv/share/co1");
    EXPECT_EQ(prepared.LocalPath, inst.SlotFolder(12));
    EXPECT_FALSE(ctl.PrepareSharedRecord("/nowhere/0012", prepared));

    ctl.Execute(0, 1, false, "");
    // With all 120 slots listed in slot order, index 11 is slot 12 and index 12 is slot 13.
    EXPECT_EQ(ctl.Rows()[11].NETDRIVE, 1);
    EXPECT_EQ(ctl.Rows()[11].LocalPath, inst.SlotFolder(12));
    EXPECT_EQ(ctl.Rows()[12].NETDRIVE, 0);  // PASNAME is its own working folder
}

TEST(DataListCtl, ExtraRowsInClientServerMode) {
    if (!DataListInstallation::ServerAvailable()) GTEST_SKIP() << "needs the test server";
    DataListInstallation inst(1);
    TDataSentakuListCtl ctl(*inst.dm);
    ctl.ListMode = 1;
    // In this mode, rows beyond the 120 fixed slots can be added; they get 121, 122 and 123 in
    // order.
    for (const char* path : {"/srv/121", "/srv/122", "/srv/123"}) {
        TDataListRec row;
        ctl.InitDataListRecord(row, path);
        row.ENTTEXT = path;
        ASSERT_TRUE(ctl.InsertDataListRecord(row, true));
    }
    EXPECT_EQ(inst.Value("SELECT LIST(REC) FROM (SELECT REC FROM DATALIST WHERE REC>120 ORDER BY REC)"), "121,122,123");
    TDataListRec gone;
    ctl.InitDataListRecord(gone, "/srv/122");
    ASSERT_TRUE(ctl.DeleteDataListRecord(gone, true));
    // After 122 is deleted, renumbering closes the gap: the row for /srv/123 moves to 122.
    ctl.RenumberExtraRecords();
    EXPECT_EQ(inst.Value("SELECT LIST(REC || '=' || PASNAME) FROM (SELECT REC, PASNAME FROM DATALIST WHERE REC>120 "
                         "ORDER BY REC)"),
              "121=/srv/121,122=/srv/123");
    // A fixed slot is never deleted.
    TDataListRec fixed;
    ctl.InitDataListRecord(fixed, inst.SlotFolder(2));
    ASSERT_TRUE(ctl.DeleteDataListRecord(fixed, true));
    // 122 is the 120 fixed slots plus the two extra rows left; the fixed slot stays although the
    // delete returned true.
    EXPECT_EQ(inst.Value("SELECT COUNT(*) FROM DATALIST"), "122");

    // Another data place has its own rows.
    inst.Exec("INSERT INTO DATAPLACEMAN (REC, NAME, PATH) VALUES (3, 'place', '/srv/p3')");
    // Data place 3 moves the controller to DATALIST_EX, which holds no rows yet.
    ctl.SetDataPlace(3);
    EXPECT_EQ(ctl.TableName(), "DATALIST_EX");
    EXPECT_EQ(ctl.GetDataFolderName(1), 1);
    ctl.Execute(0, 2, false, "");
    EXPECT_EQ(ctl.RowCount(), 0);
    TDataSentakuListCtl standAlone(*inst.dm);
    standAlone.SetDataPlace(3);
    // A controller whose ListMode was not set to 1 does not take the data place, so DataPlaceRec
    // stays 0.
    EXPECT_EQ(standAlone.DataPlaceRec(), 0);
    EXPECT_TRUE(inst.messenger.shown.empty());
}

// ---- shared data -------------------------------------------------------------------------

class SharedData : public ::testing::Test {
protected:
    void SetUp() override {
        // The server copy: a consolidation parent with two children.
        server_ = inst_.dir.Path() + "/server/co1";
        const std::string made = inst_.MakeCompany(40);
        inst_.FillCompany(made);
        fs::create_directories(server_);
        fs::copy_file(made + "/lmacc.fdb", server_ + "/lmacc.fdb");
        // SHARE_STATUS=1 here is what GetSharedData turns into 2 and PutSharedData turns back into
        // 1.
        WriteIni(server_, "[DATASTS]\r\nSTATUS=1\r\nSHARE_STATUS=1\r\n[DATAINFO]\r\nDATALISTNAME=共有の親\r\nSHOUGOU=親商事\r\n"
                          "NENDO=5\r\nKISHU=2025/04/01\r\nKIMATU=2026/03/31\r\nGASSANKBN=1\r\n");
        for (const char* child : {"0001", "0002"}) {
            fs::create_directories(server_ + "/" + child);
            fs::copy_file(made + "/lmacc.fdb", server_ + "/" + child + "/lmacc.fdb");
            WriteIni(server_ + "/" + child, std::string("[DATASTS]\r\nSTATUS=1\r\n[DATAINFO]\r\nDATALISTNAME=子") + child +
                                                "\r\nSHOUGOU=子商事\r\n");
        }
        fs::remove_all(made);
        // Slot 12 points at the server copy, is not taken out (KYOYULOCK=0) and is marked
        // GASSAN=1.
        inst_.Exec("UPDATE DATALIST SET ENTTEXT='共有の親', PASNAME=:P, NETDRIVE=1, KYOYULOCK=0, GASSAN=1 WHERE REC=12",
                   [&](fb::Query& q) { q.ParamByName("P").AsString(server_); });
        // The working folder that GetSharedData copies into and PutSharedData copies from.
        local_ = inst_.SlotFolder(12);
    }
    // Writes the text in code page 932 and in binary mode, so the CRLF line ends reach the file
    // unchanged.
    static void WriteIni(const std::string& folder, const std::string& text) {
        std::ofstream(folder + "/lmacc.ini", std::ios::binary) << ToCp932(text);
    }
    TDataSentakuRec Prepared() {
        TDataSentakuRec row;
        // EXPECT, not ASSERT, because gtest's ASSERT needs a function returning void; on failure
        // the row is returned as far as it was filled.
        EXPECT_TRUE(ctl_.PrepareSharedRecord(local_, row));
        return row;
    }

    // inst_ is declared before ctl_, so it is constructed first; ctl_ is built from *inst_.dm,
    // which must already exist.
    DataListInstallation inst_;
    TDataSentakuListCtl ctl_{*inst_.dm};
    std::string server_;
    std::string local_;
};

TEST_F(SharedData, FetchedAndStoredBackWithTheChildren) {
    TDataSentakuRec row = Prepared();
    // The fetch copies parent and children, sets SHARE_STATUS=2 in the server ini and KYOYULOCK=1,
    // and fills CHILD_DATALIST with the names from each child's ini.
    ASSERT_EQ(ctl_.GetSharedData(row, 1), 1);
    for (const char* f : {"/lmacc.fdb", "/lmacc.ini", "/0001/lmacc.fdb", "/0002/lmacc.fdb"})
        EXPECT_TRUE(fs::exists(local_ + f)) << f;
    EXPECT_EQ(Ini(server_ + "/lmacc.ini", "DATASTS", "SHARE_STATUS"), "2");
    EXPECT_EQ(inst_.Value("SELECT KYOYULOCK || '|' || ENTTEXT FROM DATALIST WHERE REC=12"), "1|共有の親");
    EXPECT_EQ(inst_.Value("SELECT LIST(ROWNO || ':' || ENTTEXT || ':' || KYOYULOCK) FROM "
                          "(SELECT ROWNO, ENTTEXT, KYOYULOCK FROM CHILD_DATALIST WHERE REC=12 ORDER BY ROWNO)"),
              "1:子0001:1,2:子0002:1");

    // Work done here goes back; a child removed here goes on the server too.
    std::ofstream(local_ + "/0001/lmacc.fdb", std::ios::binary | std::ios::app) << "changed";
    // The local 0002 is removed, but the prepared row still lists both children from
    // CHILD_DATALIST, so RemoveChildRecord drops index 1, the second child, before storing.
    fs::remove_all(local_ + "/0002");
    row = Prepared();
    ASSERT_EQ(row.ChildCount(), 2);
    TDataSentakuListCtl::RemoveChildRecord(row, 1);
    ASSERT_EQ(ctl_.PutSharedData(row, 1), 1);
    // Storing copies the changed child to the server byte for byte, deletes the server's 0002,
    // resets SHARE_STATUS to 1 and clears KYOYULOCK.
    EXPECT_EQ(ReadFile(server_ + "/0001/lmacc.fdb"), ReadFile(local_ + "/0001/lmacc.fdb"));
    EXPECT_FALSE(fs::exists(server_ + "/0002"));
    EXPECT_EQ(Ini(server_ + "/lmacc.ini", "DATASTS", "SHARE_STATUS"), "1");
    EXPECT_EQ(inst_.Value("SELECT KYOYULOCK FROM DATALIST WHERE REC=12"), "0");
    // A successful round trip shows no state list.
    EXPECT_TRUE(inst_.messenger.shownLists.empty());
}

TEST_F(SharedData, ADamagedChildIsNeverStored) {
    TDataSentakuRec row = Prepared();
    ASSERT_EQ(ctl_.GetSharedData(row, 1), 1);
    const std::string before = ReadFile(server_ + "/0002/lmacc.fdb");
    std::ofstream(local_ + "/0002/lmacc.fdb", std::ios::binary | std::ios::app) << "damaged work";
    // DATA_STATUS=1 on ROWNO 2 marks that child. Storing then returns 0 and leaves the server
    // file, SHARE_STATUS 2 and the lock 1 as the fetch left them.
    inst_.Exec("UPDATE CHILD_DATALIST SET DATA_STATUS=1 WHERE REC=12 AND ROWNO=2");
    row = Prepared();
    EXPECT_EQ(ctl_.PutSharedData(row, 1), 0);
    ASSERT_EQ(inst_.messenger.shownMessage2.size(), 1u);
    EXPECT_EQ(inst_.messenger.shownMessage2[0].lines[0].text,
              "合算・分散データに破損したデータが存在するため、共有データの保管を中止します。");
    EXPECT_EQ(ReadFile(server_ + "/0002/lmacc.fdb"), before);
    EXPECT_EQ(Ini(server_ + "/lmacc.ini", "DATASTS", "SHARE_STATUS"), "2");
    EXPECT_EQ(inst_.Value("SELECT KYOYULOCK FROM DATALIST WHERE REC=12"), "1");
}

TEST_F(SharedData, StateReportsNameTheFolderAndTheHolder) {
    // Taken out by operator 7 of the group on another computer.
    WriteIni(server_, "[DATASTS]\r\nSTATUS=1\r\nSHARE_STATUS=2\r\nSHARE_OPCODE=100000007\r\nSHARE_OPERATOR=他の担当\r\n"
                      "[DATAINFO]\r\nDATALISTNAME=共有の親\r\nGASSANKBN=0\r\n");
    // The slot's GASSAN is set to 0, like the ini's GASSANKBN.
    inst_.Exec("UPDATE DATALIST SET GASSAN=0 WHERE REC=12");
    TDataSentakuRec row = Prepared();
    // A data set held elsewhere gives -1 and one state list.
    EXPECT_EQ(ctl_.GetSharedData(row, 1), -1);
    // Damaged on the server.
    WriteIni(server_, "[DATASTS]\r\nSTATUS=10\r\n[DATAINFO]\r\nDATALISTNAME=共有の親\r\n");
    row = Prepared();
    EXPECT_EQ(ctl_.GetSharedData(row, 1), -1);
    // The server folder is gone.
    fs::remove_all(server_);
    row = Prepared();
    // A missing server folder gives 0, here with 0 as the second argument.
    EXPECT_EQ(ctl_.GetSharedData(row, 0), 0);

    const auto& lists = inst_.messenger.shownLists;
    ASSERT_EQ(lists.size(), 3u);
    for (const auto& l : lists) EXPECT_EQ(l.caption, "選択データの状態");
    EXPECT_EQ(lists[0].mainMessage, "共有データは現在使用されています。");
    // Each value line starts with a full-width space, and empty strings separate the sections; the
    // missing-folder list instead gives the server path without indent.
    EXPECT_EQ(lists[0].lines, (std::vector<std::string>{"【データフォルダ】", "　" + server_, "", "【オペレータ】", "　7", "",
                                                         "【オペレータ名】", "　他の担当"}));
    EXPECT_EQ(lists[1].mainMessage,
              "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
              "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
    EXPECT_EQ(lists[2].mainMessage,
              "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。");
    EXPECT_EQ(lists[2].lines, (std::vector<std::string>{"【共有データパス】", server_}));
    // None of the three failed fetches took the data set, so KYOYULOCK stays 0.
    EXPECT_EQ(inst_.Value("SELECT KYOYULOCK FROM DATALIST WHERE REC=12"), "0");
}
