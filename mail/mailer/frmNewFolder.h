#pragma once
// "Add a Folder": the user names a new mail folder and picks the folder it goes under. The opener
// shows it modally and reads ParentNode, ParentPath and NewFolderName afterwards.
#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmNewFolder : public QDialog {
    Q_OBJECT
public:
    explicit frmNewFolder(QWidget* parent = nullptr);

    // 0 when cancelled; otherwise the chosen parent's position in the parent list plus 2.
    int ParentNode = 0;
    // The chosen parent as the list shows it, below the store root with '/' at both ends ("/Inbox/");
    // empty when cancelled. The folder is created from this path, never from a position.
    std::string ParentPath;
    // The cleaned name of the new folder.
    std::string NewFolderName;

    // Selects the first parent entry equal to Folder (trimmed, case-blind); else the selection stays.
    void ShowFolder(const std::string& Folder);


private:
    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();

    QComboBox* cmbParents = nullptr;
    QLineEdit* txtNewFolder = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
};
