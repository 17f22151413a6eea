#include "depreciation/data_set_opening.h"

#include <optional>

#include "common/environment.h"
#include "database/data_infomation.h"
#include "export/com_data_export.h"

namespace korvel {

std::string OldDataVersionText(const std::string& minVersion) {
    return "このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:" + minVersion +
           "以降のデータを選択して下さい。\r";
}

DataSetOpening OpenDataSetForExport(TDM& dm, const std::string& host, const std::string& folder,
                                    const std::string& minVersion) {
    if (!dm.fnAccDatConnected(host, folder, true)) {
        // Opened, but its lock was refused: the data set is someone else's,
        // so only the attachment goes.
        if (dm.IBDatabaseDAT.Connected()) {
            dm.fnAccDatDisconnected(folder, false, false);
            return DataSetOpening::HeldElsewhere;
        }
        TDataInfomation info(dm);
        TDataInfoRec found;
        if (Env().connectionMode == 0 && info.ReadStatus(folder, found) && found.status != datasts::kFree &&
            found.status != datasts::kCannotOpen && !TDataInfomation::HeldHere(found))
            return DataSetOpening::HeldElsewhere;
        return DataSetOpening::Unreachable;
    }
    DataSetOpening outcome = DataSetOpening::Opened;
    {
        // The checks read in one transaction, for each one more costs the
        // engine two synchronous page writes. When it cannot be started,
        // each check starts its own and reports what fails.
        std::optional<fb::OwnTransaction> checks;
        try {
            checks.emplace(dm.IBTransactionDAT);
        } catch (const fb::DatabaseError&) {
        }
        if (!dm.fnGetAccInfo()) {
            outcome = DataSetOpening::Unreachable;
        } else if (!dm.fnGetExistsOpeDefSisetu()) {
            outcome = DataSetOpening::NoPermission;
        } else {
            Env().databaseVersionText = dm.fnGetDataBaseVer();
            if (!CheckVersion(Env().databaseVersionText, minVersion)) outcome = DataSetOpening::OldVersion;
        }
        // What a failed check wrote (settings created with their defaults)
        // goes back with the transaction.
        try {
            if (checks && outcome == DataSetOpening::Opened) checks->Commit();
        } catch (const fb::DatabaseError& e) {
            dm.Reporter().Report(e, "OpenDataSetForExport", kMsgGetAccInfo, true);
            outcome = DataSetOpening::Unreachable;
        }
    }
    if (outcome != DataSetOpening::Opened) dm.fnAccDatDisconnected(folder, true, false);
    return outcome;
}

}  // namespace korvel
