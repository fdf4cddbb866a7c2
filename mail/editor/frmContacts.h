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
// What an import did: contacts added, contacts already in the book that took the file's values, and
// the lines left out (numbered from 1, the header being line 1), each with the reason.
struct Report {
    struct Skip {
        long line = 0;
        std::string reason;
    };
    long Added = 0;
    long Updated = 0;
    std::vector<Skip> Skipped;
    // The text the user is shown at the end of an import.
    std::string Text() const;
};
// Stores one contact per record of a comma-separated text (quoted fields as RFC 4180 writes them;
// lines ending in CR LF, LF or CR) whose first record names the columns. A contact already in the
// book keeps what the file does not give it: its tags, and every field whose cell is empty. A
// failure is returned as an error (the book keeps what was stored).
Result<Report> Import(clsContacts& book, const std::string& text);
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
