#pragma once
// The contacts window: the contact manager (view mode) and the recipient picker (select mode) over
// the address book, with adding, editing, deleting, a tag filter and the import of a comma-separated
// file. One window serves the whole run; it is shown modally and hidden by its result buttons.
#include <QDialog>
#include <string>
#include <vector>

#include "platform/Result.h"

class QComboBox;
class QFrame;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class clsContacts;

namespace modContactImport {
// Stores one contact per line of a comma-separated text whose first line names the columns. Gives
// the number of lines read; a failure is returned as an error (the book keeps what was stored).
Result<long> Import(clsContacts& book, const std::string& text);
}

class frmContacts : public QDialog {
    Q_OBJECT
public:
    explicit frmContacts(QWidget* parent = nullptr);

    // ---- results ----
    std::string SelectedEmail;
    std::string SelectedName;
    std::string SelectedKey;
    bool MultipleSelected = false;
    std::string MultipleEmails;

    void ShowSelectForm();
    void ShowViewForm();

    // Commands (public for the owners' menus and for tests).
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdImport_Click();
    void cmdSendSelected_Click();
    void cmdSendAll_Click();
    void cmdCancel_Click();
    void FillList(const std::string& filter);
    void RebuildTagFilter();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowForm(bool viewMode);
    void StoreSelected();
    void StoreMulti(const std::vector<QTreeWidgetItem*>& rows);
    void EditSelected();
    void Row_DblClick();
    std::string FilterText() const;

    QFrame* fraList = nullptr;
    QFrame* fraButtons = nullptr;
    QTreeWidget* lstContacts = nullptr;
    QComboBox* cmbTags = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdSendAll = nullptr;
    QPushButton* cmdSendSelected = nullptr;
    QMenu* mnuPopup = nullptr;
    bool viewMode_ = true;
    bool refilling_ = false;
};
