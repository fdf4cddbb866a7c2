/*
 * Lays out the user form: name, address and masked password boxes, three level ticks, lists of
 * owned and watched tickets, and a search box with a Find button. The constructor keeps no
 * pointers and connects no signals. Each widget can be reached only through the object name given
 * to it here, and nothing is read back from the form.
 */
#include "mail/editor/frmCMSUser.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

frmCMSUser::frmCMSUser(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCMSUser"));
    setWindowTitle(QStringLiteral("CMS Users"));
    auto* grid = new QGridLayout(this);
    // Sets the object name and returns the same widget, so that creating, naming and adding a
    // widget fit into one expression.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), named(new QLineEdit(this), "txtName"));
    form->addRow(QStringLiteral("Email:"), named(new QLineEdit(this), "txtEmail"));
    auto* password = named(new QLineEdit(this), "txtPassword");
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password:"), password);
    // The form spans both grid columns, so the Owns and Watching lists below can sit side by side
    // in columns 0 and 1.
    grid->addLayout(form, 0, 0, 1, 2);
    auto* levels = new QHBoxLayout;
    levels->addWidget(named(new QCheckBox(QStringLiteral("User"), this), "chkUser"));
    levels->addWidget(named(new QCheckBox(QStringLiteral("Moderator"), this), "chkModerator"));
    levels->addWidget(named(new QCheckBox(QStringLiteral("Admin"), this), "chkAdmin"));
    grid->addLayout(levels, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Owns:"), this), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Watching:"), this), 2, 1);
    grid->addWidget(named(new QListWidget(this), "lstOwns"), 3, 0);
    grid->addWidget(named(new QListWidget(this), "lstWatching"), 3, 1);
    auto* search = new QHBoxLayout;
    search->addWidget(named(new QLineEdit(this), "txtSearch"));
    search->addWidget(named(new QPushButton(QStringLiteral("Find"), this), "cmdFind"));
    grid->addLayout(search, 4, 0, 1, 2);
}

void frmCMSUser::NewUser(const std::string& Name, const std::string& Email) {
    (void)Name;
    (void)Email;
}
