#pragma once
// The ten texts the message window inserts on Alt and a digit, kept in the main settings.
#include <QDialog>

class QLineEdit;

class frmShortcuts : public QDialog {
    Q_OBJECT
public:
    explicit frmShortcuts(QWidget* parent = nullptr);
    // Box i (0 to 9) serves the digit i + 1, the last box the digit 0.
    QLineEdit* Box(int index) const { return txtSC[index]; }

private:
    void cmdOK_Click();
    QLineEdit* txtSC[10] = {};
};
