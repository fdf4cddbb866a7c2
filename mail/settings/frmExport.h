#pragma once
// "Export Mail": the dialog of an export that was never finished. It keeps its choices (store
// folder, folders, date) but its Export button does nothing, and no command opens it.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmExport : public QDialog {
    Q_OBJECT
public:
    explicit frmExport(QWidget* parent = nullptr);

    QLineEdit* txtMessageStore = nullptr;
    QPushButton* cmdSelectStore = nullptr;
    QRadioButton* optAllFolders = nullptr;
    QRadioButton* optThisFolder = nullptr;
    QComboBox* cmbParents = nullptr;
    QCheckBox* chkRecursive = nullptr;
    QRadioButton* optAllMail = nullptr;
    QRadioButton* optNewerThan = nullptr;
    QLabel* lblMailDate = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdExit = nullptr;

public slots:
    void cmdSelectStore_Click();
    void cmdExit_Click();
};
