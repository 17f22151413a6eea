// The explanation table: its size, its gaps and its conditional rows.
#include <gtest/gtest.h>

#include <string>

#include "database/error_reporter.h"

using namespace korvel;

namespace {

// Ends of the contiguous code range that the counting test scans. The scan also covers ten codes
// past each end, so any readable text just outside the range would push the count above 367.
constexpr long kFirst = 335544321;
constexpr long kLast = 335544701;
const char* const kOpen = "（";
const char* const kClose = "）";

// A code without a usable explanation yields exactly one space, not an empty string.
bool Blank(const std::string& s) { return s == " "; }

bool Enclosed(const std::string& s) {
    const std::string open = kOpen, close = kClose;
    // The size check runs first so that a string shorter than both brackets never reaches compare
    // with a start past its end. Both brackets are multi-byte UTF-8, so all sizes are in bytes.
    return s.size() >= open.size() + close.size() && s.compare(0, open.size(), open) == 0 &&
           s.compare(s.size() - close.size(), close.size(), close) == 0;
}

}  // namespace

// 368 rows, of which 335544450 explains as a blank: 367 readable texts.
TEST(ErrorExplanation, CountsEveryReadableRowAndEnclosesIt) {
    int readable = 0;
    auto check = [&](long code, int sqlCode) {
        std::string text = ExplainEngineCode(code, sqlCode);
        if (Blank(text)) return;
        ++readable;
        EXPECT_TRUE(Enclosed(text)) << code;
    };
    // The range holds 381 codes. Removing the 17 in-range codes that the next test expects blank
    // leaves 364, and the three conditional rows checked below with their own SQL codes bring the
    // total to 367.
    for (long code = kFirst - 10; code <= kLast + 10; ++code) check(code, -901);
    check(335544788, -901);
    check(336330766, 0);
    check(336330817, -902);
    EXPECT_EQ(readable, 367);
}

TEST(ErrorExplanation, ExcludedAndUnknownCodesAreBlank) {
    for (long code : {335544379L, 335544385L, 335544387L, 335544398L, 335544399L, 335544400L, 335544401L,
                      335544402L, 335544417L, 335544422L, 335544423L, 335544440L, 335544448L, 335544449L,
                      335544468L, 335544505L, 335544450L, 335544320L, 335544702L, 335544721L, 0L})
        EXPECT_EQ(ExplainEngineCode(code, -901), " ") << code;
}

TEST(ErrorExplanation, ConditionalRowsNeedTheirSqlCode) {
    EXPECT_EQ(ExplainEngineCode(335544788, -901),
              "（操作を実行することができません。データベースのSYSDBAか所有者のどちらかでなければなりません。）");
    // The same engine code is blank with another SQL code, so these rows depend on the pair.
    // 336330766 below reads the same with both 0 and -901.
    EXPECT_EQ(ExplainEngineCode(335544788, -551), " ");
    EXPECT_EQ(ExplainEngineCode(336330817, -902), "（ディレクトリ名・データーベスに全角文字は使用できません。）");
    EXPECT_EQ(ExplainEngineCode(336330817, -901), " ");
    EXPECT_EQ(ExplainEngineCode(336330766, 0), "（データベースの上書きはできません。）");
    EXPECT_EQ(ExplainEngineCode(336330766, -901), "（データベースの上書きはできません。）");
}

TEST(ErrorExplanation, ReworkedRowsReadAsWritten) {
    EXPECT_EQ(ExplainEngineCode(335544321, 0), "（算術式の例外，数値のオーバーフロー，文字列の切り捨てのいずれかが発生しました）");
    EXPECT_EQ(ExplainEngineCode(335544345, 0), "（NO WAIT トランザクションのロックが衝突しています）");
    EXPECT_EQ(ExplainEngineCode(335544349, 0),
              "（指定のコード（索引）は既に登録されています。『索引は重複値を格納できません』）");
    // The placeholder <long> stays in the text as written; nothing is substituted for it.
    EXPECT_EQ(ExplainEngineCode(335544436, 0), "（SQL エラーコード= <long>）");
    EXPECT_EQ(ExplainEngineCode(335544466, 0),
              "（他のテーブルが参照しているか？ 又は、マスターが登録されていません。,『キーの追加・削除・変更はできません』）");
    EXPECT_EQ(ExplainEngineCode(335544665, 0), "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）");
    EXPECT_EQ(ExplainEngineCode(335544701, 0), "（符号なし短整数が必要です）");
}
