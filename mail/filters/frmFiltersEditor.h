#pragma once
// The window of a filter set: the user edits the set's rule filters in place, one filter at a time,
// and the next judgement uses what was stored at once. Only "Save and Exit" and "Import Filters"
// write the set's rules file. The window belongs to its set for the whole run; leaving it hides it.
#include <QDialog>
#include <array>
#include <memory>
#include <string>

#include "shared/ui/UnsavedText.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class clsFilterNew;
class frmFilters;

class frmFiltersEditor : public QDialog, public UnsavedTextWindow {
    Q_OBJECT
public:
    explicit frmFiltersEditor(frmFilters& set, QWidget* parent = nullptr);
    ~frmFiltersEditor() override;

    static constexpr int kRows = 4;
    static constexpr int kNameLimit = 60;

    // Prepares the window for one set: title, lists, the set's filters, the first filter shown.
    void DisplayFilters(bool LocalFilters);
    // Selects the filter of that name (blanks and letter case aside) and shows the window modally.
    void ShowFilter(const std::string& FilterName);
    // Empties the form for a new filter.
    void ClearForm();
    // Shows the window modally; returns when the user leaves it.
    void ShowModal();

    bool EditFlag() const { return editFlag_; }
    // The program's Quit asks about a filter being edited as leaving the window does.
    bool HoldsUnsavedText() const override { return editFlag_; }
    bool MayLoseUnsavedText() override;
    bool LocalSet() const { return local_; }

    // The form's controls, for the callers that preset a new filter.
    QLineEdit* txtFilterName = nullptr;
    std::array<QCheckBox*, kRows> chkOn{};
    std::array<QFrame*, kRows> Frame2{};
    std::array<QComboBox*, kRows> cmbField{};
    std::array<QComboBox*, kRows> cmbComparison{};
    std::array<QLineEdit*, kRows> txtText{};
    QComboBox* cmbWhenMatched = nullptr;
    QComboBox* cmbMailFolders = nullptr;
    QComboBox* cmbCategory = nullptr;
    QLineEdit* txtDestFolder = nullptr;
    QCheckBox* chkStopProcessing = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QLineEdit* txtSearchString = nullptr;

    // Moves the filter at position From (1-based) so that it stands at position To.
    void MoveFilterFromTo(int From, int To);
    // False when a store check failed (its message has been shown).
    bool StoreFilter();

protected:
    void reject() override;

private:
    void BuildWindow();
    void FormLoad();
    void FillCombos(bool LocalFilters);
    void RefreshFilterList();
    void DisplaySelected();
    void DisplayFilter(const clsFilterNew& filter);
    void FindMailFolder(const std::string& folder);
    bool LoseChangesOK();
    void SearchString(int start);
    void SelectAction(int index);
    void HighlightAndReveal(int position);
    int HighlightedPosition() const;   // 1-based; 0 when none

    void ListView1_Click();
    void chkOn_Click(int row);
    void cmbWhenMatched_Click();
    void cmdDelete_Click();
    void cmdDuplicate_Click();
    void cmdTop_Click();
    void cmdBottom_Click();
    void cmdStep_Click(int by);
    void cmdFind_Click();
    void cmdNext_Click();
    void cmdImportFilters_Click();
    void cmdExportSharedFilters_Click();
    void cmdHelp_Click();
    void cmdSaveAndExit_Click();
    void cmdExitWithoutSave_Click();
    void Leave();

    frmFilters& set_;
    bool local_ = false;
    bool loaded_ = false;
    bool editFlag_ = false;
    bool filling_ = false;
    QGroupBox* Frame1 = nullptr;
};
