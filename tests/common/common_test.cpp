// Common routines: field split, eras and date texts, money and its formats,
// byte-counted texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/app_info.h"
#include "common/configuration.h"
#include "common/date.h"
#include "common/environment.h"
#include "common/field_split.h"
#include "common/gengo.h"
#include "common/japanese_calendar.h"
#include "common/message_records.h"
#include "common/messages.h"
#include "common/money.h"
#include "common/printable_text.h"
#include "common/sjis_text.h"
#include "platform/cp932.h"
#include "tests/support/test_env.h"

using namespace korvel;

// Fields are counted from 1, and asking past the last field gives an empty text. A line break also
// separates fields, so field 3 of "a,b\r\nc,d" is "c", and two commas in a row give an empty
// field.
TEST(FieldSplit, TakesTheNthFieldAndSplitsAtLineBreaks) {
    const std::string arg = "12345,32769,3,C:\\a.xml";
    EXPECT_EQ(FieldSplit(arg, ',', 1), "12345");
    EXPECT_EQ(FieldSplit(arg, ',', 4), "C:\\a.xml");
    EXPECT_EQ(FieldSplit(arg, ',', 5), "");
    EXPECT_EQ(FieldSplit("a,b\r\nc,d", ',', 3), "c");
    EXPECT_EQ(FieldSplit("a,,b", ',', 2), "");
}

// The cases sit on each side of the era boundaries: 2019-04-30 is still Heisei 31 and 2019-05-01
// is Reiwa 1, while 1989-01-07 is Showa 64 and 1989-01-08 is Heisei 1.
TEST(Era, OfADateFromTheTable) {
    struct Case {
        int y, m, d;
        const char* name;
        int year;
    } cases[] = {
        {2019, 5, 1, "令和", 1},   {2020, 1, 1, "令和", 2},  {2019, 4, 30, "平成", 31},
        {1989, 1, 8, "平成", 1},   {1989, 1, 7, "昭和", 64}, {1926, 12, 25, "昭和", 1},
    };
    for (const auto& c : cases) {
        TWarekiRec w = EraOfDate(EncodeDate(c.y, c.m, c.d), BuiltInGengoTable());
        EXPECT_EQ(w.name, c.name) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(w.year, c.year) << c.y << "-" << c.m << "-" << c.d;
    }
    // No era: the Western year. Dates before day 0 are not looked up at all.
    TWarekiRec western = EraOfDate(EncodeDate(2009, 4, 1), TGengoArray{});
    EXPECT_EQ(western.name, "");
    EXPECT_EQ(western.year, 2009);
    TWarekiRec early = EraOfDate(EncodeDate(1800, 1, 1), BuiltInGengoTable());
    EXPECT_EQ(early.name, "");
    EXPECT_EQ(early.year, 1800);
    // Before the oldest era but after day 0: the oldest era, counted back.
    TWarekiRec beforeMeiji = EraOfDate(EncodeDate(1900, 1, 1), TGengoArray{BuiltInGengoTable()[0]});
    EXPECT_EQ(beforeMeiji.name, "令和");
    EXPECT_EQ(beforeMeiji.year, 1900 - 2019 + 1);
}

TEST(Era, KanjiDateAndPeriodTextInBothDisplays) {
    // The era display is a shared setting, and the test ends by switching it back on so that later
    // tests see it as it started.
    SetGengoTable({});
    SetEraDisplay(true);
    // The second argument picks the era form. 1 writes the full era name, 2 writes the era's
    // letter with the year, month and day zero-padded to two digits, and 0 writes the era year
    // with no name.
    EXPECT_EQ(KanjiDate("yyyy年m月d日", 1, EncodeDate(2009, 4, 1)), "平成 21年 4月 1日");
    EXPECT_EQ(KanjiDate("yyyy年mm月dd日", 2, EncodeDate(2019, 5, 1)), "R 01年05月01日");
    EXPECT_EQ(KanjiDate("yyyy年m月d日", 0, EncodeDate(2009, 4, 1)), "21年 4月 1日");
    EXPECT_EQ(PeriodText(EncodeDate(2009, 4, 1), EncodeDate(2010, 3, 31)), "平成 21/04/01 ～ 平成 22/03/31");
    // With the era display off, both functions write the Western year, whatever form is asked for.
    SetEraDisplay(false);
    EXPECT_EQ(KanjiDate("yyyy年m月d日", 1, EncodeDate(2009, 4, 1)), "2009年 4月 1日");
    EXPECT_EQ(PeriodText(EncodeDate(2009, 4, 1), EncodeDate(2010, 3, 31)), "2009/04/01 ～ 2010/03/31");
    SetEraDisplay(true);
}

