#pragma once
// TDataSentakuBox "データ選択": the dialog in which the user picks the company
// data set to work on. It is started as the named process "KvDataSenkaku"
// (process_call.h) with a parameter text of name=value lines:
//   SyoriType   processing type 0 to 5 (this program: 3, selection only)
//   FormStyle   window style (added by the start: 2 for a modal start)
//   JyokenSet   fixed list conditions: DataType (-13: types 1 and 3),
//               CodeType, DataVer / DataVerMajor / DataVerMore
// On "F12:選択" (or Enter, or a double click) the chosen data set is checked
// and left in the environment settings: Env().selectedDataFolder (where it is
// opened: its folder, or for shared data its working folder) and
// Env().selectedListPath (its folder as registered); the outcome is 1.
// ESC or closing gives 2.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "dataselect/data_list_model.h"
#include "dataselect/data_sentaku_list_ctl.h"
#include "dataselect/kensaku_jyoken.h"
#include "dataselect/process_call.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace korvel {

namespace ui {
class TFunctionKeyBar;
enum class FKey;
}  // namespace ui

// Enters the dialog under "KvDataSenkaku" in the process registry.
class TServerSentakuBox;
class TDataPlaceBox;

void RegisterDataSelectionProcess();

class TDataSentakuBox : public QDialog, public IKvProcess {
    Q_OBJECT
public:
    explicit TDataSentakuBox(TDM& dm, QWidget* owner = nullptr);
    ~TDataSentakuBox() override;

    // ---- the process interface ----
    // Throws std::runtime_error for a processing type out of range.
    void SetParams(const std::vector<std::string>& lines) override;
    int Run(int mode) override;
    bool OwnsItself() const override { return ownsItself_; }

    // Reads the conditions, loads and filters the list and fills the grid;
    // Run does it before the dialog shows.
    void LoadList();
    // The selection as "F12:選択" makes it (for the current row).
    void SelectCurrent();
    // "ESC": closes with 2 after the previous selection was checked again.
    void Cancel();

    int SyoriType() const { return syoriType_; }
    int FormStyle() const { return formStyle_; }
    const TDataKensakuRec& ActiveConditions() const { return active_; }
    QTableView* Grid() const { return grid_; }
    TDataListModel* Model() const { return model_; }
    ui::TFunctionKeyBar* Keys() const { return keys_; }
    QLabel* TypeAheadBox() const { return typeAhead_; }
    QPushButton* InfoButton() const { return infoButton_; }
    QPushButton* RefreshButton() const { return refreshButton_; }
    QPushButton* SharedGetButton() const { return sharedGetButton_; }
    QPushButton* SharedPutButton() const { return sharedPutButton_; }
    QCheckBox* AutoSharedBox() const { return autoShared_; }
    QWidget* PlaceBar() const { return placeBar_; }
    int CurrentRow() const;
    // Called with the shared data selection before it opens (tests answer it).
    std::function<void(TServerSentakuBox&)> ServerSelectionHook;
    // The same for the data places dialog of "設定".
    std::function<void(TDataPlaceBox&)> PlaceBoxHook;
    QPushButton* PlaceSetupButton() const { return placeSetup_; }
    QComboBox* PlaceList() const { return places_; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    void ApplyKeyCaptions();
    void UpdateRowControls();
    void OnKey(ui::FKey key);
    void OnHeaderClicked(int column);
    void OnCellClicked(const QModelIndex& index);
    void OnPlaceChanged(int comboIndex);
    void OnPlaceSetup();
    void OnInfo();
    void OnRefresh();
    void OnSharedGet();
    void OnSharedPut();
    // "共有取得" on an empty slot: a data set of the shared data selection.
    void TakeSharedData(const TDataListRec& emptySlot);
    // The first empty slot of the loaded list when the grid shows none, else -1.
    int HiddenEmptySlot() const;
    void OnTypeAheadTimeout();

    void FillPlaces();
    void FitColumns();
    void ReloadList();
    void FillGrid(int keepRow);
    TDataGridRow GridRowOf(const TDataListRec& rec, int parentIndex, int childIndex) const;
    // The data set of a grid row as loaded (a parent, or one of its children).
    TDataListRec& LoadedRecOf(int gridRow);
    void RedrawRow(int gridRow);
    bool RowSelectable(int gridRow) const;

    // 1 data present and usable, 0 no data, -1 not usable, -2 blank path,
    // -3 damaged. Quiet: no messages (the check at cancel time).
    int CheckDataFolder(const std::string& path, bool quiet);
    void NewData(int gridRow, const std::string& localPath);
    // Re-reads one data set from its folder (the refresh of "更新"); false
    // when the row went away.
    bool RefreshLoadedRow(int parentIndex, int childIndex);
    int LockColumnClicked(int gridRow);

    TDM& dm_;
    std::unique_ptr<TDataSentakuListCtl> ctl_;
    TDataKensakuRec saved_;   // the search dialog's saved conditions
    TDataKensakuRec fixed_;   // from the call parameters
    bool hasFixed_ = false;
    TDataKensakuRec active_;  // used for the list
    TDataSentakuRecArray rows_;
    TDataListArray children_;
    TDataSentakuRecDispArray disp_;

    int syoriType_ = 0;
    int formStyle_ = 0;
    bool manualFree_ = false;
    std::string onlySaSyori_, onlySaBackupPath_;
    int currentPlace_ = 0;
    bool listEnabled_ = true;
    bool loaded_ = false;
    bool ownsItself_ = false;
    bool closing_ = false;
    std::string previousSelection_;

    TDataListModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    ui::TFunctionKeyBar* keys_ = nullptr;
    QLabel* typeAhead_ = nullptr;
    QTimer typeAheadTimer_;
    QString typeAheadText_;
    int typeAheadKeys_ = 0;
    QWidget* placeBar_ = nullptr;
    QComboBox* places_ = nullptr;
    std::vector<int> placeRecs_;
    QPushButton* placeSetup_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* searchCancelButton_ = nullptr;
    QPushButton* infoButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* sharedGetButton_ = nullptr;
    QPushButton* sharedPutButton_ = nullptr;
    QCheckBox* autoShared_ = nullptr;
};

}  // namespace korvel
