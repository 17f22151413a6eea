#include "export/creation_run.h"

#include "export/export_error.h"
#include "export/xml_save_doc.h"

namespace korvel {

int CreateIntermediateFile(TComDataExport& job, IMessenger& messenger, const std::function<void()>& stopAnimation) {
    int result = kRunFailed;
    TXmlSaveDoc doc("1.0", "", "Shift_JIS");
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
