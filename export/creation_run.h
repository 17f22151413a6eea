#pragma once
// The creation run: writer, header, basic section, the kind's data, save.
#include <functional>

#include "common/messages.h"
#include "export/com_data_export.h"

namespace korvel {

enum RunResult { kRunCreated = 1, kRunStopped = 3, kRunFailed = 4 };

// Returns 1 (file written), 3 (stopped with a notice: codes 16 and 6) or 4
// (failed; the error was shown). Errors other than EDataExportError pass on.
// The file is only written by the final save, so no run leaves a partial one.
int CreateIntermediateFile(TComDataExport& job, IMessenger& messenger,
                           const std::function<void()>& stopAnimation = {});

}  // namespace korvel
