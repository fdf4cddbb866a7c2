/*
 * A modal password prompt: the caller sets the prompt and an optional preset password, runs the
 * dialog, then reads Cancelled, Remember and Password. OK records Remember and accepts the dialog.
 * Esc, the Cancel button and the close box all go through cmdCancel_Click, which clears the text
 * and marks the dialog cancelled. Text passes through the platform text conversions in both
 * directions.
 */
#include "shared/ui/fSHAREDPassword.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/CodePage.h"
#include "shared/cSHAREDDelay.h"

fSHAREDPassword::fSHAREDPassword(QWidget* parent) : QDialog(parent) {
    setObjectName("fSHAREDPassword");
    setModal(true);
    setWindowTitle("Enter password or ESC to cancel");
    // The program's icon is the application's; the scanner window carries the same one.
    setWindowIcon(QApplication::windowIcon());

    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName("lblPrompt");
    lblPrompt->setWordWrap(true);
    Label1 = new QLabel("Password:", this);
    Label1->setObjectName("Label1");
    txtPW = new QLineEdit(this);
    txtPW->setObjectName("txtPW");
    txtPW->setEchoMode(QLineEdit::Password);
    // Every typed character shows as "*", whatever the style's own mask character is.
    txtPW->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
    Label1->setBuddy(txtPW);
    chkRemember = new QCheckBox("Remember Password", this);
    chkRemember->setObjectName("chkRemember");
    chkRemember->setChecked(false);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblPrompt, 0, 0, 1, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(txtPW, 1, 1);
    grid->addWidget(chkRemember, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setTabOrder(txtPW, chkRemember);
    setTabOrder(chkRemember, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    txtPW->setFocus();

    connect(cmdOK, &QPushButton::clicked, this, &fSHAREDPassword::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &fSHAREDPassword::cmdCancel_Click);
}

void fSHAREDPassword::setPrompt(const std::string& text) { lblPrompt->setText(platform::FromSystemText(text)); }
void fSHAREDPassword::setPassword(const std::string& text) { txtPW->setText(platform::FromSystemText(text)); }
std::string fSHAREDPassword::Password() const { return platform::ToSystemText(txtPW->text()); }

void fSHAREDPassword::cmdOK_Click() {
    Cancelled = false;
    Remember = chkRemember->isChecked();
    // A close event that arrives while the dialog is accepting must not run the cancel path. That
    // path would overwrite Cancelled and clear the password.
    closingByCode_ = true;
    accept();   // hides the window and ends the modal loop
    closingByCode_ = false;
    cSHAREDDelay().newDoEvents();
}

void fSHAREDPassword::cmdCancel_Click() {
    // After any cancel, Password() returns an empty text.
    txtPW->clear();
    Cancelled = true;
    Remember = false;
    closingByCode_ = true;
    // The base reject is called directly because the override calls this method and would recurse.
    QDialog::reject();
    closingByCode_ = false;
    cSHAREDDelay().newDoEvents();
}

// Esc sets Cancelled, Remember and the cleared text exactly as the Cancel button does.
void fSHAREDPassword::reject() { cmdCancel_Click(); }

void fSHAREDPassword::closeEvent(QCloseEvent* event) {
    // The close box cancels. The window's own buttons close it by code, which runs nothing more.
    if (!closingByCode_) cmdCancel_Click();
    event->accept();
}
