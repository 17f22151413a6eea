#pragma once
// TDataPlaceBox "データの場所の設定": the data-management folders of the data
// server (client/server mode). Place 0 is the standard place (its data list
// is DATALIST); places 1 to 99 are further folders (the data root folder
// followed directly by 01 to 99), each with its own rows in DATALIST_EX. A
// place is in use while it has a name. Every change is saved at once, so
// closing the dialog keeps it.
//
// The data selection reads the named places through the lookups:
//   TDataPlaceBox places(dm);
//   places.LoadPlaces(true);
//   for (int i = 0; places.PlaceRecOfIndex(i) >= 0; ++i) ...
#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "dataselect/box_support.h"

class QLabel;
class QPushButton;
class QTableView;

namespace korvel {

class TDM;

namespace ui {
class TFunctionKeyBar;
enum class FKey;
}  // namespace ui

struct TDataPlaceRec {
    std::int32_t REC = 0;
    std::int32_t State = 0;  // 0 unchanged, 1 newly named, 2 changed, 9 removed
    std::int32_t ORDERKBN = 0;
    std::string PATH;
    std::string NAME;
    std::string YOBI;
};
using TDataPlaceList = std::vector<TDataPlaceRec>;

class TDataPlaceModel;

class TDataPlaceBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPlaceCount = 100;
    static constexpr int kSlotCount = 120;

    explicit TDataPlaceBox(TDM& dm, QWidget* owner = nullptr);
    ~TDataPlaceBox() override;

    // Reads the places (first filling an incomplete DATAPLACEMAN), only the
    // named ones when `namedOnly`. A failure is reported and leaves the list
    // empty.
    bool LoadPlaces(bool namedOnly);
    const TDataPlaceList& Places() const { return places_; }

    // Loads every place and puts the cursor on `currentPlace`.
    void Prepare(int currentPlace);
    // Prepare, then modal; 1 after "閉じる".
    int Open(int currentPlace);

    // Lookups over the places loaded last (the named ones, for the data
    // selection).
    std::string PlaceNamesText() const;          // NAME + "\r" each
    int PlaceRecOfIndex(int index) const;        // -1 out of range
    std::string PlaceFolderOfIndex(int index) const;
    int IndexOfPlaceRec(int rec) const;          // -1 absent
    std::string PlaceFolderOfRec(int rec) const;

    // The keys of the cursor row.
    void NewPlace();     // F2
    void RenamePlace();  // F3
    void RemovePlace();  // F5
    void MoveUp();
    void MoveDown();

    QTableView* Grid() const { return grid_; }
    ui::TFunctionKeyBar* Keys() const { return keys_; }
    QPushButton* UpButton() const { return upButton_; }
    QPushButton* DownButton() const { return downButton_; }
    QPushButton* CloseButton() const { return closeButton_; }
    int CurrentRow() const;
    // The name of place 0 for a data root folder: the folder itself, or
    // "標準の場所" when it does not fit the 40 bytes of NAME.
    static std::string StandardPlaceName(const std::string& dataRoot);

    // Answers the name questions (a test answers in place of the user).
    TInputQuery InputQuery;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWindow();
    void UpdateKeys();
    void OnKey(ui::FKey key);
    // Writes the changed places in one transaction; a failure is reported and
    // the list read again.
    bool Save();
    void SaveRows();
    void Swap(int row, int other);
    void ShowPlaces(int cursorRow);
    bool FillMissingPlaces();

    TDM& dm_;
    TDataPlaceList places_;
    TDataPlaceModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    ui::TFunctionKeyBar* keys_ = nullptr;
    QPushButton* upButton_ = nullptr;
    QPushButton* downButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

}  // namespace korvel