TEST(Era, PlatformCalendarKnowsEveryEraAndNeverWritesGannen) {
    struct Case {
        int y, m, d;
        const char* era;
        const char* year;
    } cases[] = {
        {2019, 4, 30, "平成", "31"}, {2019, 5, 1, "令和", "01"}, {2026, 3, 31, "令和", "08"},
        {1989, 1, 7, "昭和", "64"},  {1989, 1, 8, "平成", "01"}, {1912, 7, 30, "大正", "01"},
    };
    for (const auto& c : cases) {
        JapaneseDateParts p = JapaneseParts(EncodeDate(c.y, c.m, c.d));
        EXPECT_EQ(p.era, c.era) << c.y;
        EXPECT_EQ(p.year, c.year) << c.y;
    }
    // 0.75 of a day is 18:00, and the date parts stay those of 2007-04-01.
    JapaneseDateParts p = JapaneseParts(EncodeDate(2007, 4, 1) + 0.75);  // the time of day does not move the date
    EXPECT_EQ(p.month, "04");
    EXPECT_EQ(p.day, "01");
}

// One yen is 10000 units here: 999 yen times 0.1 is 999000 units, which is 99.9 yen. Exact halves
// go to the even neighbour, so 2.5 units become 2 and 3.5 become 4. 100000 yen divided by 3 is
// 333333333.33 units, kept as 333333333.
TEST(Money, ProductsRoundToTheTenThousandthTiesToEven) {
    EXPECT_EQ(MulRound(Yen(999), 0.1L), 999000);           // 99.9 yen
    EXPECT_EQ(MulRound(Yen(999), 0.05L), 499500);          // 49.95 yen
    EXPECT_EQ(MulRound(5, 0.5L), 2);                        // 2.5 units → 2
    EXPECT_EQ(MulRound(7, 0.5L), 4);                        // 3.5 units → 4
    EXPECT_EQ(MulRound(Yen(100000), 1.0L / 3.0L), 333333333);
}

// From the cases, RoundYen mode 0 drops the fraction toward zero (10.4999 gives 10, -3.5 gives
// -3), and mode 1 rounds any fraction away from zero (10.4999 gives 11, -1.2345 gives -2). Mode 2
// rounds halves away from zero (10.5 gives 11, 10.4999 gives 10, -3.5 gives -4).
TEST(Money, RoundingModes) {
    struct Case {
        Money in;
        Money mode0, mode1, modeOther, amount2;
    } cases[] = {
        {Yen(10) + 5000, Yen(10), Yen(11), Yen(11), Yen(11)},
        {Yen(10) + 4999, Yen(10), Yen(11), Yen(10), Yen(11)},
        {Yen(10), Yen(10), Yen(10), Yen(10), Yen(10)},
        {-12345, -Yen(1), -Yen(2), -Yen(1), -Yen(2)},
        {-Yen(3) - 5000, -Yen(3), -Yen(4), -Yen(4), -Yen(4)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundYen(0, c.in), c.mode0) << c.in;
        EXPECT_EQ(RoundYen(1, c.in), c.mode1) << c.in;
        EXPECT_EQ(RoundYen(2, c.in), c.modeOther) << c.in;
        // RoundAmount numbers its modes differently: its 2 matches RoundYen 1, its 0 matches
        // RoundYen 0, and its 1 matches RoundYen 2.
        EXPECT_EQ(RoundAmount(2, c.in), c.amount2) << c.in;
        EXPECT_EQ(RoundAmount(0, c.in), c.mode0) << c.in;
        EXPECT_EQ(RoundAmount(1, c.in), c.modeOther) << c.in;
    }
}

