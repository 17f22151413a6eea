#pragma once
// What every program answers before it looks at anything else.
#include <string>
#include <vector>

namespace korvel {

// "--help" or "-h" anywhere in args: `usage` on standard output; else
// "--version": the program's name and version. True when one was answered
// (the program then ends with status 0).
bool AnswerHelpOrVersion(const std::vector<std::string>& args, const std::string& program, const std::string& usage);

// The version of the programs of this build.
const char* ProgramVersion();

}  // namespace korvel
