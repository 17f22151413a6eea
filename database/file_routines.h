#pragma once
// File routines of the data information and the data module: copies, moves
// and deletions that refuse the places whose loss would break the machine.
#include <string>
#include <vector>

#include "common/messages.h"
#include "platform/protected_paths.h"

namespace korvel {

// Copies (or moves) every file matching `sourceMask` ("folder/lmacc.*") into
// `targetFolder`, creating it. Refuses protected places with a message;
// failures are shown as errors. True when every file was copied.
bool CopyFilesByMask(const std::string& sourceMask, const std::string& targetFolder, bool move, IMessenger& m);

// Deletes a file or a folder with its contents, into the machine's trash when
// asked. Protected paths are refused with a message.
bool DeletePath(const std::string& path, bool toTrash, bool showErrors, IMessenger& m);
bool RenamePath(const std::string& from, const std::string& to, bool showErrors, IMessenger& m);
// Copies one file, replacing the target.
bool CopySingleFile(const std::string& from, const std::string& to);

// Files of a folder matching a mask with one '*' ("lmacc.*").
std::vector<std::string> MatchFiles(const std::string& sourceMask);

// "a,b//comment" split at the separator after cutting at "//"; the result is
// the number of separators found.
int SplitSettingText(const std::string& text, char separator, std::vector<std::string>& parts);

}  // namespace korvel