// Both formats round to whole yen with halves going to even: 0.5 yen gives 0, 1.5 and 2.5 yen give
// 2, and -2.5 gives -2. FormatHash writes nothing for a zero result, while FormatZero writes "0".
TEST(Money, NumberFormats) {
    struct Case {
        Money in;
        const char* hash;
        const char* zero;
    } cases[] = {
        {0, "", "0"},        {Yen(1234567), "1234567", "1234567"}, {5000, "", "0"}, {15000, "2", "2"},
        {25000, "2", "2"},   {-25000, "-2", "-2"},                  {4999, "", "0"}, {-Yen(10), "-10", "-10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatHash(c.in), c.hash) << c.in;
        EXPECT_EQ(FormatZero(c.in), c.zero) << c.in;
    }
    struct Fixed {
        double v;
        int decimals;
        const char* text;
    } fixed[] = {
        {0.0625, 3, "0.063"}, {0.1235, 3, "0.124"}, {0.3334999, 3, "0.333"}, {1, 3, "1.000"},
        {0.04448, 5, "0.04448"}, {0.9995, 3, "1.000"}, {-0.0625, 3, "-0.063"}, {0, 5, "0.00000"},
    };
    // FormatFixed rounds halves away from zero, unlike the yen formats. 0.0625 and -0.0625 give
    // 0.063 and -0.063, 0.9995 carries into 1.000, and the asked number of decimals is always
    // written.
    for (const auto& f : fixed) EXPECT_EQ(FormatFixed(f.v, f.decimals), f.text) << f.v;
}

TEST(SjisText, CutsCountCp932BytesAndNeverSplitACharacter) {
    // CutName16 pads with spaces to 16 CP932 bytes: "建物" is 4 bytes, so 12 spaces follow.
    EXPECT_EQ(CutName16("建物"), "建物            ");
    EXPECT_EQ(ToCp932(CutName16("建物")).size(), 16u);
    // 15 single bytes then a double-byte character: its lead byte is the 16th
    EXPECT_EQ(CutName16("ABCDEFGHIJKLMNO機械"), "ABCDEFGHIJKLMNO ");
    // Each circled digit is two CP932 bytes, so nine of them make 18 bytes and only eight fit in
    // 16.
    EXPECT_EQ(CutName16("①②③④⑤⑥⑦⑧⑨"), "①②③④⑤⑥⑦⑧");
    // Twenty two-byte characters make 40 bytes, split as 16, 16 and 8, so the last piece holds
    // four characters.
    auto forty = SplitByWidth("一二三四五六七八九十一二三四五六七八九十", 16);
    ASSERT_EQ(forty.size(), 3u);
    EXPECT_EQ(forty[0], "一二三四五六七八");
    EXPECT_EQ(forty[2], "七八九十");
    auto seventeen = SplitByWidth("ABCDEFGHIJKLMNO機", 16);
    ASSERT_EQ(seventeen.size(), 2u);
    EXPECT_EQ(seventeen[0], "ABCDEFGHIJKLMNO");
    EXPECT_EQ(seventeen[1], "機");
    // Even an empty text gives one piece, the empty one.
    EXPECT_EQ(SplitByWidth("", 16), std::vector<std::string>{""});
    // Each character here takes two bytes: 株式会社 fills 8 of the 9 bytes, and Ａ would need a 10th,
    // so it is dropped.
    EXPECT_EQ(CutBytes("株式会社ＡＢＣ", 9), "株式会社");
    // NormalizeText trims half-width and full-width spaces at the ends; RemoveBlanks removes both
    // kinds everywhere.
    EXPECT_EQ(NormalizeText("　 名前　 "), "名前");
    EXPECT_EQ(RemoveBlanks("株式 会社　ＡＢ"), "株式会社ＡＢ");
}

TEST(MessageRecords, PreparationByKindAndTheButtonsShown) {
    TMessage2InfoRec rec;
    rec.lines[4].text = "left over";
    rec.agreementCaption = "同意する";
    // Preparing for a kind sets the caption and buttons and clears the lines and agreement caption
    // left over from earlier use of the record.
    PrepareMessage2(msgkind::kConfirmation, rec);
    EXPECT_EQ(rec.caption, "確認");
    EXPECT_EQ(rec.buttons, msgbtn::kOk | msgbtn::kCancel);
    EXPECT_EQ(rec.lines[4].text, "");
    EXPECT_EQ(rec.agreementCaption, "");
    PrepareMessage2(msgkind::kWarning, rec);
    EXPECT_EQ(rec.caption, "警告");
    EXPECT_EQ(rec.buttons, msgbtn::kOk);

    // At most the first three set bits, in bit order.
    std::vector<int> bits = Message2ButtonBits(msgbtn::kYes | msgbtn::kNo | msgbtn::kOk | msgbtn::kCancel);
    ASSERT_EQ(bits.size(), 3u);
    EXPECT_STREQ(Message2Button(bits[0]).caption, "はい(&Y)");
    EXPECT_STREQ(Message2Button(bits[1]).caption, "いいえ(&N)");
    EXPECT_STREQ(Message2Button(bits[2]).caption, "OK(&O)");
    // The button is looked up by its bit index, and an index with no button has result 0.
    EXPECT_EQ(Message2Button(3).result, msgres::kCancel);
    EXPECT_EQ(Message2Button(10).result, 0);
    EXPECT_TRUE(Message2ButtonBits(0).empty());
}

TEST(MessageRecords, PredefinedMessageAndClipboardText) {
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kConfirmation, rec);
    rec.number = 4113;
    rec.lines[7].text = "replaced";
    // A known number replaces the kind, buttons, caption and lines, clearing the lines it does not
    // fill, whatever the record held before.
    ASSERT_TRUE(ApplyPredefinedMessage(rec));
    EXPECT_EQ(rec.kind, msgkind::kInformation);
    EXPECT_EQ(rec.buttons, msgbtn::kOk);
    EXPECT_EQ(rec.caption, "情報");
    EXPECT_EQ(rec.lines[0].text, "このデータは、「データの更新」処理を行うことが禁止されています。");
    EXPECT_EQ(rec.lines[7].text, "");
    TMessage2InfoRec unknown;
    unknown.number = 1;
    unknown.caption = "x";
    // An unknown number returns false and leaves the record as it was, caption included.
    EXPECT_FALSE(ApplyPredefinedMessage(unknown));
    EXPECT_EQ(unknown.caption, "x");

    TMessage2InfoRec two;
    PrepareMessage2(msgkind::kInformation, two);
    two.lines[0].text = "一行目";
    two.lines[1].text = "二行目";
    const std::string rule = "---------------------------\r\n";
    // The caption sits between two rules, and each line, empty or not, ends with CRLF, so the
    // empty lines after the two filled ones still add one CRLF each.
    std::string expected = rule + "情報\r\n" + rule + "一行目\r\n二行目\r\n";
    for (int i = 0; i < 8; ++i) expected += "\r\n";
    EXPECT_EQ(Message2ClipboardText(two), expected);
}

