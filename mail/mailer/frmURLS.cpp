/*
 * Shows a list of links in a separate window. AddUrl puts each link in as one row: the description
 * is the visible text and the address is kept in the item's data under kUrlRole. A click first
 * sets the list's tooltip to that address and then passes it to Opener. Each time the window is
 * shown, the first row is selected, and resizing stretches the single column to fill the list.
 * Exit only hides the window, so its rows remain.
 */
#include "mail/mailer/frmURLS.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedWWW.h"

namespace {
// This is a role of its own, so the address is kept apart from the displayed text.
constexpr int kUrlRole = Qt::UserRole + 1;
}

frmURLS::frmURLS(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmURLS"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowIcon(QApplication::windowIcon());
    auto* outer = new QVBoxLayout(this);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(1);
    ListView1->setHeaderHidden(true);
    ListView1->setRootIsDecorated(false);
    outer->addWidget(ListView1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    buttons->addWidget(cmdExit);
    outer->addLayout(buttons);
    resize(360, 280);
    // The default opener passes the window's native id together with the address.
    Opener = [this](const std::string& url) { cSharedWWW().WebSiteVisit(long(winId()), url); };
    // The tooltip is updated before the link opens.
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] {
        ListView1_ItemClick();
        ListView1_Click();
    });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
}

void frmURLS::ClearAll() { ListView1->clear(); }

void frmURLS::AddUrl(const std::string& Url, const std::string& Desc) {
    auto* item = new QTreeWidgetItem(ListView1);
    item->setText(0, platform::FromSystemText(Desc));
    item->setData(0, kUrlRole, platform::FromSystemText(Url));
}

void frmURLS::ListView1_Click() {
    const ErrorTrap trap("ListView1_Click", "frmURLS");
    QTreeWidgetItem* item = ListView1->currentItem();
    // A current item that is not selected does nothing.
    if (!item || !item->isSelected()) return;
    // An exception from Opener is handed to the trap as an InvalidCall run error carrying its
    // message, so it does not leave the slot.
    try {
        Opener(platform::ToSystemText(item->data(0, kUrlRole).toString()));
    } catch (const std::exception& e) {
        trap(RunError{errs::InvalidCall, e.what()});
    }
}

void frmURLS::ListView1_ItemClick() {
    QTreeWidgetItem* item = ListView1->currentItem();
    if (!item) return;
    const QString url = item->data(0, kUrlRole).toString();
    // The tooltip is set only when the address differs from the current one.
    if (ListView1->toolTip() != url) ListView1->setToolTip(url);
}

void frmURLS::cmdExit_Click() {
    hide();
    cSHAREDDelay().DoEventss();
}

void frmURLS::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // On an empty list, nothing gets selected.
    if (ListView1->topLevelItemCount() > 0) {
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
        ListView1->topLevelItem(0)->setSelected(true);
    }
}

void frmURLS::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The column follows the viewport's width, so descriptions can use the full width of the list.
    ListView1->setColumnWidth(0, ListView1->viewport()->width());
}
