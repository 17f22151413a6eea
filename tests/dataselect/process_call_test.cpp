// The process-call interface: starting processes by name with their
// parameter text, the refusals, and the data verification entry on real
// damaged databases.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "common/environment.h"
#include "dataselect/process_call.h"
#include "platform/ini_file.h"
#include "tests/dataselect/dataselect_fixture.h"

using namespace korvel;
using test::DataListInstallation;

namespace {

// The text every refused named start must show; the check further down expects both messages shown
// to carry it, with \r between its two sentences.
const char* const kInterfaceError =
    "処理を起動するためのインターフェースが実装されていません。\rライブラリのロードに失敗した可能性があります。";

// A process that remembers its parameters and answers with a fixed outcome.
class EchoProcess : public QObject, public IKvProcess {
public:
    // Each parameter set replaces the last, so after a start Received holds only the lines of the
    // most recent call.
    void SetParams(const std::vector<std::string>& lines) override { Received() = lines; }
    int Run(int mode) override {
        Modes().push_back(mode);
        // Run answers 7, a value apart from the -1 refusal, so a returned 7 proves the call
        // reached the process.
        return 7;
    }
    // Received and Modes are function-local statics, so they outlive each EchoProcess the factory
    // makes with new and stay readable after StartProcess returns.
    static std::vector<std::string>& Received() {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::vector<int>& Modes() {
        static std::vector<int> modes;
        return modes;
    }
};

}  // namespace

TEST(ProcessCall, ParameterTextsAndTheWindowStyleLine) {
    // With first argument 1 DataType is -13 and with 2 it is 2; with 0 the DataType and CodeType
    // lines are left out, while the third argument always lands in DataVerMajor.
    EXPECT_EQ(DataSelectionParams(1, 3, "8"), "SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=8");
    EXPECT_EQ(DataSelectionParams(2, 3, "8"), "SyoriType=3\rJyokenSet=1\rDataType=2\rCodeType=0\rDataVerMajor=8");
    EXPECT_EQ(DataSelectionParams(0, 1, "7"), "SyoriType=1\rJyokenSet=1\rDataVerMajor=7");
    // The text is split at \r and a window-style line is appended: mode 1 gives FormStyle=2 and
    // mode 0 gives FormStyle=0, but a text ending in \r with mode 5 gets no FormStyle line.
    EXPECT_EQ(ProcessParamLines("A=1\rB=2", 1), (std::vector<std::string>{"A=1", "B=2", "FormStyle=2"}));
    EXPECT_EQ(ProcessParamLines("A=1", 0), (std::vector<std::string>{"A=1", "FormStyle=0"}));
    EXPECT_EQ(ProcessParamLines("A=1\r", 5), (std::vector<std::string>{"A=1"}));
}

TEST(ProcessCall, NamedProcessesStartOrFailWithTheInterfaceError) {
    DataListInstallation inst;
    TProcessHost host(*inst.dm);
    EXPECT_TRUE(IsProcessRegistered("KvDataSenkaku"));
    // Registering a name already taken returns false, so the stock KvDataSenkaku factory stays in
    // place.
    EXPECT_FALSE(RegisterProcess("KvDataSenkaku", [](TDM&, QWidget*) -> QObject* { return nullptr; }));
    RegisterProcess("TestEcho", [](TDM&, QWidget*) -> QObject* { return new EchoProcess; });
    // TestPlain makes an object that is not an IKvProcess, so its start further down fails with
    // the interface error.
    RegisterProcess("TestPlain", [](TDM&, QWidget*) -> QObject* { return new QObject; });

    EXPECT_EQ(StartProcess("TestEcho", 1, "X=1\rY=2"), 7);
    EXPECT_EQ(EchoProcess::Received(), (std::vector<std::string>{"X=1", "Y=2", "FormStyle=2"}));
    EXPECT_EQ(EchoProcess::Modes().back(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the hourglass is gone again

    // Three unstartable names and the busy start below each return -1, yet only two messages
    // appear in all.
    EXPECT_EQ(StartProcess("KvKihonWiz", 1, "DataPath=/x"), -1);
    EXPECT_EQ(StartProcess("TestPlain", 1, ""), -1);
    EXPECT_EQ(StartProcess("", 1, ""), -1);
    // A start while another is under way is refused without a word.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EXPECT_EQ(StartProcess("TestEcho", 1, ""), -1);
    QApplication::restoreOverrideCursor();
    ASSERT_EQ(inst.messenger.shown.size(), 2u);
    for (const auto& m : inst.messenger.shown) {
        EXPECT_EQ(m.type, MsgType::Error);
        EXPECT_EQ(m.text, kInterfaceError);
    }
    // A processing type out of range says so; the dialog never shows.
    EXPECT_EQ(StartProcess("KvDataSenkaku", 1, "SyoriType=6"), -1);
    EXPECT_EQ(inst.messenger.shown.back().text, "処理タイプに範囲外の値が設定されました。");
    EXPECT_EQ(AskMenu(10, ""), 0);
}

TEST(ProcessCall, TheSlotsAreEmptiedWithTheHost) {
    DataListInstallation inst;
    {
        TProcessHost host(*inst.dm);
        // The host fills the ProcessEntries slots while it lives; once it is destroyed both slots
        // are empty and a start returns -1.
        EXPECT_TRUE(static_cast<bool>(ProcessEntries().StartProcess));
    }
    EXPECT_FALSE(static_cast<bool>(ProcessEntries().StartProcess));
    EXPECT_FALSE(static_cast<bool>(ProcessEntries().VerifyData));
    EXPECT_EQ(StartProcess("KvDataSenkaku", 1, ""), -1);
}

TEST(ProcessCall, VerificationMarksDamageAndSetsTheCorruptFlag) {
    DataListInstallation inst;
    TProcessHost host(*inst.dm);
    host.InstallVerification();
    const std::string sound = inst.MakeRegisteredCompany(3, "健全");
    const std::string parent = inst.MakeRegisteredCompany(5, "親");
    // GASSAN=1 makes REC 5 a consolidation parent, whose child row is inserted next.
    inst.Exec("UPDATE DATALIST SET GASSAN=1 WHERE REC=5");
    const std::string child = parent + "/0001";
    std::filesystem::create_directories(child);
    std::filesystem::copy_file(parent + "/lmacc.fdb", child + "/lmacc.fdb");
    inst.Exec("INSERT INTO CHILD_DATALIST (REC, ROWNO, ENTTEXT, PASNAME) VALUES (5, 1, '子', :P)",
              [&](fb::Query& q) { q.ParamByName("P").AsString(child); });
    // The damage helper must report a positive count, or verification would find nothing to mark.
    ASSERT_GT(test::DamageCompanyDatabase(child + "/lmacc.fdb"), 0);

    Env().dataCorrupt = true;
    // Verifying the sound company returns 1 and clears the preset corrupt flag.
    EXPECT_EQ(ProcessEntries().VerifyData("127.0.0.1", sound, 0), 1);
    EXPECT_FALSE(Env().dataCorrupt);
    // The damaged child returns 0, sets the flag, and is marked 1 in CHILD_DATALIST and STATUS=10
    // in its lmacc.ini, with no message and both DATALIST rows left at 0.
    EXPECT_EQ(inst.dm->CheckDataHook("127.0.0.1", child, true, true), 0);  // through the data module
    EXPECT_TRUE(Env().dataCorrupt);
    EXPECT_TRUE(inst.messenger.shown.empty());  // silent
    EXPECT_EQ(inst.Value("SELECT DATA_STATUS FROM CHILD_DATALIST WHERE REC=5 AND ROWNO=1"), "1");
    EXPECT_EQ(inst.Value("SELECT LIST(DATA_STATUS) FROM DATALIST WHERE REC IN (3, 5)"), "0,0");
    EXPECT_EQ(IniFile(child + "/lmacc.ini").Find("DATASTS", "STATUS").value_or(""), "10");

    ASSERT_GT(test::DamageCompanyDatabase(parent + "/lmacc.fdb"), 0);
    // Checked directly with an empty host, the damaged parent shows the damage message once and
    // its DATALIST row becomes 1.
    EXPECT_EQ(host.VerifyCompanyData("", parent, 0), 0);
    ASSERT_EQ(inst.messenger.shown.size(), 1u);
    EXPECT_EQ(inst.messenger.shown[0].text,
              "データ検証の結果、このデータは破損している恐れがあります。\r"
              "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
              "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");
    EXPECT_EQ(inst.Value("SELECT DATA_STATUS FROM DATALIST WHERE REC=5"), "1");
}
