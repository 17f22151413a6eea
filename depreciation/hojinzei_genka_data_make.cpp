#include "depreciation/hojinzei_genka_data_make.h"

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

ScheduleLine MakeLine(const TAssetRow& a, const TSchedulePeriod& p) {
    switch (a.gshouhou) {
        case 1: return TeigakuLine(a, p);
        case 2: return TeirituLine(a, p);
        case 3: return KintouLine(a, p);
        case 4: return IkkatuLine(a, p);
        case 5: return ShougakuLine(a, p);
        default: return LeaseLine(a, p);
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

void THojinZeiGenka19DataMake::Read(int index, int gshouhou) {
    Schedule& s = Schedules[static_cast<std::size_t>(index)];
    s.lines.clear();
    Money total = 0;
    ReadAssets(dm_.IBQACC1, gshouhou, period_, [&](const TAssetRow& row) {
        // The row's own method decides the line; the query filtered on it.
        TAssetRow r = row;
        r.gshouhou = gshouhou;
        s.lines.push_back(MakeLine(r, period_));
        total += r.kisokin;
    });
    if (!s.lines.empty()) Status = 1;
    if (gshouhou == 4 && !s.lines.empty()) ToukiValues = IkkatuTouki(total, period_.sdaiHasuu1);
}

void THojinZeiGenka19DataMake::ReadAll() {
    // Reading order of the methods: 1, 2, 3, 5, 4, 6.
    Read(1, 1);
    Read(2, 2);
    Read(4, 3);
    Read(5, 5);
    Read(6, 4);
    Read(3, 6);
}

int THojinZeiGenka19DataMake::Make(TXmlSaveDoc& writer) {
    Status = 3;
    fb::Transaction& tx = dm_.IBTransactionDAT;
    const bool wasActive = tx.InTransaction();
    try {
        if (!wasActive) tx.StartTransaction();
        ReadAll();
        if (!wasActive) tx.Commit();
    } catch (const std::exception& e) {
        dm_.IBQACC1.CloseQuietly();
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
    for (int index = 1; index <= 6; ++index) {
        const Schedule& s = Schedules[static_cast<std::size_t>(index)];
        if (s.lines.empty()) continue;
        auto form = writer.AddNode(data, GetFormId(index));
        const std::string tableName = GetTableName(index, 0);
        const auto& names = s.table->items;
        int n = 0;
        for (const auto& line : s.lines) {
            auto node = writer.AddNode(form, tableName, "line", std::to_string(++n));
            for (std::size_t i = 0; i < names.size(); ++i) writer.AddTextNode(node, names[i], line[i]);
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
