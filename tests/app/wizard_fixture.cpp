/*
 * Test helpers that drive the wizard through its windows. A demo installation is built once per
 * test program by korvel-admin, and WizardSession points the machine root and Env() at it,
 * restoring both when destroyed. UiScript polls queued steps every 20 ms and runs each once its
 * condition holds, strictly in order. The helpers below add such steps, and ReadIntermediateFile
 * flattens an exported XML file for checks.
 */
#include "tests/app/wizard_fixture.h"

#include <filesystem>
#include <regex>
#include <stdexcept>

#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <libxml/xmlreader.h>

#include "common/app_info.h"
#include "dataselect/data_sentaku_box.h"
#include "dataselect/logon_box.h"
#include "dialogs/progress_dialog.h"
#include "platform/machine_root.h"
#include "platform/process.h"

namespace korvel::test {

std::string DemoInstallation::DataFolder(int slot) const {
    char buf[16];
    // Slot 8 gives "0008", and sixteen bytes fit any int.
    std::snprintf(buf, sizeof buf, "%04d", slot);
    return root + "/ProgramData/orvent/lumorazaimu/data/" + buf;
}

std::string DemoInstallation::SystemDb() const { return root + "/ProgramData/orvent/lumorazaimu/data/lmaccdef.fdb"; }

const DemoInstallation& DemoInstallation::Get() {
    // Function-local statics build the installation on first use and share it, and the folder,
    // declared first, outlives it.
    static TempDir dir;
    static DemoInstallation demo = [] {
        DemoInstallation d;
        d.root = dir.Path() + "/root";
        // The program uses the installation's own Firebird root.
        ProcessResult r = RunProcess({BinaryDir() + "/bin/korvel-admin", "demo", "--root", d.root},
                                     {{"FIREBIRD", ""}, {"KORVEL_ROOT", ""}});
        if (r.exitCode != 0) throw std::runtime_error("korvel-admin demo: " + r.output);
        std::regex line(R"(operator (\d+) \(.*\): password (\S+))");
        // Each matching output line maps the operator number to the password word after it.
        for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it)
            d.passwords[std::stoi((*it)[1])] = (*it)[2];
        return d;
    }();
    return demo;
}

WizardSession::WizardSession() : demo(DemoInstallation::Get()), savedEnv_(Env()), savedRoot_(MachineRoot()) {
    SetMachineRoot(demo.root);
    Env() = TEnvironment{};
}

WizardSession::~WizardSession() {
    Env() = savedEnv_;
    // With no root saved, KORVEL_ROOT is removed from the environment.
    if (savedRoot_.empty())
        unsetenv("KORVEL_ROOT");
    else
        SetMachineRoot(savedRoot_);
}

UiScript::UiScript() {
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // After the first timeout it fires every second, so windows that appear behind a closed
        // one are closed on later ticks.
        deadline_.setInterval(1000);
        ADD_FAILURE() << "the script gave up with " << steps_.size() << " steps left";
        steps_.clear();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        }
    });
    Deadline(std::chrono::seconds(180));
}

void UiScript::Deadline(std::chrono::seconds limit) {
    deadline_.start(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
}

UiScript& UiScript::When(std::function<bool()> ready, std::function<void()> act) {
    // Each step is a check that hands back its action once ready, and nothing before that.
    steps_.push_back([ready, act]() -> std::function<void()> { return ready() ? act : std::function<void()>(); });
    return *this;
}

void UiScript::Poll() {
    // Only the front step is checked, so a step that never becomes ready holds back every later
    // one until the deadline.
    if (steps_.empty()) return;
    std::function<void()> act = steps_.front()();
    if (!act) return;
    steps_.pop_front();
    // Run outside the timer's own call: a timer does not fire again while its
    // call runs, and the action may open windows with loops of their own.
    QMetaObject::invokeMethod(this, act, Qt::QueuedConnection);
}

wizard::TForm1* ShownWizard() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<wizard::TForm1*>(w); f && f->isVisible()) return f;
    return nullptr;
}

