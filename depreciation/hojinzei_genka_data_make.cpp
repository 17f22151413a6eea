#include "depreciation/hojinzei_genka_data_make.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "depreciation/fixed_asset_reader.h"
#include "depreciation/schedules.h"
#include "export/export_error.h"

namespace korvel {
namespace {

struct ScheduleDef {
    int gshouhou;
    const char* formId;
    const char* table;
    const char* second;  // sub 1 table name, empty when none
};

// By schedule index; 0 is unused.
const ScheduleDef kSchedules[7] = {
    {0, "", "", ""},
    {1, "HJK160119", "TEIGAKU_MEISAI_19", "TEIGAKU_OTHER_19"},
    {2, "HJK160219", "TEIRITU_MEISAI_19", "TEIRITU_OTHER_19"},
    {6, "HJK160419", "LEASE_MEISAI", "LEASE_OTHER"},
    {3, "HJK160619", "KINTOUSHOUKYAKU_MEISAI", "ICHIJISHOUKYAKU_MEISAI"},
    {5, "HJK160719", "SHOUGAKU_MEISAI", ""},
    {4, "HJK160819", "IKKATU_MEISAI", "IKKATU_TOUKI"},
};

const LineTable& TableOf(int gshouhou) {
    switch (gshouhou) {
        case 1: return TeigakuTable();
        case 2: return TeirituTable();
        case 3: return KintouTable();
        case 4: return IkkatuTable();
        case 5: return ShougakuTable();
        default: return LeaseTable();
    }
}

}  // namespace

THojinZeiGenka19DataMake::THojinZeiGenka19DataMake(TDM& dm) : dm_(dm) {
    for (int i = 1; i <= 6; ++i) Schedules[static_cast<std::size_t>(i)].table = &TableOf(kSchedules[i].gshouhou);
    ToukiNames = IkkatuToukiTable().items;
    ToukiValues.assign(ToukiNames.size(), std::string());
    const TCompanySettings& c = dm_.Company;
    period_.kishu = c.kishu;
    period_.kimatu = c.kimatu;
    period_.periodMonths = c.periodMonths - c.entryStartOffset + 1;
    period_.sdaiHasuu1 = c.sdaiHasuu1;
}

std::string THojinZeiGenka19DataMake::GetFormId(int index) const {
    return index >= 1 && index <= 6 ? kSchedules[index].formId : "";
}

std::string THojinZeiGenka19DataMake::GetTableName(int index, int sub) const {
    if (index < 1 || index > 6) return {};
    return sub == 0 ? kSchedules[index].table : sub == 1 ? kSchedules[index].second : "";
}

void THojinZeiGenka19DataMake::Schedule::Add(const ScheduleLine& line) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    constexpr std::size_t kLongSize = 1 + sizeof(std::uint64_t);
    std::size_t need = 0;
    for (const std::string& item : line) need += item.size() + (item.size() < 255 ? 1 : kLongSize);
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < need) {
        blocks.emplace_back();
        blocks.back().reserve(std::max(kBlock, need));
    }
    std::string& b = blocks.back();
    const std::size_t start = b.size();
    b.resize(start + need);
    char* w = b.data() + start;
    for (const std::string& item : line) {
        if (item.size() < 255) {
            *w++ = static_cast<char>(item.size());
        } else {
            *w++ = static_cast<char>(255);
            const auto size = static_cast<std::uint64_t>(item.size());
            std::memcpy(w, &size, sizeof size);
            w += sizeof size;
        }
        std::memcpy(w, item.data(), item.size());
        w += item.size();
    }
}

void THojinZeiGenka19DataMake::Schedule::Reader::NextBlock() {
    // Add started a new block where a line did not fit the last one.
    do {
        const std::string& b = blocks_.at(next_++);
        at_ = b.data();
        end_ = b.data() + b.size();
    } while (at_ == end_);
}

std::size_t THojinZeiGenka19DataMake::Schedule::Reader::LongSize() {
    std::uint64_t size;
    std::memcpy(&size, at_, sizeof size);
    at_ += sizeof size;
    return static_cast<std::size_t>(size);
}