TEST(MessageRecords, PlainMessengersShowTheBoxesAsTheirLines) {
    RecordingMessenger m;
    TMessage2InfoRec rec;
    PrepareMessage2(msgkind::kConfirmation, rec);
    rec.lines[0].text = "共有データパスの変換に失敗しました。";
    rec.lines[2].text = "三行目";
    // The recording messenger answers from its queue, and the queued Cancel comes back as
    // msgres::kCancel.
    m.answers.push_back(MsgResult::Cancel);
    EXPECT_EQ(m.ShowMessage2(rec), msgres::kCancel);
    ASSERT_EQ(m.shown.size(), 1u);
    EXPECT_EQ(m.shown[0].type, MsgType::Confirmation);
    EXPECT_EQ(m.shown[0].text, "共有データパスの変換に失敗しました。\r三行目");
    EXPECT_EQ(m.shown[0].buttons, MsgButtons::OkCancel);
    ASSERT_EQ(m.shownMessage2.size(), 1u);

    TMessageInfoRec list;
    PrepareMessageInfo(list);
    list.mainMessage = "共有データは現在使用されています。";
    list.lines = {"【データフォルダ】", "　/srv/a"};
    // No answer is queued here and the list box still returns kOk, with the main message and the
    // lines joined by \r.
    EXPECT_EQ(m.ShowMessageList(list), msgres::kOk);
    EXPECT_EQ(m.shown.back().text, "共有データは現在使用されています。\r【データフォルダ】\r　/srv/a");
    EXPECT_EQ(m.shownLists.size(), 1u);
}

