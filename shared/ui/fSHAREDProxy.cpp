/*
 * Edits the proxy keys of the settings store. Form_Load fills the dialog from the store, and the
 * radio buttons show the server frame only for manual settings. OK rejects mismatched passwords,
 * then stores every field, with the password encrypted, and the type as 0 for system default, 2
 * for manual, and 1 for no proxy. Cancel stores nothing. These are the same keys the download
 * window reads in ApplyProxy.
 */
#include "shared/ui/fSHAREDProxy.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedDecrypt.h"
#include "shared/cSharedEncrypt.h"
#include "shared/ui/cSharedHelp.h"

namespace {
// Convert texts between the settings store's form and the dialog's QString.
QString Q(const std::string& s) { return platform::FromSystemText(s); }
std::string S(const QString& s) { return platform::ToSystemText(s); }

QRadioButton* Option(QWidget* parent, const char* name, const char* caption, const char* tip) {
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(name);
    o->setToolTip(tip);
    return o;
}
QLineEdit* Box(QWidget* parent, const char* name, bool secret = false) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(name);
    if (secret) t->setEchoMode(QLineEdit::Password);
    return t;
}
}  // namespace

fSHAREDProxy::fSHAREDProxy(cSHAREDSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    setObjectName("fSHAREDProxy");
    setWindowTitle("Proxy Setup");
    auto* lay = new QVBoxLayout(this);
    optNamed = Option(this, "optNamed", "Manual Settings", "Allows you to specify proxy settings manually");
    optDefault = Option(this, "optDefault", "System Default Proxy", "Uses your Internet Explorer settings");
    optNoProxy = Option(this, "optNoProxy", "No Proxy", "Switches off the proxy");
    lay->addWidget(optNamed);
    lay->addWidget(optDefault);
    lay->addWidget(optNoProxy);
    auto* frame = new QGroupBox("Proxy Settings", this);
    fraProxy = frame;
    fraProxy->setObjectName("fraProxy");
    auto* form = new QFormLayout(frame);
    txtServer = Box(frame, "txtServer");
    txtPort = Box(frame, "txtPort");
    txtUser = Box(frame, "txtUser");
    txtPassword = Box(frame, "txtPassword", true);
    txtPassword2 = Box(frame, "txtPassword2", true);
    form->addRow("Server:", txtServer);
    form->addRow("Port:", txtPort);
    form->addRow("User:", txtUser);
    form->addRow("Password:", txtPassword);
    form->addRow("Enter Again:", txtPassword2);
    lay->addWidget(fraProxy);
    auto* buttons = new QHBoxLayout;
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdHelp = new QPushButton("Help", this);
    cmdHelp->setObjectName("cmdHelp");
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    lay->addLayout(buttons);
    optNoProxy->setChecked(true);   // the design's choice until the settings say otherwise

    // Each toggle fires for both the button turned off and the one turned on. ShowFrame reads the
    // current state, so both calls agree.
    connect(optNamed, &QRadioButton::toggled, this, [this] { ShowFrame(); });
    connect(optDefault, &QRadioButton::toggled, this, [this] { ShowFrame(); });
    connect(optNoProxy, &QRadioButton::toggled, this, [this] { ShowFrame(); });
    connect(cmdOK, &QPushButton::clicked, this, &fSHAREDProxy::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &fSHAREDProxy::cmdCancel_Click);
    connect(cmdHelp, &QPushButton::clicked, this, [this] { SharedHelp().ShowHelp(0); });
    // Runs after the connections, so a loaded choice already shows or hides the frame. The
    // explicit ShowFrame covers the default choice, for which no toggle fires.
    Form_Load();
}

void fSHAREDProxy::ShowFrame() { fraProxy->setVisible(optNamed->isChecked()); }

void fSHAREDProxy::Form_Load() {
    bool ok = false;
    // A missing key gives 1, which selects No Proxy. A non-numeric value fails the ok test and
    // keeps the default choice.
    const long type = long(settings_.sGet("ProxyType", Variant(1L)).toLong(&ok));
    if (ok && type == 1) optNoProxy->setChecked(true);
    else if (ok && type == 0) optDefault->setChecked(true);
    else if (ok && type == 2) optNamed->setChecked(true);
    // Any other number keeps the design's choice.
    ShowFrame();
    txtPort->setText(Q(settings_.sGet("ProxyPort", Variant(std::string())).toString()));
    txtServer->setText(Q(settings_.sGet("ProxyServer", Variant(std::string())).toString()));
    txtUser->setText(Q(settings_.sGet("ProxyUser", Variant(std::string())).toString()));
    const std::string stored = settings_.sGet("ProxyPwd", Variant(std::string())).toString();
    // Both boxes get the same text, so OK with untouched fields passes the match check.
    const QString password = Q(stored.empty() ? stored : cSharedDecrypt().Decrypt(stored));
    txtPassword->setText(password);
    txtPassword2->setText(password);
}

void fSHAREDProxy::cmdOK_Click() {
    // On a mismatch, the dialog stays open and nothing is stored.
    if (txtPassword->text() != txtPassword2->text()) {
        platform::MsgBox("Your passwords don't match.  Please retype them.", platform::vbOKOnly, {}, this);
        return;
    }
    // The server fields are stored even when manual settings are not chosen, so they reappear if
    // the user selects them again later.
    settings_.StoreSetting("ProxyServer", S(txtServer->text()));
    settings_.StoreSetting("ProxyPort", S(txtPort->text()));
    settings_.StoreSetting("ProxyUser", S(txtUser->text()));
    settings_.StoreSetting("ProxyPwd", cSharedEncrypt().Encrypt(S(txtPassword->text())));
    settings_.StoreSetting("ProxyType", Variant(optDefault->isChecked() ? 0L : optNamed->isChecked() ? 2L : 1L));
    hide();
    QCoreApplication::processEvents();
    accept();
}

void fSHAREDProxy::cmdCancel_Click() {
    hide();
    QCoreApplication::processEvents();
    reject();
}
