#pragma once
// korvel-admin serve: prepares a Firebird server of this machine to be the
// data server of an installation, so that the wizard on other computers can
// work in client/server mode. What it touches is given, so that the same
// steps serve the machine's system service and a private server:
//   firebirdRoot  the server's root folder (its firebird.conf; the server
//                 procedures read their scope, korvel_udr.conf, from there)
//   udrFolder     where that server loads UDR modules
//   securityDb    the server's security database (the database login)
//   port, bind    where it listens (bind: an address, or empty for every
//                 interface of the machine)
//   service       the system service to restart afterwards ("" none)
//   owner         the user the server runs as, who must be able to read and
//                 write the installation's databases ("" leaves them as they are)
#include <string>
#include <vector>

namespace korvel::admin {

struct ServeSetup {
    std::string firebirdRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
    std::string udrFolder;  // empty: firebirdRoot + "/plugins/udr"
    std::string securityDb = "/var/lib/firebird/3.0/system/security3.fdb";
    int port = 3050;
    std::string bind;
    std::string service = "firebird3.0";
    std::string owner = "firebird";
    std::string hostName;  // told to the clients; empty: this machine's name
};

// Does every step for the open installation (its configuration loaded) and
// returns what was done and what a client needs, one line each. Throws with
// the step that failed.
std::vector<std::string> Serve(const ServeSetup& setup);

// Gives `path`, and all below it, to the user and group that own the data
// root, when it lies in the data root or one of its data places and this
// program runs as root: what the tools make on a data server stays the
// server's to open. Nothing happens while root owns the data root (no
// server set up, or --owner none).
void GiveToDataOwner(const std::string& path);

// The lines of a firebird.conf with each `settings` key set (an active line
// replaced in place, else appended); commented lines stay as they are.
std::string WithSettings(const std::string& confText, const std::vector<std::pair<std::string, std::string>>& settings);

}  // namespace korvel::admin
