/*
 * Loads the ticket store's list file, reads each named ticket into a clsCMSTickets collection, and
 * shows one row per ticket that could be read. Each row keeps its ticket's position in the
 * collection under kTicketRole, so sorting the rows never breaks the link from a row to its
 * ticket. Editing and publishing both look the ticket up through that stored position. Every edit
 * rebuilds the collection and the rows from the files, so the list always shows what was last
 * saved. ShowTicketList runs the dialog modally.
 */
#include "mail/editor/frmCMSTicketList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mail/editor/EditorText.h"
#include "mail/editor/clsCMSTicket.h"
#include "mail/editor/modCMS.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/SortValue.h"
#include "shared/ui/cSharedGraphicsAPI.h"

using editor_text::Q;

namespace {
// Set to the collection's count just after each AddTicket, so the third ticket added carries 3;
// cTicket is given this same number.
constexpr int kTicketRole = Qt::UserRole + 1;   // the row's position in the ticket collection, from 1

// The colour constants are in 0x00BBGGRR order, so the low byte is red. For example, 0x008000
// gives red 0, green 0x80 and blue 0.
QColor FromBgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
}  // namespace

frmCMSTicketList::frmCMSTicketList(QWidget* parent) : QDialog(parent), tickets_(std::make_unique<clsCMSTickets>()) {
    setObjectName(QStringLiteral("frmCMSTicketList"));
    setWindowTitle(QStringLiteral("Ticket List"));
    auto* outer = new QVBoxLayout(this);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setHeaderLabels({QStringLiteral("Number"), QStringLiteral("Desc"), QStringLiteral("Priority"),
                                QStringLiteral("Status"), QStringLiteral("Date")});
    ListView1->header()->setSectionsClickable(true);
    ListView1->header()->setStretchLastSection(false);
    outer->addWidget(ListView1);
    auto* buttons = new QHBoxLayout;
    cmdExport = new QPushButton(QStringLiteral("Export Selected To Web"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdOK = new QPushButton(QStringLiteral("Exit"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    buttons->addWidget(cmdExport);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    outer->addLayout(buttons);
    resize(640, 400);

    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int c) { ListView1_ColumnClick(c); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelected(); });
    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        hide();
        done(QDialog::Accepted);
    });
    // The rows exist before the dialog is first shown, so the list is never empty merely because
    // it has not been filled yet.
    FillTicketList();
}

frmCMSTicketList::~frmCMSTicketList() = default;

void frmCMSTicketList::FillTicketList() {
    // Both the rows and the collection are cleared together, so a stored position can only ever
    // refer to a ticket from this fill. After a refill the rows come back in list-file order,
    // while descending_ keeps its value.
    ListView1->clear();
    tickets_->Clear();
    std::string list;
    cSharedFileSubs().LoadTextFile(modCMS::TicketListFile(), list);
    for (const std::string& name : editor_text::SplitLines(list)) {
        if (name.empty()) continue;
        // The list holds bare names; anything else would read a file outside the store.
        const std::string path = modCMS::TicketsFolder() + "/" + cSharedFileSubs::FileOnly(name);
        auto ticket = std::make_shared<clsCMSTicket>();
        // A missing file is turned into a FileNotFound error, so it goes down the same
        // log-and-skip path as a file that fails to load.
        Result<void> read = cSharedFileSubs().FileExists(path) ? ticket->Loadfile(path) : Result<void>(MakeError(errs::FileNotFound));
        if (!read) {
            SharedLog().AddAction("Skipping ticket file " + path + ": " + read.error().description + " (" +
                                      std::to_string(read.error().number) + ")",
                                  "FillTicketList", "frmCMSTicketList");
            continue;
        }
        // The full path is stored on the ticket, presumably so that a later save writes back to
        // the file it was read from.
        ticket->TicketFilename = path;
        tickets_->AddTicket(ticket);
        auto* item = new sort_value::Item(ListView1);
        item->setText(0, QString::number(ticket->TicketNumber));
        item->setText(1, Q(ticket->sDesc));
        item->setText(2, QString::number(ticket->iPriority));
        item->setText(3, ticket->bClosed ? QStringLiteral("closed") : QStringLiteral("open"));
        item->setForeground(3, FromBgr(ticket->bClosed ? kClosedColour : kOpenColour));
        item->setText(4, Q(ticket->sDate));
        // The Date column also carries a sort value under sort_value::Role, set beside its shown
        // text.
        item->setData(4, sort_value::Role, sort_value::DateCell(ticket->sDate));
        item->setData(0, kTicketRole, int(tickets_->TicketCount()));
    }
}

void frmCMSTicketList::ListView1_ColumnClick(int column) {
    descending_ = !descending_;
    ListView1->sortItems(column, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void frmCMSTicketList::EditSelected() {
    const ErrorTrap trap("ListView1_DblClick", "frmCMSTicketList");
    QTreeWidgetItem* item = ListView1->currentItem();
    // Under extended selection a ctrl-click can leave the current row deselected. In that case the
    // first selected row is edited instead, and nothing happens when no row is selected at all.
    if (!item || !item->isSelected()) {
        const auto selected = ListView1->selectedItems();
        if (selected.isEmpty()) return;
        item = selected.front();
    }
    // The edit runs inside Guard, so an error during it is handled through this method's trap, and
    // the list is still refilled afterwards.
    editor_text::Guard(trap, [&] { tickets_->cTicket(item->data(0, kTicketRole).toInt())->Edit(this); });
    FillTicketList();
}

void frmCMSTicketList::cmdExport_Click() {
    const ErrorTrap trap("cmdExport_Click", "frmCMSTicketList");
    // Each selected ticket is published inside its own Guard call. A failed publish passes its
    // error to the trap.
    for (QTreeWidgetItem* item : ListView1->selectedItems())
        editor_text::Guard(trap, [&] {
            if (Result<void> r = tickets_->cTicket(item->data(0, kTicketRole).toInt())->PublishToWeb(); !r) trap(r.error());
        });
}

void frmCMSTicketList::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (isMinimized()) return;
    const double tpp = cSharedGraphicsAPI::TwipsPerPixel(this);
    // Works in twips: 400 twips are kept back from the dialog width, and the rest is split 1/8,
    // 1/2, 1/8, 1/8 and 1/8 minus 200. For example, 800 px at 15 twips per pixel gives 12000 − 400
    // = 11600, which yields column widths of 96, 386, 96, 96 and 83 px.
    const double list = std::max(0.0, width() * tpp - 400);
    const double widths[5] = {list / 8, list / 2, list / 8, list / 8, list / 8 - 200};
    // The 16 px floor keeps a narrow window from producing zero or negative widths, which the last
    // column's −200 would otherwise cause.
    for (int c = 0; c < 5; ++c) ListView1->setColumnWidth(c, std::max(16, int(widths[c] / tpp)));
}

namespace modCMS {
void ShowTicketList(QWidget* parent) {
    // The dialog lives on the stack, so it is destroyed once exec returns.
    frmCMSTicketList list(parent);
    list.exec();
}
}  // namespace modCMS
