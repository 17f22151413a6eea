#include "dataselect/box_support.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/progress_dialog.h"
#include "dialogs/ui_text.h"
#include "dialogs/ui_window.h"

namespace korvel {

std::unique_ptr<ui::TxAnimeProgressDialog> MakeProgress(const char* caption, const char* text, bool cancel) {
    auto p = std::make_unique<ui::TxAnimeProgressDialog>();
    p->SetCaption(ui::Text(caption));
    p->SetInfoLabel(ui::Text(text));
    p->SetCancelBtnShow(cancel);
    p->SetCommonAVI(ui::TCommonAVI::aviBusy);
    return p;
}

TInputQuery QtInputQuery(QWidget* owner) {
    return [owner](const TInputRequest& request, std::string& value) {
        QDialog box(owner);
        box.setWindowTitle(ui::Text(request.caption));
        box.setFont(ui::ProportionalFont(13));
        auto* layout = new QVBoxLayout(&box);
        layout->addWidget(new QLabel(ui::Text(request.prompt), &box));
        auto* edit = new QLineEdit(ui::Text(value), &box);
        edit->setObjectName("input");
        if (request.maxLength > 0) edit->setMaxLength(request.maxLength);
        edit->setToolTip(ui::Text(request.hint));
        edit->setMinimumWidth(ui::Scaled(300));
        edit->selectAll();
        layout->addWidget(edit);
        auto* buttons = new QDialogButtonBox(&box);
        buttons->addButton(ui::Text("OK"), QDialogButtonBox::AcceptRole);
        buttons->addButton(ui::Text("キャンセル"), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
        layout->addWidget(buttons);
        if (box.exec() != QDialog::Accepted) return false;
        value = ui::ToStd(edit->text());
        return true;
    };
}

}  // namespace korvel
