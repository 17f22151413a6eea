/*
 * Builds the register query for one depreciation method and streams its rows, joined with their
 * account names, to a callback as typed TAssetRow values. The query is set on the caller's Query,
 * opened, walked to its end and closed, with one row object refilled each time.
 */
#include "depreciation/fixed_asset_reader.h"

#include "depreciation/schedules.h"

namespace korvel {

std::string AssetQuerySql(int gshouhou) {
    std::string sql = "SELECT KS.*,K.KNAME FROM KS_SISAN KS\nINNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)\n";
    // Method 5 is limited to assets acquired within the fiscal year, between the two date
    // parameters; every other method takes all its rows.
    if (gshouhou == 5)
        sql += "WHERE (KS.GSHOUHOU=5)\nAND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)\n";
    else
        sql += "WHERE KS.GSHOUHOU=" + std::to_string(gshouhou) + "\n";
    sql += "ORDER BY KS.KANRI,KS.REC";
    return sql;
}

void ReadAssets(fb::Query& q, int gshouhou, const TSchedulePeriod& period,
                const std::function<void(const TAssetRow&)>& onRow) {
    q.ClearSql();
    q.SetSql(AssetQuerySql(gshouhou));
    // Only method 5's text has the date parameters, so only it binds them.
    if (gshouhou == 5) {
        q.ParamByName("KIKAN1").AsDateTime(period.kishu);
        q.ParamByName("KIKAN2").AsDateTime(period.kimatu);
    }
    q.Open();
    // Column positions once per query rather than once per row.
    auto col = [&](const char* name) { return q.FieldByName(name); };
    fb::Field kcode = col("KCODE"), kname = col("KNAME"), gsh = col("GSHOUHOU"), kanri = col("KANRI"),
              rec = col("REC"), meisyou = col("MEISYOU"), syutodate = col("SYUTODATE"), taiyouyy = col("TAIYOUYY"),
              str = col("SYOUKIKANSTR"), end = col("SYOUKIKANEND"), syutokin = col("SYUTOKIN"),
              kisokin = col("KISOKIN"), matumi = col("MATUMISYOUKIN"), kei = col("SYOUKINKEI"),
              futu = col("FUTUSYOUKIN"), wari = col("WARISYOUKIN"), syouritu = col("SYOURITU"),
              chosei = col("SYUTOKUKAGAKUCHOSEI"), kaitei = col("KAITEISYUTOKUKAGAKU"),
              isinp = col("ISINPKAITEISYUTOKUKAGAKU"), kaiteiInput = col("KAITEISYUTOKUKAGAKU_INPUT"),
              zanka = col("ZANKAHOSYOUGAKU");
    // A missing column gives an index below zero, which the reads below turn into an absent value.
    int t250 = q.FieldIndex("TEIRITU250"), t200 = q.FieldIndex("TEIRITU200");
    // The amounts and the rest come after the name, so that a row whose
    // amount money cannot hold is reported with it.
    auto readAmounts = [&](TAssetRow& r) {
        r.syutokin = syutokin.AsMoney();
        r.kisokin = kisokin.AsMoney();
        r.matumisyoukin = matumi.AsMoney();
        r.syoukinkei = kei.AsMoney();
        r.futusyoukin = futu.AsMoney();
        r.warisyoukin = wari.AsMoney();
        r.syouritu = syouritu.AsDouble();
        r.teiritu250 = t250 >= 0 ? std::optional<int>(q.FieldAt(t250).AsInteger()) : std::nullopt;
        r.teiritu200 = t200 >= 0 ? std::optional<int>(q.FieldAt(t200).AsInteger()) : std::nullopt;
        r.syutokukagakuchosei = chosei.AsMoney();
        r.kaiteisyutokukagaku = kaitei.AsMoney();
        r.isinpKaitei = isinp.AsInteger();
        r.kaiteisyutokukagakuInput = kaiteiInput.AsMoney();
        r.zankahosyougaku = zanka.AsMoney();
    };
    // One row is refilled for every record, so onRow gets a reference that holds only until the
    // next row; it must copy what it keeps.
    TAssetRow r;
    for (; !q.Eof(); q.Next()) {
        r.kcode = kcode.AsInteger();
        r.kname = kname.AsString();
        r.gshouhou = gsh.AsInteger();
        r.kanri = kanri.AsInteger();
        r.rec = rec.AsInteger();
        r.meisyou = meisyou.AsString();
        r.syutodate = syutodate.AsDateTime();
        r.taiyouyy = taiyouyy.AsInteger();
        r.syoukikanStr = str.AsInteger();
        r.syoukikanEnd = end.AsInteger();
        try {
            readAmounts(r);
        } catch (const MoneyRangeError&) {
            // The amount error is rethrown as an out-of-range error for this row, whose code, name
            // and other leading fields are already set.
            ThrowAmountOutOfRange(r);
        }
        onRow(r);
    }
    // The query is closed only after a full walk; when a read throws, the caller closes it.
    q.Close();
}

}  // namespace korvel
