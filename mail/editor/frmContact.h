#pragma once
// One address-book entry for editing, or an empty form for a new entry.
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

class frmContact : public QDialog {
    Q_OBJECT
public:
    explicit frmContact(QWidget* parent = nullptr);

    // Shows the entry stored under Key (an empty form for a key that is not in the book), modally.
    void EditContact(const std::string& Key);
    QLineEdit* Box(const char* name) const;

private:
    void cmdSave_Click();
    void CopyAddress(bool business);

    QLabel* lblKey = nullptr;
};
