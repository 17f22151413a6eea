/*
 * Checks that DataStatusText gives each code from 0 to 10 its own label, and that codes on either
 * side of that range give the unknown-state text.
 */
#include <gtest/gtest.h>

#include "dataselect/data_status_text.h"

using namespace korvel;

TEST(DataStatusText, EveryCodeAndTheUnknownOnes) {
    const char* expected[] = {"－",     "－",     "使用中",     "データロック中", "保存中",  "復元中",
                              "コピー中", "貼り付け中", "削除中", "新規作成中",     "破損"};
    for (int code = 0; code <= 10; ++code) EXPECT_EQ(DataStatusText(code), expected[code]) << code;
    EXPECT_EQ(DataStatusText(11), "状態不明");
    EXPECT_EQ(DataStatusText(-1), "状態不明");
}
