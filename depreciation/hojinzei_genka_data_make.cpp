#include "depreciation/hojinzei_genka_data_make.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "depreciation/fixed_asset_reader.h"
#include "depreciation/schedules.h"
#include "export/export_error.h"
#include "platform/atomic_file.h"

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

void THojinZeiGenka19DataMake::ReadAndWrite(fb::Query& q, int index, TXmlSaveDoc& writer, TXmlSaveDoc::Node data) {
    const int gshouhou = kSchedules[index].gshouhou;
    std::size_t& count = LineCounts[static_cast<std::size_t>(index)];
    count = 0;
    Money total = 0;
    ScheduleLine line;
    TXmlSaveDoc::Node form = TXmlSaveDoc::kNoNode;
    // The names of a schedule's elements are looked up once, not per line.
    const TXmlSaveDoc::NameRef lineAttr = writer.Intern("line");
    const TXmlSaveDoc::NameRef tableName = writer.Intern(GetTableName(index, 0));
    std::vector<TXmlSaveDoc::NameRef> names;
    for (const auto& item : TableOf(gshouhou).items) names.push_back(writer.Intern(item));
    auto writeLine = [&] {
        writing_ = true;
        if (form == TXmlSaveDoc::kNoNode) form = writer.AddNode(data, GetFormId(index));
        auto node = writer.AddNode(form, tableName, lineAttr, std::to_string(count));
        for (std::size_t i = 0; i < names.size(); ++i) writer.AddTextNode(node, names[i], line[i]);
        writing_ = false;
    };
    // Lines are made a batch of rows at a time rather than between two
    // fetches, so that the engine's fetching and the line rules each find
    // their code and data still in the cache.
    constexpr std::size_t kBatch = 256;
    std::vector<TAssetRow> batch(kBatch);
    std::size_t pending = 0;
    auto makeLines = [&] {
        for (std::size_t i = 0; i < pending; ++i) {
            const TAssetRow& row = batch[i];
            // The method read decides the line, not the row's own column;
            // the query filtered on it.
            MakeLineInto(gshouhou, row, period_, line);
            ++count;
            try {
                total = AddMoney(total, row.kisokin);
            } catch (const MoneyRangeError&) {
                ThrowAmountOutOfRange(row);  // the asset whose cost no longer fits the total
            }
            writeLine();
        }
        pending = 0;
    };
    ReadAssets(q, gshouhou, period_, [&](const TAssetRow& row) {
        batch[pending++] = row;  // the slots' strings keep their room
        if (pending == kBatch) makeLines();
    });
    makeLines();
    if (count == 0) return;
    Status = 1;
    writing_ = true;
    if (index == 3) {
        auto other = writer.AddNode(form, GetTableName(3, 1));
        writer.AddTextNode(other, "LEASE_BIKOU_UP", "");
        writer.AddTextNode(other, "LEASE_BIKOU_DW", "");
    } else if (index == 6) {
        ToukiValues = IkkatuTouki(total, period_.sdaiHasuu1);
        auto touki = writer.AddNode(form, GetTableName(6, 1));
        for (std::size_t i = 0; i < ToukiNames.size(); ++i) writer.AddTextNode(touki, ToukiNames[i], ToukiValues[i]);
    }
    writing_ = false;
}

int THojinZeiGenka19DataMake::Make(TXmlSaveDoc& writer) {
    Status = 3;
    LineCounts.fill(0);
    // The six queries see the register as it was when the first began: in a
    // read-committed transaction an asset whose method another user changed
    // meanwhile came out twice (or not at all). The company's second, the
    // snapshot transaction, exists for such reads. In one snapshot the order
    // of the reads changes nothing, so they follow the forms' order and
    // every line goes out as it is made.
    fb::Transaction& tx = dm_.IBTransactionDATSS;
    fb::Query q(dm_.IBDatabaseDAT, tx);
    const bool wasActive = tx.InTransaction();
    writing_ = false;
    try {
        if (!wasActive) tx.StartTransaction();
        auto data = writer.AddNode(TXmlSaveDoc::kNoNode, "DATA");
        for (int index = 1; index <= 6; ++index) ReadAndWrite(q, index, writer, data);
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
        // A failed write, or a stop, is the file's business, not the data's.
        if (writing_ || dynamic_cast<const WriteStopped*>(&e) != nullptr) throw;
        const bool engine = dynamic_cast<const fb::DatabaseError*>(&e) != nullptr;
        dm_.Messenger().Show(MsgType::Error,
                             std::string(engine ? "ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ" : "例外エラー") + "\r" + e.what() + "\r\r",
                             MsgButtons::Ok);
        Status = 16;
        return Status;
    }
    return Status;
}

THojinZeiGenkaDataExport::THojinZeiGenkaDataExport(TDM& dm, int functionId, const std::string& exportFile)
    : TComDataExport(functionId, exportFile), dm_(dm) {}

void THojinZeiGenkaDataExport::MakeData(TXmlSaveDoc& doc) {
    int status;
    {
        THojinZeiGenka19DataMake loader(dm_);
        status = loader.Make(doc);
        LineCounts = loader.LineCounts;
    }
    if (status == 3) throw EDataExportError("対象の減価償却資産が登録されていません。", 16, "");
    if (status == 16) throw EDataExportError("減価償却資産の取得に失敗しました。", 7, "");
}

}  // namespace korvel
