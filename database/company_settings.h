#pragma once
// The open company data set's basic settings (ACCDEF1 and what is derived
// from it), loaded by TDM::fnGetAccInfo.
#include <map>
#include <string>

#include "common/date.h"

namespace korvel {

struct TSystemCode {
    int kcode = 0;
    std::string userCode;
};

struct TCompanySettings {
    int groupId = 0;
    std::string dataName;      // ENTTEXT
    std::string serial;
    int tantou = 0;
    int gyoushu = 0;
    int dataType = 0;
    std::string dataTypeName;
    int codeType = 0;
    std::string codeTypeName;
    std::string scode1, scode2;
    std::string kana;          // SKANA
    std::string companyName;   // SHOUGOU
    std::string post, add1, add2, tel;
    std::string aoAdd1, aoAdd2, aoKana, aoSimei, aoGyoushu, aoYago, aoKanyu, aoTel, aoShokugyo1, aoShokugyo2;
    std::string mail;
    TDateTime zzKishu = 0, zKishu = 0;
    int nendo = 0;
    TDateTime kishu = 0, kimatu = 0, kaisi = 0;
    int sime = 0;
    int kaisiNo = 0;
    int gengouFlg = 0, gengouHosei = 0;
    std::string gengouName;
    std::string yakumei[3];
    long long oldTaxRate[5] = {}, newTaxRate[5] = {};
    TDateTime chgDays[5] = {};
    TDateTime kansaFixDate = 0, kansaDate = 0;
    int calcu = 0, taxuHasuu = 0, taxhHasuu = 0;
    int taxDefuh = 0, taxKanni = 0, taxJigyou = 0;
    int genkaPrint = 0, kansaLock = 0, tegataDicSw = 0, cashflowSw = 0;
    int sdaiHasuu1 = 0, sdaiHasuu2 = 0, sdaiHasuu3 = 0;
    int convert = 0, shouhyou = 0, siten = 0, bumon = 0, dataLock = 0;
    int fumeiKcode = 0;
    std::string fumeiUserCode;
    int genkaUse = 0;
    std::string genkaHword[6];
    std::string password;      // PASWORD
    int kessanKikan = 0, cashflowKikan1 = 0, cashflowKikan2 = 0;
    std::string webHolder;
    int kurikosi1 = 0, kurikosi2 = 0;

    std::map<int, std::string> totalNames;  // ACCTOTALNAME.PLUSNAME by KGROUP
    bool medical = false;                   // DATATYPE 3 with CODETYPE 1
    std::map<std::string, TSystemCode> systemCodes;  // by account name
    std::string tusinHolder, tusinPassword;
    TDateTime prevKishu = 0, prevPrevKishu = 0;

    // derived period values
    int periodMonths = 0;      // KISHU → KIMATU in accounting months (11 for a year)
    int entryStartOffset = 0;  // KISHU → KAISI
    int firstMonthSlot = 0;
    int lastMonthSlot = 0;

    // ACCREG values
    int kakoMeisai = 0, gassanKubun = 0, gassanCount = 0, ikkatuZeinuki = 0;
    int kamokuDigits = 0, hojoDigits = 0, bumonDigits = 0;
    int teiritu250Keika = 0, teiritu200Keika = 0;
    int printPeriodUse = 0;
    TDateTime printPeriodFrom = 0, printPeriodTo = 0;
    int kobetuGenkaUse = 0;
    std::string kobetuGenkaName;
    int kobetuGenkaDigits = 0;
    int myNumberUse = 0;  // "＃USE": whether personal numbers are kept
    std::string myNumberKey, myNumberValue;
    std::string dataPassword, dataPasswordV2;

    // data version
    int verMajor = 0, verMinor1 = 0, verMinor2 = 0;
};

// Moves a date to the closing date of its accounting month (closing day 1 to
// 28, or 99 for the month end; other values leave the date alone).
TDateTime ClosingDateOf(TDateTime date, int sime);
// Months between the closing dates of two dates.
int AccountingMonthDistance(TDateTime from, TDateTime to, int sime);
// KAISINO in the 16-slot year layout with quarter-total slots.
int FirstMonthSlot(int kaisiNo);
// The period month count mapped the same way, counted from 1.
int LastMonthSlot(int periodMonths);
// Fills the derived period values from KISHU, KIMATU, KAISI, SIME, KAISINO.
void DerivePeriodValues(TCompanySettings& c);

}  // namespace korvel
