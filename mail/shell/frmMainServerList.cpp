// The server-mail list of the scanner window: account rows, a row for each header a run received with
// the server filter set's verdict, and notice rows. The mailer window's list of the same columns gets
// every row too while that window is loaded.
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTreeWidget>
#include <cmath>
#include <map>

#include "mail/filters/SpamSettings.h"
#include "mail/filters/frmFilters.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/shell/frmMain.h"
#include "platform/CodePage.h"
#include "platform/ZorbelComponent.h"
#include "shared/ui/SizeColumn.h"
#include "shared/ui/SortValue.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "frmMain";

QString Q(const std::string& text) { return platform::FromSystemText(text); }
std::string S(const QString& text) { return platform::ToSystemText(text); }

QColor FromBgr(int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Kilobytes to the nearest whole number, halves to the even one.
std::string StatusWord(clsMessage& m) {
    if (m.Deleted()) return m.BlockedSender || m.BlockedRecip ? "BLOCK" : "FAIL";
    if (m.Ignored) {
        m.setSubject("N/A");
        return "IGNORE";
    }
    return m.Suspicious ? "SPAM?" : "PASS";
}

QTreeWidgetItem* FindHeading(QTreeWidget* list, const QString& title) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, frmMain::kAccountTitleRole).toString() == title) return list->topLevelItem(i);
    return nullptr;
}

