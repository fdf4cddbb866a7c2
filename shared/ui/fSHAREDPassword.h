#pragma once
// Asks for one password and offers to remember it. Each question gets a window of its own; what the
// caller does with a remembered password is its own business.
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class fSHAREDPassword : public QDialog {
    Q_OBJECT
public:
    explicit fSHAREDPassword(QWidget* parent = nullptr);

    // Read after the window has closed. Only OK answers: a window that goes without it (the
    // program ending under it, the session's end) is cancelled.
    bool Cancelled = true;
    bool Remember = false;

    void setPrompt(const std::string& text);
    void setPassword(const std::string& text);
    std::string Password() const;

    QLabel* lblPrompt;
    QLabel* Label1;
    QLineEdit* txtPW;
    QCheckBox* chkRemember;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;   // Esc

private:
    bool closingByCode_ = false;
};
