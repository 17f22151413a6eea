#pragma once
// The depreciation loader of export kind "HJ_G" and its export job: the six
// schedules are read in one snapshot transaction, then written into DATA in
// form order.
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

    // The lines of a schedule as read, line after line and item after item:
    // each item as its byte length (one byte, or 255 and eight more) and its
    // text, in blocks that are filled once and never moved; a line that does
    // not fit the last block starts the next. Held so, a register of many
    // thousand assets takes about one byte beyond its text per item.
    struct Schedule {
        const LineTable* table = nullptr;
        std::size_t lineCount = 0;
        std::vector<std::string> blocks;

        void Add(const ScheduleLine& line);
        // Reads the items back in the order they were added.
        class Reader {
        public:
            explicit Reader(const Schedule& s) : blocks_(s.blocks) {}
            std::string_view Next() {
                if (at_ == end_) NextBlock();
                std::size_t size = static_cast<unsigned char>(*at_++);
                if (size == 255) size = LongSize();
                std::string_view item(at_, size);
                at_ += size;
                return item;
            }

        private:
            void NextBlock();
            std::size_t LongSize();
            const std::vector<std::string>& blocks_;
            std::size_t next_ = 0;  // the block after the one being read
            const char* at_ = nullptr;
            const char* end_ = nullptr;
        };
    };

    // By schedule index 1..6 (element 0 unused).
    std::array<Schedule, 7> Schedules;
    std::vector<std::string> ToukiNames;
    ScheduleLine ToukiValues;

private:
    void ReadAll(fb::Query& q);
    void Read(fb::Query& q, int index, int gshouhou);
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
