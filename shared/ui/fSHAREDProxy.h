#pragma once
// How the program's internet transfers reach the internet: the system's own proxy settings,
// directly, or through a named proxy with an optional user and password (kept scrambled). Edits
// five keys of the main settings store; the download window applies them before each transfer.
#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class cSHAREDSettings;

class fSHAREDProxy : public QDialog {
    Q_OBJECT
public:
    explicit fSHAREDProxy(cSHAREDSettings& settings, QWidget* parent = nullptr);

    QRadioButton* optNamed;
    QRadioButton* optDefault;
    QRadioButton* optNoProxy;
    QGroupBox* fraProxy;
    QLineEdit* txtServer;
    QLineEdit* txtPort;
    QLineEdit* txtUser;
    QLineEdit* txtPassword;
    QLineEdit* txtPassword2;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdHelp;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void Form_Load();
    void ShowFrame();
    cSHAREDSettings& settings_;
};
