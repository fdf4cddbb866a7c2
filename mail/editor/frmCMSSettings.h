#pragma once
// The ticket store's settings: the acknowledgement's sender, the folder ticket pages are published
// to and the three response texts.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QTextEdit;

class frmCMSSettings : public QDialog {
    Q_OBJECT
public:
    explicit frmCMSSettings(QWidget* parent = nullptr);
    bool Cancelled = true;

    // Stores the boxes: the three keys, the three response files and the settings file.
    void SaveFields();

private:
    QLineEdit* txtReturnEmail = nullptr;
    QLineEdit* txtSenderName = nullptr;
    QLineEdit* txtWebPath = nullptr;
    QTextEdit* txtInitialResponse = nullptr;
    QTextEdit* txtProgress = nullptr;
    QTextEdit* txtClosed = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdExit = nullptr;
};
