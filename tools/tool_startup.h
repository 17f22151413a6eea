#pragma once
// What every command-line program of the installation does first: the
// machine root, AppInfo.ini and the product settings, as the wizard's
// start-up does, with the messages it would show.
#include <string>
#include <vector>

#include "common/messages.h"

namespace korvel::tools {

// Takes "--root R" out of args; without it KORVEL_ROOT, and without that the
// user's own folders. False with a message when "--root" has no value.
bool TakeRoot(std::vector<std::string>& args, IMessenger& m);

// Reads AppInfo.ini beside the program and applies it (export/product_startup.h).
bool LoadProductInfo(IMessenger& m);

// Reads "--name value" out of args; empty when absent.
std::string TakeOption(std::vector<std::string>& args, const std::string& name);

// What is wrong with the arguments left once every option was taken, given
// the options that take a value: one with nothing after it, one given twice,
// or one the program does not know.
std::string LeftoverText(const std::vector<std::string>& left, const std::vector<std::string>& valueOptions);

}  // namespace korvel::tools
