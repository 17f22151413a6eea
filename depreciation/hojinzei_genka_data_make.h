#pragma once
// The depreciation loader of export kind "HJ_G" and its export job: the six
// schedules are read in one snapshot transaction, in form order, each line
// written as soon as it is made, so that no register is ever held whole. A
// run that fails part-way has its file thrown away by the writer's owner.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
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

    // Lines written per schedule, by schedule index 1..6 (element 0 unused).
    std::array<std::size_t, 7> LineCounts{};
    std::vector<std::string> ToukiNames;
    ScheduleLine ToukiValues;

private:
    // Reads the schedule of `index` and writes its form element, its lines
    // as they are made, and its summary.
    void ReadAndWrite(fb::Query& q, int index, TXmlSaveDoc& writer, TXmlSaveDoc::Node data);

    // The writer's own failures (a full disk) pass out of Make unchanged.
    bool writing_ = false;

    TDM& dm_;
    TSchedulePeriod period_;
};

class THojinZeiGenkaDataExport : public TComDataExport {
public:
    THojinZeiGenkaDataExport(TDM& dm, int functionId, const std::string& exportFile);
    void MakeData(TXmlSaveDoc& doc) override;

    // Lines of each schedule of the last run, by schedule index 1..6.
    std::array<std::size_t, 7> LineCounts{};

private:
    TDM& dm_;
};

}  // namespace korvel
