/*
 * Answers help before version whatever their order, so "--version -h" prints the usage; the
 * version text is the build's KORVEL_PROGRAM_VERSION.
 */
#include "common/command_line.h"

#include <iostream>

namespace korvel {

bool AnswerHelpOrVersion(const std::vector<std::string>& args, const std::string& program, const std::string& usage) {
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << usage << std::flush;
            return true;
        }
    }
    for (const auto& a : args) {
        if (a == "--version") {
            std::cout << program << " " << ProgramVersion() << "\n" << std::flush;
            return true;
        }
    }
    return false;
}

const char* ProgramVersion() { return KORVEL_PROGRAM_VERSION; }

}  // namespace korvel
