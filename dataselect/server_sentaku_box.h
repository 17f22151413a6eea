#pragma once
// TServerSentakuBox "共有データの選択": the data folders kept on a network
// drive that carries the product's shared folder, for "共有取得" on an empty
// slot of the data selection. A network drive is a mount point
// (platform/mounts.h); its server folder is mount point + "/" + shared folder
// name, and its rows live in SERVERDATALIST keyed by the mount point.
//
//   TServerSentakuBox box(dm, owner);
//   if (box.Open(Env().lastServerDrive) == 1) use(box.ChosenPath(), box.ChosenName());
//
// The drive finally used is left in Env().lastServerDrive.
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "dataselect/box_support.h"
#include "dataselect/data_list_model.h"
#include "dataselect/data_sentaku_list_ctl.h"
#include "dataselect/kensaku_jyoken.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableView;

namespace korvel {

namespace ui {
class TFunctionKeyBar;
enum class FKey;
}  // namespace ui

class TServerSentakuBox : public QDialog {
    Q_OBJECT
public:
    // At most this many areas on one drive.
    static constexpr int kMaxAreas = 2000;

    explicit TServerSentakuBox(TDM& dm, QWidget* owner = nullptr);
    ~TServerSentakuBox() override;

    // Finds the drives, selects `lastDrive` (else the first) and reads its
    // list, refreshing it when it is empty or the automatic flag is set.
    void Prepare(const std::string& lastDrive);
    // Prepare, then modal: 1 chosen, 2 cancelled.
    int Open(const std::string& lastDrive);

    const std::string& ChosenPath() const { return chosenPath_; }
    const std::string& ChosenName() const { return chosenName_; }
    const std::string& ServerFolder() const { return serverFolder_; }

    // "更新": ask first when `ask`, rebuild the list from the folders.
    void RefreshList(bool ask);
    // F4 "領域追加".
    void AddArea();
    // F12, Enter, double click.
    void SelectCurrent();
    // "共有割当".
    void ConnectDrive();

    QComboBox* DriveList() const { return drives_; }
    QTableView* Grid() const { return grid_; }
    TDataListModel* Model() const { return model_; }
    ui::TFunctionKeyBar* Keys() const { return keys_; }
    QPushButton* RefreshButton() const { return refreshButton_; }
    QPushButton* ConnectButton() const { return connectButton_; }
    QCheckBox* AutoRefreshBox() const { return autoRefresh_; }
    int CurrentRow() const;

    // Answers the area name question (a test answers in place of the user).
    TInputQuery InputQuery;

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void FillDrives(const std::string& wanted);
    void OnDriveChanged(int index);
    void ReadList(bool refreshWhenNeeded, const std::string& cursorPath = {});
    void FillGrid(const std::string& cursorPath);
    void FitColumns();
    void OnHeaderClicked(int column);
    void OnKey(ui::FKey key);
    void UpdateKeys();
    bool RowSelectable(int gridRow) const;

    TDM& dm_;
    std::unique_ptr<TDataSentakuListCtl> ctl_;
    TDataKensakuRec conditions_;
    std::vector<std::string> driveFolders_;
    std::string serverFolder_;
    std::string chosenPath_, chosenName_;
    TDataSentakuRecArray rows_;

    QComboBox* drives_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QCheckBox* autoRefresh_ = nullptr;
    TDataListModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    ui::TFunctionKeyBar* keys_ = nullptr;
};

}  // namespace korvel