TEST(PrintableText, NothingFromOutsideSteersTheTerminal) {
    struct Case {
        std::string in, table, message;  // PrintableText(in), and with the layout kept
    } cases[] = {
        {"みなと精機①", "みなと精機①", "みなと精機①"},
        {"\x1b]0;owned\x07名前\x1b[2J", "?]0;owned?名前?[2J", "?]0;owned?名前?[2J"},
        {"一行\n二行\t三\r", "一行?二行?三?", "一行\n二行\t三?"},
        {"del\x7f c1\xc2\x9b[31m nbsp\xc2\xa0", "del? c1?[31m nbsp\xc2\xa0", "del? c1?[31m nbsp\xc2\xa0"},
        {"bad\x9b\xff\xe3\x81", "bad????", "bad????"},  // stray, impossible and cut-short bytes
    };
    // Every control character becomes '?', ESC and BEL included. The table form also replaces \n,
    // \t and \r, while the message form keeps \n and \t but replaces \r. DEL and the C1 character
    // are replaced, a no-break space is kept, and each byte that is not valid UTF-8 becomes one
    // '?', which gives four in the last case.
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableText(c.in), c.table) << c.in;
        EXPECT_EQ(PrintableText(c.in, true), c.message) << c.in;
    }
}

TEST(Date, DateTextOfEachKind) {
    // 13 * 60 + 5 = 785 minutes, which as a fraction of the 1440 minutes in a day is 13:05.
    const TDateTime d = EncodeDate(2024, 3, 9) + (13 * 60 + 5) / 1440.0;
    // Kind 2 writes a two-digit year, kind 4 a four-digit year, and kind 0 adds hours and minutes.
    EXPECT_EQ(DateText(2, d), "24/03/09");
    EXPECT_EQ(DateText(4, d), "2024/03/09");
    EXPECT_EQ(DateText(0, d), "2024/03/09 13:05");
    // One minute before midnight is written as 23:59 of the same day, not rounded into the next.
    EXPECT_EQ(DateText(0, EncodeDate(2024, 3, 9) + 1439.0 / 1440.0), "2024/03/09 23:59");
    // A zero date gives an empty text for every kind.
    for (int kind : {2, 4, 0}) EXPECT_EQ(DateText(kind, 0), "") << kind;
}

// The product settings file holds the database password: made for its owner
// and group only; a mode the user set on it survives a rewrite.
TEST(Configuration, ProductSettingsFileIsPrivate) {
    test::TempDir dir;
    // The expected 0640 is narrower than the 0644 that umask 022 leaves on a 0666 file. The old
    // umask is put back at the end.
    const mode_t old = ::umask(022);
    const std::string file = dir.File("ini/lmzaimu.ini");
    // Env() is shared by all tests, so it is copied here and put back afterwards; the settings
    // write then leaves it as it was.
    TEnvironment saved = Env();
    WriteInitialProductSettings(file);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ::chmod(file.c_str(), 0600);
    WriteInitialProductSettings(file);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Env() = saved;
    ::umask(old);
}

TEST(Configuration, TheServerTemporaryFolderSitsBesideTheDataFolder) {
    // Product information is applied first, so the lookups below run on those settings.
    ApplyProductInfo(TAppInfoRec{}, 0, ProductSettings());
    // A path ending in the lowercase folders lumorazaimu/data, with or without a trailing slash,
    // has its last folder swapped for temp. Any other path, including the same names in capitals,
    // gives /lumorazaimu/temp.
    EXPECT_EQ(ServerTempFolderOf("/srv/lumorazaimu/data"), "/srv/lumorazaimu/temp");
    EXPECT_EQ(ServerTempFolderOf("/srv/lumorazaimu/data/"), "/srv/lumorazaimu/temp");
    EXPECT_EQ(ServerTempFolderOf("/lumorazaimu/data"), "/lumorazaimu/temp");
    EXPECT_EQ(ServerTempFolderOf("/srv/Korvel"), "/lumorazaimu/temp") << "no drive part: the root";
    EXPECT_EQ(ServerTempFolderOf("/srv/LUMORAZAIMU/DATA"), "/lumorazaimu/temp") << "case matters here";
}
