/*
 * Collects the host names this machine knows and offers them in a dialog so one can be picked.
 * KnownHosts reads at most 64 KiB of /etc/hosts and passes the text, with the computer's own name,
 * to KnownHostNames. KnownHostNames keeps each acceptable name once, in order of first appearance.
 * That list fills a TComputerBrowser; after exec, Chosen reads the list's current row.
 */
#include "dataselect/app_ini_create_box_hosts.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/ui_text.h"
#include "platform/system_info.h"

namespace korvel {
namespace {

// Accepts 1 to 253 characters drawn only from ASCII letters, digits, '.', '-' and '_'. Any other
// byte, including UTF-8 bytes, rejects the whole name.
bool IsHostName(const std::string& name) {
    if (name.empty() || name.size() > 253) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

}  // namespace

std::vector<std::string> KnownHostNames(const std::string& hostsText, const std::string& ownName) {
    std::vector<std::string> names;
    auto add = [&](const std::string& n) {
        if (IsHostName(n) && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    };
    std::istringstream in(hostsText);
    std::string line;
    while (std::getline(in, line)) {
        // Everything from the first '#' is dropped, so comment lines and trailing notes contribute
        // no names.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string address, name;
        // The first field is the address and is never a name; a line that is blank once its
        // comment is removed has no first field and is skipped.
        if (!(fields >> address)) continue;
        while (fields >> name) add(name);
    }
    // The own name comes last, so a hosts entry for this machine keeps its earlier position.
    add(ownName);
    return names;
}

std::vector<std::string> KnownHosts() {
    std::ifstream in("/etc/hosts");
    std::ostringstream text;
    // A hosts file of a few kilobytes is usual; more is not a hosts file.
    if (in) {
        // A single read of up to 64 KiB. gcount is the number of bytes that arrived: a smaller
        // file is taken whole, and a larger one is cut at 64 KiB, possibly in the middle of a
        // line. If the file cannot be opened, only the own name remains.
        std::string chunk(64 * 1024, '\0');
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text << chunk.substr(0, static_cast<std::size_t>(in.gcount()));
    }
    return KnownHostNames(text.str(), ComputerName());
}

TComputerBrowser::TComputerBrowser(const std::vector<std::string>& names, QWidget* parent) : QDialog(parent) {
    setWindowTitle(ui::Text("コンピュータの参照"));
    setFont(ui::ProportionalFont(13));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(ui::Text("サーバーのコンピュータを選択して下さい。サーバーのコンピュータがリストに無い場合は、"
                                      "[ｷｬﾝｾﾙ]を押してコンピュータ名を入力して下さい。"),
                             this);
    title->setWordWrap(true);
    layout->addWidget(title);
    list_ = new QListWidget(this);
    for (const auto& n : names) list_->addItem(ui::Text(n));
    // The first name starts out current, so OK works without the user first clicking a row.
    if (list_->count() > 0) list_->setCurrentRow(0);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(ui::Text("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // OK closes the dialog only when a row is current; with an empty list OK does nothing and only
    // Cancel closes.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (list_->currentItem()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click accepts directly; the clicked item is already the current one.
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(420, 320);
}

// Empty when no row is current, for example after an empty list was shown.
std::string TComputerBrowser::Chosen() const {
    return list_->currentItem() ? ui::ToStd(list_->currentItem()->text()) : std::string();
}

}  // namespace korvel
