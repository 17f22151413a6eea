/*
 * Builders shared by the data selection dialogs: the window frame and layout, key tests for
 * keyPressEvent filters, the configured row grid, the busy progress window and a one-line input
 * box. Each builder returns a widget or layout whose ownership passes to the given owner, or a
 * unique_ptr for the progress window. The caller fills in the content. The input box is returned
 * as a TInputQuery function, so a dialog can store it and a test can swap it.
 */
#include "dataselect/box_support.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "dialogs/progress_dialog.h"
#include "dialogs/ui_text.h"
#include "dialogs/ui_window.h"

namespace korvel {

QVBoxLayout* MakeBoxLayout(QDialog* box, const std::string& caption) {
    box->setWindowTitle(ui::Text(caption));
    box->setFont(ui::ProportionalFont(13));
    box->setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(box);
    // Margins and spacing go through ui::Scaled, so they grow together with the display scaling
    // rather than staying fixed pixel counts.
    layout->setContentsMargins(ui::Scaled(8), ui::Scaled(8), ui::Scaled(8), ui::Scaled(8));
    layout->setSpacing(ui::Scaled(6));
    return layout;
}

bool IsEnterKey(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// A keyPressEvent override returns early when this is true, so QDialog's handling never sees Esc,
// Return or Enter.
bool KeyBarOrGridKey(const QKeyEvent* event) { return event->key() == Qt::Key_Escape || IsEnterKey(event); }

QTableView* MakeRowGrid(QWidget* owner, const char* name, QAbstractItemModel* model, const QColor& cursor,
                        bool stretchLast, Qt::TextElideMode elide) {
    auto* grid = new QTableView(owner);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With Tab navigation off, Tab moves the focus out of the grid instead of stepping from cell
    // to cell.
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->hide();
    // Fixes the row height at a scaled 20 pixels; together with setWordWrap(false) this keeps
    // every row on one line.
    grid->verticalHeader()->setDefaultSectionSize(ui::Scaled(20));
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setStretchLastSection(stretchLast);
    grid->setWordWrap(false);
    grid->setTextElideMode(elide);
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Highlight, cursor);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    // The Inactive colour group is the one Qt uses when the grid lacks focus; setting it as well
    // keeps the cursor row coloured when the focus moves elsewhere.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, cursor);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    grid->setPalette(pal);
    return grid;
}

// Returns the dialog configured but not shown; showing and running it are left to the caller.
std::unique_ptr<ui::TxAnimeProgressDialog> MakeProgress(const char* caption, const char* text, bool cancel) {
    auto p = std::make_unique<ui::TxAnimeProgressDialog>();
    p->SetCaption(ui::Text(caption));
    p->SetInfoLabel(ui::Text(text));
    p->SetCancelBtnShow(cancel);
    p->SetCommonAVI(ui::TCommonAVI::aviBusy);
    return p;
}

// The lambda captures only the owner pointer, so the owner must still exist each time the query is
// called.
TInputQuery QtInputQuery(QWidget* owner) {
    return [owner](const TInputRequest& request, std::string& value) {
        // The box lives on the stack for one call; its label, field and buttons are its children
        // and are destroyed when the call returns.
        QDialog box(owner);
        box.setWindowTitle(ui::Text(request.caption));
        box.setFont(ui::ProportionalFont(13));
        auto* layout = new QVBoxLayout(&box);
        layout->addWidget(new QLabel(ui::Text(request.prompt), &box));
        auto* edit = new QLineEdit(ui::Text(value), &box);
        edit->setObjectName("input");
        // A maxLength of 0 or less leaves the field at Qt's default limit.
        if (request.maxLength > 0) edit->setMaxLength(request.maxLength);
        edit->setToolTip(ui::Text(request.hint));
        edit->setMinimumWidth(ui::Scaled(300));
        // The starting value is selected, so typing replaces it and Enter keeps it.
        edit->selectAll();
        layout->addWidget(edit);
        auto* buttons = new QDialogButtonBox(&box);
        buttons->addButton(ui::Text("OK"), QDialogButtonBox::AcceptRole);
        buttons->addButton(ui::Text("キャンセル"), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
        layout->addWidget(buttons);
        // On cancel the caller's value is left untouched; it is overwritten only on accept.
        if (box.exec() != QDialog::Accepted) return false;
        value = ui::ToStd(edit->text());
        return true;
    };
}

}  // namespace korvel
