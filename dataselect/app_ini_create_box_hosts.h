#pragma once
// The computer browser of the data server dialog: the computers this machine
// knows by name (its hosts file and its own name). A name the list lacks is
// typed into the dialog instead.
#include <string>
#include <vector>

#include <QDialog>

class QListWidget;

namespace korvel {

// Host names in the text of a hosts file ("address name alias ... # note"),
// then `ownName`; each once, in order of appearance. Names that are not plain
// host names (letters, digits, ".", "-", "_", at most 253 bytes) are left out.
std::vector<std::string> KnownHostNames(const std::string& hostsText, const std::string& ownName);
// The names of /etc/hosts and of this computer.
std::vector<std::string> KnownHosts();

// A list of computer names to choose from; closes with Accepted when one is
// chosen (double click or OK).
class TComputerBrowser : public QDialog {
    Q_OBJECT
public:
    TComputerBrowser(const std::vector<std::string>& names, QWidget* parent = nullptr);
    std::string Chosen() const;
    QListWidget* List() const { return list_; }

private:
    QListWidget* list_;
};

}  // namespace korvel
