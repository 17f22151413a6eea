#pragma once
// The program start: the single-instance guard against the accounting
// product, its tools and a second copy, then the wizard window until it
// closes.
#include <string>
#include <vector>

#include "app/wizard_form.h"
#include "common/messages.h"

namespace korvel::wizard {

// The mutexes of the accounting product and its tools, and our own.
constexpr const char* kProductMutex = "KALORIN000";
constexpr const char* kToolsMutex = "KALORIN_TOOLS";
constexpr const char* kOwnMutex = "KORVEL_RENDO";

// The platform's own dialogs (the save dialog) in Japanese: their dates, and
// their texts when the Qt translations are installed.
void InstallJapaneseQtTexts();

// Runs the program with `options.arguments` (the machine root already taken
// off) and returns the result code (0 created, 1 cancelled or stopped,
// 2 failed or refused). Needs a QApplication. Asked to stop
// (platform/stop_request.h), it answers its open dialogs as cancelled and
// closes as its window's close command does, once any long work has ended:
// the data set and the logon are given back.
int RunProgram(IMessenger& messenger, const TStartOptions& options);

}  // namespace korvel::wizard
