/*
 * Turns the intermediate XML, fed in as CP932 pieces, into an HTML preview while it streams. Write
 * holds back a double-byte character split across pieces, converts the rest to UTF-8 and pushes it
 * into a libxml2 SAX push parser. The parser's callbacks drive State: Start and End track the
 * element path, take the company and period from BASIC, open a heading per DATA form found in
 * Forms(), gather line elements into sheets of up to five columns and print other depth-4 elements
 * as summary tables. HTML builds up in State::html and is flushed to the OutputFile after each
 * sheet and each form. Commit ends the parse, closes the document and commits the file.
 */
#include "depreciation/schedule_preview.h"

#include <libxml/parser.h>

#include <array>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "common/date.h"
#include "common/japanese_calendar.h"
#include "depreciation/line_tables.h"
#include "platform/atomic_file.h"
#include "platform/cp932.h"

namespace korvel {
namespace {

// How a row of a form shows its items.
enum class Kind {
    Text,    // the items one after the other
    Amount,  // yen, with thousands separators
    Plain,   // as written (rates, counts)
    // Value reads Date rows by four code positions, Month rows by three and Months rows by two, so
    // a row of that kind must list at least that many codes.
    Date,    // era, era year, month, day
    Month,   // era, era year, month
    Months   // months used / months of the period
};

struct RowDef {
    std::string number;  // the row's number on the form
    std::string heading;
    Kind kind;
    // May be empty, as for a closing row whose number matches no code; its cells then stay blank.
    std::vector<std::string> codes;  // item codes, without the table name
};

struct FormDef {
    const char* id;
    const char* title;
    // Both the prefix of every item name and the element name of one line of the form.
    const char* table;
    std::vector<RowDef> rows;
};

using K = Kind;

// Rows a declining or straight-line form shares: the asset, its dates and
// the book values.
std::vector<RowDef> AssetRows(bool withRateFlag) {
    // Rows without a number are sub-rows shown under the numbered row before them. Only the
    // declining-balance form passes true, which adds the 0450 and 0910 rows.
    std::vector<RowDef> r = {
        {"1", "種類", K::Text, {"0100"}},
        {"2", "構造", K::Text, {"0200"}},
        {"3", "細目", K::Text, {"0300"}},
        {"4", "取得年月日", K::Date, {"0410", "0420", "0430", "0440"}},
    };
    if (withRateFlag) r.push_back({"", "250%定率法", K::Plain, {"0450"}});
    r.insert(r.end(), {
                          {"5", "事業の用に供した年月", K::Month, {"0510", "0520", "0530"}},
                          {"", "償却の月数（当期／期間）", K::Months, {"0540", "0550"}},
                          {"6", "耐用年数", K::Plain, {"0600"}},
                          {"7", "取得価額又は製作価額", K::Amount, {"0700"}},
                          {"8", "圧縮記帳による積立金計上額", K::Amount, {"0800"}},
                          {"9", "差引取得価額 (7)−(8)", K::Amount, {"0900"}},
                      });
    if (withRateFlag) r.push_back({"", "取得価額の調整額", K::Amount, {"0910"}});
    r.insert(r.end(), {
                          {"10", "償却額計算の対象となる期末現在の帳簿記載金額", K::Amount, {"1000"}},
                          {"11", "期末現在の積立金の額", K::Amount, {"1100"}},
                          {"12", "積立金の期中取崩額", K::Amount, {"1200"}},
                          {"13", "差引帳簿記載金額", K::Amount, {"1300"}},
                          {"14", "損金に計上した当期償却額", K::Amount, {"1400"}},
                          {"15", "前期から繰り越した償却超過額", K::Amount, {"1500"}},
                          {"16", "合計", K::Amount, {"1600"}},
                      });
    return r;
}

// The closing rows of both forms, from the ordinary limit on; `first` is
// the number of the first of them.
std::vector<RowDef> ClosingRows(int first, const std::vector<std::string>& codes) {
    // Eighteen headings, numbered `first` to `first`+17: 30..47 on the straight-line form and
    // 34..51 on the declining form.
    static const char* const kHeadings[] = {
        "当期分の普通償却限度額等",
        "特別償却（租税特別措置法適用条項）",
        "特別償却限度額",
        "前期から繰り越した特別償却不足額又は合併等特別償却不足額",
        "合計",
        "当期償却額",
        "償却不足額",
        "償却超過額",
        "前期からの繰越額",
        "当期損金認容額（償却不足によるもの）",
        "当期損金認容額（積立金取崩しによるもの）",
        "差引合計翌期への繰越額",
        "翌期に繰り越すべき特別償却不足額",
        "当期において切り捨てる特別償却不足額又は合併等特別償却不足額",
        "差引翌期への繰越額",
        "翌期への繰越額の内訳（前期分）",
        "翌期への繰越額の内訳（当期分）",
        "適格組織再編成により引き継ぐべき合併等特別償却不足額",
    };
    std::vector<RowDef> r;
    for (std::size_t i = 0; i < std::size(kHeadings); ++i) {
        const int number = first + static_cast<int>(i);
        // The second closing row names the applied article, so its value is text rather than an
        // amount.
        RowDef row{std::to_string(number), kHeadings[i], i == 1 ? K::Text : K::Amount, {}};
        // The row number picks its codes by their first two characters. Number 31 gives "31",
        // which takes 3110, 3120 and 3130 from the straight-line codes. Numbers below 10 get a
        // leading zero.
        const std::string prefix = (number < 10 ? "0" : "") + std::to_string(number);
        for (const auto& c : codes)
            if (c.compare(0, 2, prefix) == 0) row.codes.push_back(c);
        r.push_back(row);
    }
    return r;
}

// Splits at each blank and keeps every code as written, ZOKUSEI included; ClosingRows then keeps
// only the codes whose first two characters match a row number.
std::vector<std::string> Codes(std::string_view list) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(' ', at);
        if (end == std::string_view::npos) end = list.size();
        out.emplace_back(list.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

const std::vector<FormDef>& Forms() {
    // The lambda runs once, when Forms() is first called, and every later call returns the same
    // vector, so the pointers held in State::form stay valid.
    static const std::vector<FormDef> forms = [] {
        std::vector<FormDef> f;
        {
            FormDef d{"HJK160119", "別表十六（一） 旧定額法又は定額法による減価償却資産の償却額の計算に関する明細書",
                      "TEIGAKU_MEISAI_19", AssetRows(false)};
            d.rows.insert(d.rows.end(), {
                                            {"17", "残存価額", K::Amount, {"1700"}},
                                            {"18", "差引取得価額×5%", K::Amount, {"1800"}},
                                            {"19", "旧定額法の償却額計算の基礎となる金額 (9)−(17)", K::Amount, {"1900"}},
                                            {"20", "旧定額法の償却率", K::Plain, {"2000"}},
                                            {"21", "算出償却額", K::Amount, {"2100"}},
                                            {"22", "増加償却額", K::Amount, {"2210", "2220"}},
                                            {"23", "計", K::Amount, {"2310", "2320"}},
                                            {"24", "（(16)−1円）×月数／60", K::Amount, {"2400"}},
                                            {"25", "定額法の償却額計算の基礎となる金額", K::Amount, {"2500"}},
                                            {"26", "定額法の償却率", K::Plain, {"2600"}},
                                            {"27", "算出償却額", K::Amount, {"2700"}},
                                            {"28", "増加償却額", K::Amount, {"2810", "2820"}},
                                            {"29", "計", K::Amount, {"2900"}},
                                        });
            // The closing rows start at 30 here, right after row 29, and take their codes from the
            // straight-line list.
            auto closing = ClosingRows(30, Codes(kTeigakuCodes));
            d.rows.insert(d.rows.end(), closing.begin(), closing.end());
            f.push_back(std::move(d));
        }
        {
            FormDef d{"HJK160219", "別表十六（二） 旧定率法又は定率法による減価償却資産の償却額の計算に関する明細書",
                      "TEIRITU_MEISAI_19", AssetRows(true)};
            d.rows.insert(d.rows.end(), {
                                            {"17", "前期から繰り越した特別償却不足額又は合併等特別償却不足額", K::Amount, {"1700"}},
                                            {"18", "償却額計算の基礎となる金額", K::Amount, {"1800"}},
                                            {"19", "差引取得価額×5%", K::Amount, {"1900"}},
                                            {"20", "旧定率法の償却率", K::Plain, {"2000"}},
                                            {"21", "算出償却額", K::Amount, {"2100"}},
                                            {"22", "増加償却額", K::Amount, {"2210", "2220"}},
                                            {"23", "計", K::Amount, {"2310", "2320"}},
                                            {"24", "（(16)−1円）×月数／60", K::Amount, {"2400"}},
                                            {"25", "定率法の償却率", K::Plain, {"2510", "2500"}},
                                            {"26", "調整前償却額", K::Amount, {"2610", "2600"}},
                                            {"27", "保証率", K::Plain, {"2700"}},
                                            {"28", "償却保証額", K::Amount, {"2800"}},
                                            {"29", "改定取得価額", K::Amount, {"2900"}},
                                            {"30", "改定償却率", K::Plain, {"3000"}},
                                            {"31", "改定償却額", K::Amount, {"3100"}},
                                            {"32", "増加償却額", K::Amount, {"3210", "3220"}},
                                            {"33", "計", K::Amount, {"3300"}},
                                        });
            auto closing = ClosingRows(34, Codes(kTeirituCodes));
            d.rows.insert(d.rows.end(), closing.begin(), closing.end());
            f.push_back(std::move(d));
        }
        // Only the rows listed here are shown for a lease line; its other items are read but left
        // out of the table.
        f.push_back({"HJK160419", "別表十六（四） リース期間定額法による償却額の計算に関する明細書", "LEASE_MEISAI",
                     {
                         {"1", "種類", K::Text, {"0100"}},
                         {"2", "構造", K::Text, {"0200"}},
                         {"3", "細目", K::Text, {"0300"}},
                         {"4", "取得年月日", K::Date, {"0410", "0420", "0430", "0440"}},
                         {"5", "事業の用に供した年月", K::Month, {"0510", "0520", "0530"}},
                         {"17", "取得価額", K::Amount, {"1700"}},
                         {"18", "残価保証額", K::Amount, {"1800"}},
                         {"19", "差引取得価額 (17)−(18)", K::Amount, {"1900"}},
                         {"24", "リース期間の月数", K::Plain, {"2410", "2420"}},
                         {"25", "当期におけるリース期間の月数", K::Plain, {"2500"}},
                         {"26", "当期分の普通償却限度額", K::Amount, {"2600"}},
                     }});
        f.push_back({"HJK160619", "別表十六（六） 繰延資産の償却額の計算に関する明細書", "KINTOUSHOUKYAKU_MEISAI",
                     {
                         {"1", "繰延資産の種類", K::Text, {"0110", "0120", "0130"}},
                         {"2", "支出した年月", K::Month, {"0210", "0220", "0230"}},
                         {"3", "支出した金額", K::Amount, {"0300"}},
                         {"4", "償却期間の月数", K::Plain, {"0400"}},
                         {"5", "当期の期間のうちに含まれる償却期間の月数", K::Plain, {"0500"}},
                         {"6", "当期分の普通償却限度額", K::Amount, {"0600"}},
                         {"7", "当期償却額", K::Amount, {"0700"}},
                         {"8", "償却不足額", K::Amount, {"0800"}},
                         {"9", "償却超過額", K::Amount, {"0900"}},
                         {"10", "前期からの繰越額", K::Amount, {"1000"}},
                         {"11", "当期損金認容額", K::Amount, {"1100"}},
                         {"12", "翌期への繰越額", K::Amount, {"1200"}},
                     }});
        f.push_back({"HJK160719", "別表十六（七） 少額減価償却資産の取得価額の損金算入の特例に関する明細書",
                     "SHOUGAKU_MEISAI",
                     {
                         {"1", "種類", K::Text, {"0110", "0120", "0130"}},
                         {"2", "構造", K::Text, {"0210", "0220", "0230"}},
                         {"3", "細目", K::Text, {"0310", "0320", "0330"}},
                         {"4", "事業の用に供した年月", K::Month, {"0410", "0420", "0430"}},
                         {"5", "取得価額又は製作価額", K::Amount, {"0500"}},
                         {"6", "法人税法上の圧縮記帳による積立金計上額", K::Amount, {"0600"}},
                         {"7", "差引改定取得価額", K::Amount, {"0700"}},
                     }});
        f.push_back({"HJK160819", "別表十六（八） 一括償却資産の損金算入に関する明細書", "IKKATU_MEISAI",
                     {
                         {"1", "事業の用に供した事業年度", K::Text, {"0110", "0120", "0130", "0140", "0150", "0160"}},
                         {"2", "同上の事業年度において事業の用に供した一括償却資産の取得価額の合計額", K::Amount, {"0200"}},
                         {"3", "当期の月数", K::Plain, {"0300"}},
                         {"4", "当期分の損金算入限度額", K::Amount, {"0400"}},
                         {"5", "当期損金経理額", K::Amount, {"0500"}},
                         {"6", "損金算入不足額", K::Amount, {"0600"}},
                         {"7", "損金算入限度超過額", K::Amount, {"0700"}},
                         {"8", "前期からの繰越額", K::Amount, {"0800"}},
                         {"9", "同上のうち当期損金認容額", K::Amount, {"0900"}},
                         {"10", "翌期への繰越額", K::Amount, {"1000"}},
                     }});
        return f;
    }();
    return forms;
}

// WriteSheet is called as soon as a sheet holds this many lines, so at most five lines are held at
// any time.
constexpr std::size_t kSheetColumns = 5;  // assets side by side, as on the printed form

// Applied to every heading and value, and to the company name in the title, before it enters the
// HTML.
std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Always keeps at least one character: "07" gives "7", "00" gives "0", and "" stays "".
std::string NoLeadingZero(const std::string& s) {
    std::size_t i = 0;
    while (i + 1 < s.size() && s[i] == '0') ++i;
    return s.substr(i);
}

// Returns empty when era and year are both empty. A null `d` leaves out the day, as Month rows
// need. For example, era E with "07", "04", "01" gives E7年4月1日.
std::string EraDate(const std::string& era, const std::string& y, const std::string& m, const std::string* d) {
    if (era.empty() && y.empty()) return {};
    std::string out = era + NoLeadingZero(y) + "年" + NoLeadingZero(m) + "月";
    if (d) out += NoLeadingZero(*d) + "日";
    return out;
}

// "20250401" → 令和7年4月1日, through the same era parts the schedules use.
std::string EraOfYyyymmdd(const std::string& ymd);

// Defines the classes no, head, v and amount that WriteSheet and WriteSummary put on the cells.
const char* const kStyle =
    "body{font-family:'Noto Sans CJK JP','Noto Sans JP',sans-serif;font-size:13px;margin:16px;color:#111}"
    "h1{font-size:18px;margin:0 0 4px}h2{font-size:15px;margin:22px 0 6px;border-bottom:2px solid #345}"
    "p.period{margin:0 0 8px}table{border-collapse:collapse;margin:0 0 10px}"
    "th,td{border:1px solid #888;padding:2px 6px;vertical-align:top}"
    "th{background:#e8eef4;font-weight:normal}td.no{text-align:right;color:#555;background:#f4f6f8}"
    "td.head{min-width:16em;max-width:22em;background:#f4f6f8}td.amount{text-align:right;font-variant-numeric:tabular-nums}"
    "td.v{min-width:8em}caption{text-align:left;color:#555;padding:2px 0}";

}  // namespace

// A comma goes after each digit that has a positive multiple of three digits left after it.
// "-1234567" gives start 1 and size 8, with commas after the '1' (6 left) and the '4' (3 left),
// which yields "-1,234,567".
std::string WithThousandsSeparators(const std::string& value) {
    std::size_t digits = value.size(), start = 0;
    if (!value.empty() && value[0] == '-') start = 1;
    // "" and "-" come back unchanged.
    if (digits <= start) return value;
    // Any other character, as in "12.5" or "1,000", returns the value as it was.
    for (std::size_t i = start; i < digits; ++i)
        if (value[i] < '0' || value[i] > '9') return value;
    std::string out = value.substr(0, start);
    for (std::size_t i = start; i < digits; ++i) {
        out += value[i];
        const std::size_t left = digits - i - 1;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    return out;
}

namespace {

// A value that is not eight characters long comes back unchanged. So does one for which the digit
// parsing or the era conversion throws a std::exception.
std::string EraOfYyyymmdd(const std::string& ymd) {
    if (ymd.size() != 8) return ymd;
    try {
        const int y = std::stoi(ymd.substr(0, 4)), m = std::stoi(ymd.substr(4, 2)), d = std::stoi(ymd.substr(6, 2));
        const JapaneseDateParts p = JapaneseParts(EncodeDate(y, m, d));
        return EraDate(p.era, p.year, p.month, &p.day);
    } catch (const std::exception&) {
        return ymd;
    }
}

}  // namespace

// Holds all of one preview's reading and writing state. The parser context is owned here and freed
// by the destructor of TSchedulePreview.
struct TSchedulePreview::State {
    OutputFile out;
    xmlParserCtxtPtr parser = nullptr;
    bool first = true;
    std::string carry;  // a lead byte whose trail byte is in the next piece
    std::string error;

    // Where the reader is.
    std::vector<std::string> path;  // element names from REPORT down
    // Only the characters seen since the last start or end tag, so for a leaf element it is that
    // element's whole value.
    std::string text;
    std::string company, from, to;
    bool headerDone = false;
    // Null when the form element's id is not in Forms(); End then gathers none of that form's
    // lines.
    const FormDef* form = nullptr;
    std::map<std::string, std::string> current;  // the line or summary being read
    std::vector<std::string> order;              // its items in the file's order
    std::vector<std::map<std::string, std::string>> sheet;
    // Counts the lines of the current form and is reset at each form; it numbers the column
    // headings.
    std::size_t lineNo = 0;
    std::string html;

    explicit State(const std::string& path) : out(path) {}

    void Flush() {
        out.Write(html);
        html.clear();
    }

    // Runs once only. It uses the company and period read so far, so BASIC values that come after
    // the first form are not shown.
    void Header() {
        if (headerDone) return;
        headerDone = true;
        html += "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"UTF-8\"><title>減価償却資産の明細 " +
                Html(company) + "</title><style>" + kStyle + "</style></head><body>\n";
        html += "<h1>" + Html(company) + "　減価償却資産の明細</h1>\n<p class=\"period\">事業年度 " +
                Html(EraOfYyyymmdd(from)) + " ～ " + Html(EraOfYyyymmdd(to)) + "</p>\n";
    }

    // An item missing from the line shows as empty.
    std::string Value(const std::map<std::string, std::string>& line, const RowDef& row) const {
        auto item = [&](const std::string& code) {
            auto it = line.find(std::string(form->table) + "_" + code);
            return it == line.end() ? std::string() : it->second;
        };
        switch (row.kind) {
            case Kind::Date: {
                const std::string d = item(row.codes[3]);
                return EraDate(item(row.codes[0]), item(row.codes[1]), item(row.codes[2]), &d);
            }
            case Kind::Month: return EraDate(item(row.codes[0]), item(row.codes[1]), item(row.codes[2]), nullptr);
            case Kind::Months: {
                const std::string a = item(row.codes[0]), b = item(row.codes[1]);
                // "12／12" for two values; an empty cell when both are empty.
                return a.empty() && b.empty() ? std::string() : a + "／" + b;
            }
            default: {
                std::string out;
                for (const std::string& code : row.codes) {
                    std::string v = item(code);
                    if (row.kind == Kind::Amount) v = WithThousandsSeparators(v);
                    // A blank is put only between two non-empty parts, so "1000" and "" give
                    // "1,000".
                    if (!out.empty() && !v.empty()) out += " ";
                    out += v;
                }
                return out;
            }
        }
    }

    void WriteSheet() {
        if (sheet.empty()) return;
        // lineNo already counts the lines in the sheet: with lineNo 7 and two lines held, the
        // columns are numbered 6 and 7.
        const std::size_t firstNo = lineNo - sheet.size() + 1;
        html += "<table><tr><th colspan=\"2\">区分</th>";
        for (std::size_t i = 0; i < sheet.size(); ++i) html += "<th>" + std::to_string(firstNo + i) + "</th>";
        html += "</tr>\n";
        for (const RowDef& row : form->rows) {
            html += "<tr><td class=\"no\">" + row.number + "</td><td class=\"head\">" + Html(row.heading) + "</td>";
            for (const auto& line : sheet)
                html += std::string("<td class=\"v") + (row.kind == Kind::Amount ? " amount" : "") + "\">" +
                        Html(Value(line, row)) + "</td>";
            html += "</tr>\n";
        }
        html += "</table>\n";
        // Clearing and flushing here keeps memory to one sheet, whatever the number of lines.
        sheet.clear();
        Flush();
    }

    // A summary element: the lump-sum form's column of this year, or the
    // lease form's remarks.
    void WriteSummary(const std::string& name) {
        // IKKATU_TOUKI is laid out by the form's rows, using each row's first code; rows with no
        // such item, such as row 1 with 0110, are skipped. Other summaries list their items in
        // file order, using the item name as the heading, except for the two lease remarks.
        html += "<table><caption>" + std::string(name == "IKKATU_TOUKI" ? "当期分" : "摘要") + "</caption>";
        if (name == "IKKATU_TOUKI") {
            for (const RowDef& row : form->rows) {
                auto it = current.find(name + "_" + (row.codes.empty() ? "" : row.codes[0]));
                if (it == current.end()) continue;
                html += "<tr><td class=\"no\">" + row.number + "</td><td class=\"head\">" +
                        Html(row.heading) + "</td><td class=\"v" + (row.kind == Kind::Amount ? " amount" : "") +
                        "\">" + Html(row.kind == Kind::Amount ? WithThousandsSeparators(it->second) : it->second) +
                        "</td></tr>\n";
            }
        } else {
            for (const std::string& item : order) {
                const std::string& value = current[item];
                const std::string heading = item == "LEASE_BIKOU_UP"   ? "摘要（上段）"
                                            : item == "LEASE_BIKOU_DW" ? "摘要（下段）"
                                                                       : item;
                html += "<tr><td class=\"head\">" + Html(heading) + "</td><td class=\"v\">" + Html(value) + "</td></tr>\n";
            }
        }
        html += "</table>\n";
    }

    // Under DATA, depth 3 is a form, depth 4 a line or summary, and depth 5 an item; path[0] is
    // the root element.
    void Start(const std::string& name) {
        path.push_back(name);
        text.clear();
        const std::size_t depth = path.size();
        if (depth == 3 && path[1] == "DATA") {
            Header();
            form = nullptr;
            for (const FormDef& f : Forms())
                if (name == f.id) form = &f;
            lineNo = 0;
            // An unknown form still gets a heading, using its element name.
            html += "<h2>" + Html(form ? form->title : name) + "</h2>\n";
        } else if (depth == 4 && path[1] == "DATA") {
            current.clear();
            order.clear();
        }
    }

    void End() {
        const std::size_t depth = path.size();
        const std::string name = path.back();
        // Depth and name are read before the pop at the end, so they describe the element that is
        // closing.
        if (depth == 3 && path[1] == "BASIC") {
            if (name == "KOMONSAKINAME") company = text;
            if (name == "JIGYOUNENDOFROM") from = text;
            if (name == "JIGYOUNENDOTO") to = text;
        } else if (depth == 5 && path[1] == "DATA") {
            current[name] = text;
            order.push_back(name);
        } else if (depth == 4 && path[1] == "DATA" && form) {
            if (name == form->table) {
                ++lineNo;
                sheet.push_back(std::move(current));
                current.clear();
                if (sheet.size() == kSheetColumns) WriteSheet();
            } else {
                WriteSheet();
                WriteSummary(name);
            }
        } else if (depth == 3 && path[1] == "DATA") {
            // The form's last, partly filled sheet is written here.
            WriteSheet();
            Flush();
        } else if (depth == 2 && name == "DATA") {
            Header();
        }
        path.pop_back();
        text.clear();
    }
};

namespace {

// SAX1 callbacks that pass to State through the user-data pointer; attributes are ignored.
void OnStart(void* ctx, const xmlChar* name, const xmlChar**) {
    static_cast<TSchedulePreview::State*>(ctx)->Start(reinterpret_cast<const char*>(name));
}
void OnEnd(void* ctx, const xmlChar*) { static_cast<TSchedulePreview::State*>(ctx)->End(); }
// The parser may deliver one value in several calls, so the pieces are appended.
void OnText(void* ctx, const xmlChar* chars, int len) {
    static_cast<TSchedulePreview::State*>(ctx)->text.append(reinterpret_cast<const char*>(chars),
                                                             static_cast<std::size_t>(len));
}

xmlSAXHandler Handler() {
    xmlSAXHandler h;
    // Zeroing leaves every other callback null, so only these three are used.
    std::memset(&h, 0, sizeof h);
    h.startElement = OnStart;
    h.endElement = OnEnd;
    h.characters = OnText;
    return h;
}

}  // namespace

TSchedulePreview::TSchedulePreview(const std::string& htmlPath) : s_(std::make_unique<State>(htmlPath)) {
    // One handler is shared by all previews; each preview's own State is passed as the user data.
    static xmlSAXHandler handler = Handler();
    // A push parser with no bytes yet; the file name only labels its messages.
    s_->parser = xmlCreatePushParserCtxt(&handler, s_.get(), nullptr, 0, "intermediate.xml");
    if (!s_->parser) throw std::runtime_error("プレビューを作成できません。");
    // XML_PARSE_NONET stops libxml2 from fetching anything over the network.
    xmlCtxtUseOptions(s_->parser, XML_PARSE_NONET);
}

TSchedulePreview::~TSchedulePreview() {
    if (s_->parser) xmlFreeParserCtxt(s_->parser);
}

void TSchedulePreview::Write(std::string_view bytes) {
    std::string piece = s_->carry;
    s_->carry.clear();
    piece.append(bytes);
    // Whole characters only: a lead byte at the end waits for its trail byte.
    std::size_t i = 0;
    while (i < piece.size()) i += IsLeadByte(static_cast<unsigned char>(piece[i])) ? 2 : 1;
    // A piece that ends in a lead byte keeps that byte in carry, and the next Write puts it in
    // front of the next piece.
    if (i > piece.size()) {
        s_->carry = piece.substr(piece.size() - 1);
        piece.pop_back();
    }
    std::string utf8 = FromCp932(piece);
    // Only the first piece can hold the declaration; it is changed only if it comes before the
    // first "?>".
    if (s_->first) {
        // The parser reads what it is given: UTF-8, whatever the file declares.
        s_->first = false;
        const std::string declared = "encoding=\"Shift_JIS\"";
        const std::size_t at = utf8.find(declared);
        if (at != std::string::npos && at < utf8.find("?>")) utf8.replace(at, declared.size(), "encoding=\"UTF-8\"");
    }
    // Terminate 0 tells the parser that more chunks follow; any parse error stops the preview at
    // once.
    if (xmlParseChunk(s_->parser, utf8.data(), static_cast<int>(utf8.size()), 0) != 0)
        throw std::runtime_error("プレビューを作成できません: 中間ファイルを読めません。");
}

void TSchedulePreview::Commit() {
    // Terminate 1 makes the parser check that the document is complete; a byte still in carry is a
    // lead byte with no trail byte.
    if (xmlParseChunk(s_->parser, nullptr, 0, 1) != 0 || !s_->carry.empty())
        throw std::runtime_error("プレビューを作成できません: 中間ファイルが完全ではありません。");
    // Ensures a header even for a document that had no DATA element.
    s_->Header();
    s_->html += "</body></html>\n";
    s_->Flush();
    // The file is committed only after the closing tags have been flushed.
    s_->out.Commit();
}

}  // namespace korvel
