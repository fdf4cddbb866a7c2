/*
 * Builds the word-list dialog: a list widget that takes all the spare height, with an OK button
 * aligned right below it. The dialog is modal from the start, and the caller fills lstWords before
 * showing it.
 */
#include "mail/filters/frmList.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/cSHAREDDelay.h"

frmList::frmList(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmList"));
    setWindowTitle(QStringLiteral("Word List"));
    setWindowIcon(QApplication::windowIcon());
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lstWords = new QListWidget(this);
    lstWords->setObjectName(QStringLiteral("lstWords"));
    layout->addWidget(lstWords, 1);
    auto* row = new QHBoxLayout;
    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    row->addStretch(1);
    row->addWidget(cmdOK);
    layout->addLayout(row);
    // Hiding a dialog that is running exec() ends that exec(), so ShowModal returns to its caller.
    // RegularDoEvents from SharedDelay is called next, after the hide.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        hide();
        SharedDelay().RegularDoEvents();
    });
    resize(420, 380);
}
