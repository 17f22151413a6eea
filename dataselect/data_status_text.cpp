/*
 * Maps a data set's status code to the text the lists and state reports show; codes 0 and 1 share
 * one text, and any code outside 0 to 10 gets the fallback text.
 */
#include "dataselect/data_status_text.h"

namespace korvel {

std::string DataStatusText(int status) {
    switch (status) {
        case 0:
        case 1: return "－";
        case 2: return "使用中";
        case 3: return "データロック中";
        case 4: return "保存中";
        case 5: return "復元中";
        case 6: return "コピー中";
        case 7: return "貼り付け中";
        case 8: return "削除中";
        case 9: return "新規作成中";
        case 10: return "破損";
        default: return "状態不明";
    }
}

}  // namespace korvel
