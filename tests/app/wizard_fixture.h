#pragma once
// The wizard as a user meets it: a demo installation made once per test
// program by korvel-admin, a session that points the process at it, and a
// script that answers the windows the wizard opens (logon, data selection,
// save dialog) while the wizard runs.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <vector>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/wizard_form.h"
#include "common/environment.h"
#include "tests/support/test_env.h"

namespace korvel::test {

struct DemoInstallation {
    std::string root;
    std::map<int, std::string> passwords;  // by operator code
    std::string DataFolder(int slot) const;
    std::string SystemDb() const;
    // Made on first use (korvel-admin demo), removed when the program ends.
    static const DemoInstallation& Get();
};

// Points the process at the demo installation with fresh environment
// settings; restores everything afterwards.
class WizardSession {
public:
    WizardSession();
    ~WizardSession();
    const DemoInstallation& demo;

private:
    TEnvironment savedEnv_;
    std::string savedRoot_;
};

// Steps run in order while the program's event loops run: each waits until
// its window is there, then acts on it.
class UiScript : public QObject {
public:
    UiScript();
    // Waits for a visible top-level window of class W that `match` accepts.
    // An action may open a modal window: the later steps run inside it.
    template <class W>
    UiScript& On(std::function<void(W&)> act, std::function<bool(W&)> match = {}) {
        steps_.push_back([act, match]() -> std::function<void()> {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* t = qobject_cast<W*>(w);
                if (!t || !t->isVisible() || (match && !match(*t))) continue;
                QPointer<W> p(t);
                return [act, p] {
                    if (p) act(*p);
                };
            }
            return {};
        });
        return *this;
    }
    // Runs `act` once `ready` holds.
    UiScript& When(std::function<bool()> ready, std::function<void()> act);
    bool Done() const { return steps_.empty(); }
    // After `limit` the script gives up: it fails the test and closes every
    // window, so that a program waiting for a step that never comes ends.
    void Deadline(std::chrono::seconds limit);
    std::size_t Left() const { return steps_.size(); }

private:
    void Poll();
    // A step gives its action once its window is there.
    std::deque<std::function<std::function<void()>()>> steps_;
    QTimer timer_;
    QTimer deadline_;
};

// Start options with these arguments (and program folder).
inline wizard::TStartOptions Options(std::vector<std::string> arguments = {}, std::string programFolder = {}) {
    wizard::TStartOptions o;
    o.arguments = std::move(arguments);
    o.programFolder = std::move(programFolder);
    return o;
}

// The wizard window while it is shown (null when none).
wizard::TForm1* ShownWizard();

// Steps a user takes: logs on with the operator's demo password; once the
// wizard waits for input (and `also` holds), `act` on it; in the data
// selection, picks the data set of `folder` with F12 (or leaves with Esc
// when `folder` is empty).
void LogOn(UiScript& script, int operatorCode);
void WhenReady(UiScript& script, std::function<void(wizard::TForm1&)> act,
               std::function<bool(wizard::TForm1&)> also = {});
// The data page lists a data set.
inline bool DataListed(wizard::TForm1& f) { return !f.DataInfoRows().empty(); }
void PickData(UiScript& script, const std::string& folder);
// Logs on, goes to the data page and opens the data selection there.
void LogOnToTheDataSelection(UiScript& script, int operatorCode);
// Clicks a button once the current event has been handled (a click that
// opens a modal window must not run inside a script step's caller).
void ClickLater(QAbstractButton* button);

// The elements of an intermediate file read with the libxml2 reader: the
// text of every element by its path ("REPORT/BASIC/KOMONSAKINAME"), and the
// elements directly below DATA.
struct IntermediateFile {
    std::map<std::string, std::string> texts;
    std::vector<std::string> forms;
};
IntermediateFile ReadIntermediateFile(const std::string& path);

}  // namespace korvel::test
