#pragma once
// The depreciation loader of export kind "HJ_G" and its export job: the six
// schedules are read in one transaction, then written into DATA in form order.
#include <array>
#include <string>
#include <vector>

#include "database/data_module.h"
#include "depreciation/asset_record.h"
#include "depreciation/line_tables.h"
#include "export/com_data_export.h"
#include "export/moji_bunkatu.h"
#include "export/xml_save_doc.h"

namespace korvel {

class THojinZeiGenka19DataMake : public TZaimuDataLoad {
public:
    explicit THojinZeiGenka19DataMake(TDM& dm);

    virtual std::string GetFormId(int index) const;
    virtual std::string GetTableName(int index, int sub) const;
    // 1: DATA written; 3: no line in any schedule; 16: a read failed (shown).
    virtual int Make(TXmlSaveDoc& writer);

    int Status = 3;

    struct Schedule {
        const LineTable* table = nullptr;
        std::vector<ScheduleLine> lines;
    };
    // By schedule index 1..6 (element 0 unused).
    std::array<Schedule, 7> Schedules;
    std::vector<std::string> ToukiNames;
    ScheduleLine ToukiValues;

private:
    void ReadAll();
    void Read(int index, int gshouhou);
    void Write(TXmlSaveDoc& writer) const;

    TDM& dm_;
    TSchedulePeriod period_;
};

class THojinZeiGenkaDataExport : public TComDataExport {
public:
    THojinZeiGenkaDataExport(TDM& dm, int functionId, const std::string& exportFile);
    void MakeData(TXmlSaveDoc& doc) override;

private:
    TDM& dm_;
};

}  // namespace korvel
