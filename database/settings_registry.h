#pragma once
// The typed settings kept in ACCREG (company database): values stored as
// text with a type name; a missing setting is created with its default on
// the first read.
#include <string>
#include <variant>

#include "common/date.h"
#include "common/money.h"

namespace korvel {

class TDM;

// "文字" text, "論理" boolean, "日付" date, "整数" integer, "金額" money.
using RegValue = std::variant<std::string, bool, TDateTime, long long, Money>;

namespace regtype {
inline const char* const kText = "文字";
inline const char* const kBool = "論理";
inline const char* const kDate = "日付";
inline const char* const kInteger = "整数";
inline const char* const kMoney = "金額";
}  // namespace regtype

// Stored text → value by the type table. `exactBool` is SYSREG's rule
// (only "TRUE"); ACCREG compares upper-cased. Unknown types give the text
// "Data Type Error".
RegValue DecodeRegValue(const std::string& type, const std::string& storedText, bool exactBool);
// Value → stored text; false when the type is unknown (the column is then NULL).
bool EncodeRegValue(const std::string& type, const RegValue& value, std::string& text);

// ACCREG. Failures (engine or otherwise) pass to the caller.
RegValue ReadAccReg(TDM& dm, const std::string& group, const std::string& code, const std::string& type,
                    const std::string& def);
void WriteAccReg(TDM& dm, const std::string& group, const std::string& code, const std::string& type,
                 const RegValue& value);
void DeleteAccReg(TDM& dm, const std::string& group, const std::string& code);

// Convenience readers for the value kinds.
long long RegInt(const RegValue& v);
std::string RegText(const RegValue& v);
TDateTime RegDate(const RegValue& v);

}  // namespace korvel
