#pragma once
// Short explanations shown the first times a situation arises, each with a "Don't show this again"
// box that silences it for good: the general hint window and the notice shown when the scanner
// window closes to the notification area. Both are modal and go through the dialog layer, so a test
// answers them in advance (field "chkDontShowAgain" = "1" ticks the box).
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class cSHAREDSettings;

class frmHint : public QDialog {
    Q_OBJECT
public:
    explicit frmHint(cSHAREDSettings& settings, QWidget* parent = nullptr);
    // Shows the text under the title unless the hint was silenced (SKIPHINT_ + setting name).
    void DisplayForm(const std::string& FormTitle, const std::string& vSettingName, const std::string& LabelText);

    QLabel* lblWarning = nullptr;
    QCheckBox* chkDontShowAgain = nullptr;
    QPushButton* cmdOK = nullptr;

private:
    void Form_Unload();
    cSHAREDSettings& settings_;
    std::string settingName_;
};

class frmSystrayNotice : public QDialog {
    Q_OBJECT
public:
    explicit frmSystrayNotice(cSHAREDSettings& settings, QWidget* parent = nullptr);
    // Shows the notice unless DontShowSystrayWarning is set.
    void Display();

    QCheckBox* chkDontShowAgain = nullptr;
    QPushButton* cmdOK = nullptr;

private:
    void Form_Unload();
    cSHAREDSettings& settings_;
};
