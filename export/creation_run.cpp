#include "export/creation_run.h"

#include "export/export_error.h"
#include "export/xml_save_doc.h"

namespace korvel {

std::string SaveFailureText(const std::string& file, const std::string& detail) {
    return "中間ファイルを保存できませんでした。\r" + file + "\r\r[詳細情報]\r" + detail;
}

int CreateIntermediateFile(TComDataExport& job, IMessenger& messenger, const std::function<void()>& stopAnimation,
                           TDocumentCopy* copy) {
    int result = kRunFailed;
    TXmlSaveDoc doc("1.0", "", "Shift_JIS");
    // The file grows beside the target as it is made, whatever the size of
    // the register, and replaces the target only when it is complete.
    doc.CopyTo(copy);
    doc.StreamTo(job.ExportFile, job.AwaitsPipeReader);
    try {
        job.SetSystemNode(doc);
        job.SetBasicNode(doc);
        job.MakeData(doc);
        doc.SaveToFile(job.ExportFile);
        result = kRunCreated;
    } catch (const EDataExportError& e) {
        if (stopAnimation) stopAnimation();
        std::string text = std::string(e.what()) + "\r" + e.Detail() + "\r";
        if (e.Code() == 16 || e.Code() == 6) {
            messenger.Show(MsgType::Information, text, MsgButtons::Ok);
            result = kRunStopped;
        } else {
            messenger.Show(MsgType::Error, text, MsgButtons::Ok);
        }
    }
    return result;
}

}  // namespace korvel
