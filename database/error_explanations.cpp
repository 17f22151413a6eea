/*
 * Turns an engine error code into the Japanese explanation that the error reporter adds to its log
 * line and message box. For two of the codes, the SQL code also has to match. An unknown code, or
 * one of those two with a different SQL code, gives a single space.
 */
#include "database/error_reporter.h"

#include <unordered_map>

namespace korvel {
namespace {

// Engine code → explanation. Codes absent here explain as " ".
const std::unordered_map<long, const char*>& Table() {
    // Built once on the first call and shared by every later lookup.
    static const std::unordered_map<long, const char*> table = {
        {335544321, "（算術式の例外，数値のオーバーフロー，文字列の切り捨てのいずれかが発生しました）"},
        {335544333, "（isc 内部のソフトウェア一貫性チェック）"},
        {335544336, "（デッドロック：変更できません。）"},
        {335544344, "（ファイルの入出力エラーが発生しました）"},
        {335544345, "（NO WAIT トランザクションのロックが衝突しています）"},
        {335544347, "（他のテーブルが参照しています。『列の値で検査エラーが発生しました』）"},
        {335544349, "（指定のコード（索引）は既に登録されています。『索引は重複値を格納できません』）"},
        {335544352, "（アクセスは許可されていません）"},
        {335544375, "（データベースが使用できません）"},
        {335544436, "（SQL エラーコード= <long>）"},
        {335544466, "（他のテーブルが参照しているか？ 又は、マスターが登録されていません。,『キーの追加・削除・変更はできません』）"},
        {335544472, "（ユーザー名とパスワードが定義されていません。）"},
        {335544569, "（動的SQL エラー）"},
        {335544665, "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）"},
    };
    return table;
}

}  // namespace

std::string ExplainEngineCode(long code, int sqlCode) {
    // These two codes explain only with their matching SQL code; with any other SQL code they give
    // " " like an unknown code.
    if (code == 335544788) return sqlCode == -901 ? "（操作を実行することができません。データベースのSYSDBAか所有者のどちらかでなければなりません。）" : " ";
    if (code == 336330817) return sqlCode == -902 ? "（ディレクトリ名・データーベスに全角文字は使用できません。）" : " ";
    if (code == 336330766) return "（データベースの上書きはできません。）";
    auto it = Table().find(code);
    return it == Table().end() ? " " : it->second;
}

}  // namespace korvel
