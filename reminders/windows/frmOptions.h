#pragma once
// The component's options: the data folder, single-user or networked mode with the user's ID and the
// shared folder, the date style, the alarm sound and three switches; in networked mode also the list
// of users who share events through the shared folder (ZorbelShared.ini).
#include <QDialog>
#include <string>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace zorbel {

class frmOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmOptions(QWidget* parent = nullptr);
    ~frmOptions() override;

    bool Abort = false;

    std::string SharedIniPath() const;
    void ReadSharedIni();
    void WriteSharedIni();

    void cmdSave_Click();
    void cmdAbort_Click();
    void cmdAddUser_Click();
    void cmdDel_Click();
    void cmdDatapath_Click();
    void cmdPickWav_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();

    QLineEdit* txtDatapath;
    QPushButton* cmdDatapath;
    QCheckBox* chkNoAutoBackups;
    QCheckBox* chkSilentStart;
    QCheckBox* chkDisableAutoUpdate;
    QGroupBox* Frame3;
    QCheckBox* chkNoSound;
    QPushButton* cmdPickWav;
    QLineEdit* txtAlarmWav;
    QRadioButton* optNetworked;
    QRadioButton* optSingle;
    QGroupBox* Frame2;
    QLineEdit* txtSharedDBPath;
    QListWidget* lstUsers;
    QPushButton* cmdReload;
    QPushButton* cmdDel;
    QPushButton* cmdAddUser;
    QLineEdit* txtOwner;
    QGroupBox* Frame1;
    QRadioButton* optUSDate;
    QRadioButton* optEuroDate;
    QPushButton* cmdHomePage;
    QPushButton* cmdAbort;
    QPushButton* cmdSave;
};

}  // namespace zorbel
