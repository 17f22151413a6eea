#pragma once
// The creation run: writer, header, basic section, the kind's data, save.
#include <functional>

#include "common/messages.h"
#include "export/com_data_export.h"
#include "export/xml_save_doc.h"

namespace korvel {

enum RunResult { kRunCreated = 1, kRunStopped = 3, kRunFailed = 4 };

// Returns 1 (file written), 3 (stopped with a notice: codes 16 and 6) or 4
// (failed; the error was shown). Errors other than EDataExportError pass on.
// The file is streamed to a temporary file beside the target, which
// replaces the target only at the final save, so no run leaves a partial one
// (a device or a pipe as target is written in place: OutputFile).
// What the user is told when the file cannot be written (a FileError's text
// as the detail).
std::string SaveFailureText(const std::string& file, const std::string& detail);

// `copy`, when given, receives the file's bytes as they are written (a
// preview) and is committed only with a complete file.
int CreateIntermediateFile(TComDataExport& job, IMessenger& messenger,
                           const std::function<void()>& stopAnimation = {}, TDocumentCopy* copy = nullptr);

}  // namespace korvel
