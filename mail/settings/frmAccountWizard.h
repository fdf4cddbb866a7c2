#pragma once
// The first-run account wizard: five pages that collect the first account (name, address, servers,
// user name and title) and a closing page. Its opener reads `Cancelled` once the modal display ends.
#include <QDialog>
#include <QVector>

class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;

class frmAccountWizard : public QDialog {
    Q_OBJECT
public:
    explicit frmAccountWizard(QWidget* parent = nullptr);

    // True when the user left by Cancel or the close box; false after Finish.
    bool Cancelled = false;

    int CurrentPage() const { return currentPage_; }
    QGroupBox* Frame1(int index) const { return frames_.value(index); }

    QLineEdit* txtName = nullptr;
    QLineEdit* txtEmail = nullptr;
    QLineEdit* txtPOP3 = nullptr;
    QLineEdit* txtSMTP = nullptr;
    QLineEdit* txtUsername = nullptr;
    QLineEdit* txtAccountName = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdCancel = nullptr;

public slots:
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdCancel_Click();
    // The close box ends here: the user left without finishing.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowPage();
    // The checks of the current page; shows the first failure's message.
    bool PageIsValid();

    QVector<QGroupBox*> frames_;
    int currentPage_ = 0;
};