void THojinZeiGenka19DataMake::Read(fb::Query& q, int index, int gshouhou) {
    Schedule& s = Schedules[static_cast<std::size_t>(index)];
    s.lineCount = 0;
    s.blocks.clear();
    Money total = 0;
    ScheduleLine line;
    // Lines are made a batch of rows at a time rather than between two
    // fetches, so that the engine's fetching and the line rules each find
    // their code and data still in the cache.
    constexpr std::size_t kBatch = 256;
    std::vector<TAssetRow> batch(kBatch);
    std::size_t pending = 0;
    bool making = false;  // an exception from here is a line's own, not a fetch's
    auto makeLines = [&] {
        making = true;
        for (std::size_t i = 0; i < pending; ++i) {
            const TAssetRow& row = batch[i];
            // The method read decides the line, not the row's own column;
            // the query filtered on it.
            MakeLineInto(gshouhou, row, period_, line);
            s.Add(line);
            ++s.lineCount;
            try {
                total = AddMoney(total, row.kisokin);
            } catch (const MoneyRangeError&) {
                ThrowAmountOutOfRange(row);  // the asset whose cost no longer fits the total
            }
        }
        pending = 0;
        making = false;
    };
    try {
        ReadAssets(q, gshouhou, period_, [&](const TAssetRow& row) {
            batch[pending++] = row;  // the slots' strings keep their room
            if (pending == kBatch) makeLines();
        });
    } catch (...) {
        // Row by row, a row read before a failed fetch would have failed first.
        if (!making) makeLines();
        throw;
    }
    makeLines();
    if (s.lineCount != 0) Status = 1;
    if (gshouhou == 4 && s.lineCount != 0) ToukiValues = IkkatuTouki(total, period_.sdaiHasuu1);
}

void THojinZeiGenka19DataMake::ReadAll(fb::Query& q) {
    // Reading order of the methods: 1, 2, 3, 5, 4, 6.
    Read(q, 1, 1);
    Read(q, 2, 2);
    Read(q, 4, 3);
    Read(q, 5, 5);
    Read(q, 6, 4);
    Read(q, 3, 6);
}

int THojinZeiGenka19DataMake::Make(TXmlSaveDoc& writer) {
    Status = 3;
    // The six queries see the register as it was when the first began: in a
    // read-committed transaction an asset whose method another user changed
    // meanwhile came out twice (or not at all). The company's second, the
    // snapshot transaction, exists for such reads.
    fb::Transaction& tx = dm_.IBTransactionDATSS;
    fb::Query q(dm_.IBDatabaseDAT, tx);
    const bool wasActive = tx.InTransaction();
    try {
        if (!wasActive) tx.StartTransaction();
        ReadAll(q);
        if (!wasActive) tx.Commit();
    } catch (const std::exception& e) {
        q.CloseQuietly();
        if (!wasActive && tx.InTransaction()) {
            try {
                tx.Commit();
            } catch (const std::exception&) {
                tx.RollbackQuietly();
            }
        }
        const bool engine = dynamic_cast<const fb::DatabaseError*>(&e) != nullptr;
        dm_.Messenger().Show(MsgType::Error,
                             std::string(engine ? "ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ" : "例外エラー") + "\r" + e.what() + "\r\r",
                             MsgButtons::Ok);
        Status = 16;
        return Status;
    }
    Write(writer);
    return Status;
}

void THojinZeiGenka19DataMake::Write(TXmlSaveDoc& writer) const {
    auto data = writer.AddNode(TXmlSaveDoc::kNoNode, "DATA");
    const TXmlSaveDoc::NameRef lineAttr = writer.Intern("line");
    std::vector<TXmlSaveDoc::NameRef> names;
    for (int index = 1; index <= 6; ++index) {
        const Schedule& s = Schedules[static_cast<std::size_t>(index)];
        if (s.lineCount == 0) continue;
        auto form = writer.AddNode(data, GetFormId(index));
        // The names of a schedule's elements are looked up once, not per line.
        const TXmlSaveDoc::NameRef tableName = writer.Intern(GetTableName(index, 0));
        names.clear();
        for (const auto& item : s.table->items) names.push_back(writer.Intern(item));
        Schedule::Reader items(s);
        for (std::size_t n = 1; n <= s.lineCount; ++n) {
            auto node = writer.AddNode(form, tableName, lineAttr, std::to_string(n));
            for (const auto name : names) writer.AddTextNode(node, name, items.Next());
        }
        if (index == 3) {
            auto other = writer.AddNode(form, GetTableName(3, 1));
            writer.AddTextNode(other, "LEASE_BIKOU_UP", "");
            writer.AddTextNode(other, "LEASE_BIKOU_DW", "");
        } else if (index == 6) {
            auto touki = writer.AddNode(form, GetTableName(6, 1));
            for (std::size_t i = 0; i < ToukiNames.size(); ++i) writer.AddTextNode(touki, ToukiNames[i], ToukiValues[i]);
        }
    }
}

THojinZeiGenkaDataExport::THojinZeiGenkaDataExport(TDM& dm, int functionId, const std::string& exportFile)
    : TComDataExport(functionId, exportFile), dm_(dm) {}

void THojinZeiGenkaDataExport::MakeData(TXmlSaveDoc& doc) {
    int status;
    {
        THojinZeiGenka19DataMake loader(dm_);
        status = loader.Make(doc);
    }
    if (status == 3) throw EDataExportError("対象の減価償却資産が登録されていません。", 16, "");
    if (status == 16) throw EDataExportError("減価償却資産の取得に失敗しました。", 7, "");
}

}  // namespace korvel