// Mouse releases over the list's rows reach the scanner window after the selection has moved.
class MouseUpFilter : public QObject {
public:
    explicit MouseUpFilter(frmMain* owner) : QObject(owner), owner_(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto button = static_cast<QMouseEvent*>(event)->button();
            QMetaObject::invokeMethod(owner_, [o = owner_, button] { o->ListServerMail_MouseUp(button); },
                                      Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    frmMain* owner_;
};
}  // namespace

void frmMain::ConnectServerList() {
    ListServerMail->setSortingEnabled(false);
    ListServerMail->header()->setSectionsClickable(true);
    connect(ListServerMail->header(), &QHeaderView::sectionClicked, this, &frmMain::ListServerMail_ColumnClick);
    ListServerMail->viewport()->installEventFilter(new MouseUpFilter(this));
    mnuRightClick = mnuServerList;
    auto entry = [this](const char* name) {
        QAction* a = mnuRightClick->findChild<QAction*>(QString::fromLatin1(name));
        if (!a) {
            a = mnuRightClick->addAction(QString::fromLatin1(name));
            a->setObjectName(QString::fromLatin1(name));
        }
        return a;
    };
    mnuReadMessage = entry("mnuReadMessage");
    mnuViewMsgSource = entry("mnuViewMsgSource");
    mnuEditThisFilter = entry("mnuEditThisFilter");
}

void frmMain::SetupListView() {
    ListServerMail->clear();
    if (IsMailerLoaded()) fMailer->ServerMailList()->clear();
    // The header pane shows what the list shows: the rows are gone, and the headers of one of them
    // with them (the pane's other texts, the reminders' or a notice, stay).
    SelectedRowKey.clear();
    if (!lblMessageNumber->text().isEmpty()) {
        txtHeaders->clear();
        lblMessageNumber->clear();
    }
    cSHAREDDelay().DoEventss();
}

void frmMain::AddServerToLists(const std::string& title) {
    AddServerToList(ListServerMail, title);
    if (IsMailerLoaded()) AddServerToList(fMailer->ServerMailList(), title);
}

void frmMain::AddServerToList(QTreeWidget* list, const std::string& title) {
    auto* row = new sort_value::Item(list);
    // A heading names its account and is no message: commands on it find no key and do nothing.
    row->setData(0, kAccountTitleRole, Q(title));
    row->setText(colFrom, Q(title));
    for (int c : {colAccnt, colMsg}) row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

void frmMain::ReplaceServerStatus(const std::string& title, const std::string& status, const std::string& tip) {
    lastServerStatus_ = status;
    DisplayServerStatus(ListServerMail, title, status, tip);
    if (IsMailerLoaded()) DisplayServerStatus(fMailer->ServerMailList(), title, status, tip);
}

void frmMain::DisplayServerStatus(QTreeWidget* list, const std::string& title, const std::string& status,
                                  const std::string& tip) {
    QTreeWidgetItem* row = FindHeading(list, Q(title));
    if (!row) {
        SharedLog().AddAction("Was trying to display " + status + " for server " + title);
        ErrorTrap("DisplayServerStatus", kModule)(MakeError(errs::InvalidCall));
        return;
    }
    row->setText(colSubject, Q(status));
    // A status that says why mail stays on the server is longer than the column: it is all there
    // under the pointer.
    row->setToolTip(colSubject, Q(tip.empty() ? status : tip));
}

void frmMain::AddNoticeToLists(const std::string& notice) {
    AddNoticeToList(ListServerMail, notice);
    if (IsMailerLoaded()) AddNoticeToList(fMailer->ServerMailList(), notice);
}

void frmMain::AddNoticeToList(QTreeWidget* list, const std::string& notice) {
    auto* row = new sort_value::Item(list);
    row->setText(colFrom, Q(notice));
}

void frmMain::AddMessageToLists(const std::shared_ptr<clsMessage>& Message) {
    clsMessage& m = *Message;
    ++RunHeaderCount;
    const int account = m.FromAccount();
    if (account >= 0 && account < int(AccountHeaderCounts.size())) ++AccountHeaderCounts[size_t(account)];
    if (!m.Deleted() && !m.Ignored && m.Bayes < modSubs::SpamSettings().SaveToSpamScore) ++GoodHeaderCount;
    if (modMailSubs::SuppressMessage(m, &MainSettings())) return;
    if (m.Deleted() && JunkCleaning) return;
    AddMessageToList(ListServerMail, m);
    if (IsMailerLoaded()) AddMessageToList(fMailer->ServerMailList(), m);
}

void frmMain::AddMessageToList(QTreeWidget* list, const clsMessage& Message) {
    // The status word may set the record's Subject ("N/A" for an ignored message) before it is shown.
    clsMessage& m = const_cast<clsMessage&>(Message);
    const std::string word = StatusWord(m);
    if (word == "PASS" || word == "SPAM?") NewMail = true;
    const int account = m.FromAccount();
    const long accountCount =
        account >= 0 && account < int(AccountHeaderCounts.size()) ? AccountHeaderCounts[size_t(account)] : 0;
    auto* row = new sort_value::Item(list);
    row->setData(0, Qt::UserRole, Q(m.MessageID()));
    row->setText(colStatus, Q(word));
    row->setText(colSize, Q(size_column::KilobyteText(m.Size())));
    row->setData(colSize, sort_value::Role, double(m.Size()));
    row->setText(colFrom, Q(m.From()));
    row->setText(colSubject, Q(m.Subject()));
    row->setText(colFilteredBy, Q(m.FilterReason));
    row->setText(colTo, Q(m.To_Email()));
    row->setText(colAccnt, Q(std::to_string(account)));
    row->setText(colMsg, Q(std::to_string(accountCount)));
    row->setText(colMsgNum, Q(std::to_string(RunHeaderCount)));
    for (int c : {colAccnt, colMsg}) row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    SetForeColor(m.Colour(), row);
}

void frmMain::SetForeColor(int32_t colour, QTreeWidgetItem* row) {
    const QColor c = FromBgr(colour);
    for (int i = 0; i < row->columnCount(); ++i) row->setForeground(i, c);
}

void frmMain::RedisplayServerMail() {
    ErrorTrap trap("RedisplayServerMail", kModule);
    AccountHeaderCounts.fill(0);
    RunHeaderCount = 0;
    GoodHeaderCount = 0;
    // The account rows' status ("3 messages") came from the server during the run and cannot be
    // rebuilt from the held headers, so it is carried over.
    std::map<std::string, std::pair<std::string, std::string>> accountStatus;   // status, tooltip
    for (int i = 0; i < ListServerMail->topLevelItemCount(); ++i)
        if (const QTreeWidgetItem* row = ListServerMail->topLevelItem(i); row->text(colStatus).isEmpty())
            accountStatus[row->data(0, kAccountTitleRole).toString().toStdString()] = {
                row->text(colSubject).toStdString(), row->toolTip(colSubject).toStdString()};
    SetupListView();
    int previous = -1;
    for (const auto& m : held_) {
        if (m->FromAccount() != previous) {
            const int n = m->FromAccount();
            const std::string title = AccountTitle(n);
            AddServerToLists(title);
            if (auto it = accountStatus.find(title); it != accountStatus.end() && !it->second.first.empty())
                ReplaceServerStatus(title, it->second.first, it->second.second);
        }
        previous = m->FromAccount();
        AddMessageToLists(m);
    }
}

void frmMain::RescanCachedMail() {
    ErrorTrap trap("RescanCachedMail", kModule);
    if (held_.empty()) return;
    // Every record is judged again before the list is rebuilt from them in arrival order.
    if (frmFilters* set = ServerFilterSet())
        for (const auto& m : held_) {
            // The last verdict's marks would otherwise stand beside the new one.
            m->Suspicious = false;
            m->setDestFolder({});
            m->AttachmentsFolder.clear();
            m->RunThisFile.clear();
            m->Bayes = 0;
            set->CheckMessage(*m, true);
        }
    RedisplayServerMail();
    ShowLargeS();
}

void frmMain::ListServerMail_ColumnClick(int column) {
    if (column == SortColumn)
        SortDescending = !SortDescending;
    else
        SortDescending = true;
    SortColumn = column;
    if (column == colStatus) {
        // Status has no meaningful text order: arrival order comes back, account rows and all.
        // (Turning the view's sorting off here would also leave the header deaf to later clicks.)
        ListServerMail->header()->setSortIndicatorShown(false);
        RedisplayServerMail();
        return;
    }
    ListServerMail->header()->setSortIndicatorShown(true);
    ListServerMail->sortItems(column, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void frmMain::ListServerMail_MouseUp(Qt::MouseButton button) {
    ErrorTrap trap("ListServerMail_MouseUp", kModule);
    SelectedRowKey.clear();
    QTreeWidgetItem* row = ListServerMail->currentItem();
    if (row && !row->isSelected()) row = nullptr;
    if (!row || row->text(colAccnt).isEmpty()) {
        if (Zorbel)
            Zorbel->ScanEvents();
        else
            txtHeaders->clear();
        return;
    }
    if (row->text(colMsg).isEmpty()) return;
    SelectedRowKey = S(row->data(0, Qt::UserRole).toString());
    const std::string msg = S(row->text(colMsg));
    const std::string server = MainSettings().sGet("SERVER" + S(row->text(colAccnt))).toString();
    if (button == Qt::LeftButton) {
        txtHeaders->clear();
        lblMessageNumber->clear();
        lblHeaders->setText("Message headers");
        if (auto held = HeldHeader(SelectedRowKey)) {
            lblMessageNumber->setText(Q("Msg: " + SelectedRowKey + " on " + server));
            txtHeaders->setPlainText(Q(held->Headers()));
        }
    } else if (button == Qt::RightButton) {
        mnuReadMessage->setText(Q("Read Message " + msg + " on " + server));
        mnuViewMsgSource->setText(Q("View Message " + msg + " Source"));
        const std::string filteredBy = S(row->text(colFilteredBy));
        mnuEditThisFilter->setText(Q("Edit Filter '" + filteredBy + "'"));
        mnuEditThisFilter->setVisible(filteredBy.rfind("Bayes", 0) != 0);
        mnuRightClick->popup(QCursor::pos());
    }
}