void ClickLater(QAbstractButton* button) {
    // A zero timer lets the current step return before a modal dialog opened by the click runs its
    // own loop. With the button as context, the click is dropped if the button is destroyed first.
    QTimer::singleShot(0, button, [button] { button->click(); });
}

void LogOn(UiScript& script, int operatorCode) {
    // at() throws for an operator the demo printed no password for.
    const std::string password = DemoInstallation::Get().passwords.at(operatorCode);
    script.On<TLogonBox>([operatorCode, password](TLogonBox& box) {
        box.CodeEdit()->setText(QString::number(operatorCode));
        box.PasswordEdit()->setText(QString::fromStdString(password));
        ClickLater(box.OkButton());
    });
}

void WhenReady(UiScript& script, std::function<void(wizard::TForm1&)> act, std::function<bool(wizard::TForm1&)> also) {
    script.When(
        [also] {
            wizard::TForm1* f = ShownWizard();
            // Ready means a visible, enabled wizard that finished logging on, with no progress
            // dialog or modal window showing, and that passes the extra test when one is given.
            return f && f->LogonDone() && f->isEnabled() && !f->xAnimeProgressDialog1->Shown() &&
                   !QApplication::activeModalWidget() && (!also || also(*f));
        },
        [act] { act(*ShownWizard()); });
}

void LogOnToTheDataSelection(UiScript& script, int operatorCode) {
    LogOn(script, operatorCode);
    WhenReady(script, [](wizard::TForm1& f) {
        f.Button2->click();
        ClickLater(f.btnDataSentaku);
    });
}

void PickData(UiScript& script, const std::string& folder) {
    script.On<TDataSentakuBox>([folder](TDataSentakuBox& box) {
        if (folder.empty()) {
            QTest::keyClick(&box, Qt::Key_Escape);
            return;
        }
        for (int row = 0; row < box.Model()->rowCount(); ++row)
            if (box.Model()->Row(row).Rec.LocalPath == folder || box.Model()->Row(row).Rec.PASNAME == folder) {
                box.Grid()->selectRow(row);
                box.Grid()->setCurrentIndex(box.Model()->index(row, 0));
                break;
            }
        QTest::keyClick(&box, Qt::Key_F12);
    });
}

IntermediateFile ReadIntermediateFile(const std::string& path) {
    // The file declares Shift_JIS and is written in its Windows form (CP932:
    // "①", "～"), which the plain Shift_JIS decoder refuses.
    IntermediateFile file;
    std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
        xmlReaderForFile(path.c_str(), "CP932", XML_PARSE_NONET | XML_PARSE_IGNORE_ENC), xmlFreeTextReader);
    if (!reader) throw std::runtime_error("cannot read " + path);
    std::vector<std::string> open;
    int r;
    while ((r = xmlTextReaderRead(reader.get())) == 1) {
        int type = xmlTextReaderNodeType(reader.get());
        const char* name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader.get()));
        if (type == XML_READER_TYPE_ELEMENT) {
            // Children of a second-level DATA element are listed as forms:
            // <R><DATA><F1/></DATA></R> lists "F1".
            if (open.size() == 2 && open[1] == "DATA") file.forms.push_back(name);
            // Empty elements get no end event, so they are not pushed.
            if (!xmlTextReaderIsEmptyElement(reader.get())) open.push_back(name);
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            open.pop_back();
        } else if (type == XML_READER_TYPE_TEXT) {
            std::string key;
            // Text is keyed by the open element path, such as "REPORT/BASIC/KOMONSAKINAME", and
            // pieces under one path are appended.
            for (const auto& e : open) key += (key.empty() ? "" : "/") + e;
            file.texts[key] += reinterpret_cast<const char*>(xmlTextReaderConstValue(reader.get()));
        }
    }
    if (r != 0) throw std::runtime_error("not well-formed: " + path);
    return file;
}

}  // namespace korvel::test
