// The server-mail list's row menu and double-click: training the word tables with listed headers,
// blocking and ignoring their senders and recipients, fetching one message from its server, bouncing,
// and opening the filter editor on a row. Every change to the lists or the word tables ends with a
// rebuild of the list, so the rows show the new verdicts.
#include <unordered_set>
#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <algorithm>

#include "mail/filters/frmFilters.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/shell/frmMain.h"
#include "mail/transport/frmGetMail.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedLogging.h"

namespace {
// Module name handed to every ErrorTrap in this file, so any error it reports is tagged with
// "frmMain".
constexpr const char* kModule = "frmMain";

using mail_text::ReplaceAll;

// Turns Qt text from the list's cells and item data into the system text that the settings,
// filters and records work in.
std::string S(const QString& text) { return platform::ToSystemText(text); }
// Builds a new string from the trimmed view, so the result stays valid even when the argument was
// a temporary string.
std::string Trim(std::string_view text) { return std::string(mail_text::TrimSpaces(text)); }

// The row's key is kept in column 0 under Qt::UserRole, not in any visible text. A row with no key
// yields an empty string, which every caller here treats as "skip this row".
std::string RowKey(const QTreeWidgetItem* row) { return S(row->data(0, Qt::UserRole).toString()); }

// Red, orange and purple rows are the ones the filters think are junk (colour values with red in the
// lowest byte).
bool JunkColour(int32_t colour) { return colour == 0x0000FF || colour == 0x0080FF || colour == 0x800080; }

// Busy pointer for the life of the object.
struct Busy {
    // Each Busy uses a cSHAREDSubs of its own. The pointer goes back to normal when the scope
    // ends, including when an exception leaves it.
    Busy() { cSHAREDSubs().BusyMouse(); }
    ~Busy() { cSHAREDSubs().NormalMouse(); }
};

// The address the report claims does not exist, taken from the first of its sources that is not empty.
std::string RefusedAddress(std::string text) {
    text = Trim(ReplaceAll(text, "<", ""));
    text = ReplaceAll(text, ">", "");
    if (size_t space = text.find(' '); space != std::string::npos) text = Trim(std::string_view(text).substr(space + 1));
    if (size_t comma = text.find(','); comma != std::string::npos) text = Trim(std::string_view(text).substr(0, comma));
    // A display name of several words still leaves words before the address: the address is the word
    // with the "@", not the name.
    if (text.find(' ') != std::string::npos) {
        // Words are split on single spaces. Two spaces in a row give an empty word, which has no
        // "@" and is passed over.
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(start, end - start);
            if (word.find('@') != std::string::npos) return word;
            start = end + 1;
        }
    }
    // Reached when the text has no space, or when none of its words holds an "@". The result can
    // then lack an "@" entirely.
    return text;
}

// Removes every "Delivered-To:" line (exact case) that ends in a line break.
std::string WithoutDeliveredTo(std::string headers) {
    static constexpr std::string_view kName = "Delivered-To:";
    // After an erase the search restarts at the same position, because the following text has
    // moved into it. Consecutive Delivered-To lines are therefore all removed.
    size_t at = 0;
    while ((at = headers.find(kName, at)) != std::string::npos) {
        const size_t end = headers.find("\r\n", at);
        // A match with no CRLF after it is left in place and ends the search. This is why a final
        // line without a line break survives.
        if (end == std::string::npos) break;
        // The erase runs from the start of the match through the CRLF, which is two bytes past
        // `end`.
        headers.erase(at, end + 2 - at);
    }
    return headers;
}
}  // namespace

// =================================================================================================
// The row menu
// =================================================================================================

void frmMain::ConnectRowCommands() {
    QMenu* menu = mnuServerList;
    // Each pair of actions shares one object name and is told apart by its "Index" property. Index
    // 0 is the first caption of the pair and index 1 the second. Actions without a pair get no
    // Index.
    auto add = [menu](const char* name, const char* caption, int index = -1) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (index >= 0) a->setProperty("Index", index);
        return a;
    };
    mnuMarkJunk = {add("mnuMarkJunk", "Mark as Junk", 0), add("mnuMarkJunk", "Mark as Not Junk", 1)};
    menu->addSeparator();
    QAction* read = add("mnuReadMessage", "Read Message");
    QAction* source = add("mnuViewMsgSource", "View this message as source code");
    mnuDownloadSelectedMessage = add("mnuDownloadSelectedMessage", "Download selected message to inbox");
    menu->addSeparator();
    mnuBounce = add("mnuBounce", "Bounce selected message(s)");
    menu->addSeparator();
    mnublockSender = {add("mnublockSender", "Block sender", 0), add("mnublockSender", "Unblock sender", 1)};
    mnublockSenderDomain = {add("mnublockSenderDomain", "Block sender's domain", 0),
                            add("mnublockSenderDomain", "Unblock this sender's domain", 1)};
    mnuBlockRecip = {add("mnuBlockRecip", "Block recipient email", 0), add("mnuBlockRecip", "Unblock Recipient Email", 1)};
    mnuBlockRecipDomain = {add("mnuBlockRecipDomain", "Block recipient domain", 0),
                           add("mnuBlockRecipDomain", "Unblock recipient domain", 1)};
    mnuIgnoreRecipient = {add("mnuIgnoreRecipient", "Ignore Recipient", 0), add("mnuIgnoreRecipient", "Remove 'Ignore'", 1)};
    menu->addSeparator();
    mnuShowSpamSplit = add("mnuShowSpamSplit", "Show Bayes Breakdown");
    menu->addSeparator();
    mnuCreateFilter = add("mnuCreateFilter", "Create filter from message");
    QAction* editThis = add("mnuEditThisFilter", "Edit this filter");
    mnuEditFilters = add("mnuEditFilters", "Edit Filters");

    for (int i : {0, 1}) {
        const bool second = i == 1;
        // Index 0 ("Mark as Junk") passes true and index 1 passes false. The other pairs below
        // pass `second` directly, so their index 1 is the unblock or undo.
        connect(mnuMarkJunk[i], &QAction::triggered, this, [this, second] { MarkSelectedAsJunkOrNot(!second); });
        connect(mnublockSender[i], &QAction::triggered, this, [this, second] { BlockOrUnblockSender(second); });
        connect(mnublockSenderDomain[i], &QAction::triggered, this, [this, second] { BlockOrUnblockDomain(second); });
        connect(mnuBlockRecip[i], &QAction::triggered, this, [this, second] { BlockOrUnblockRecip(second); });
        connect(mnuBlockRecipDomain[i], &QAction::triggered, this, [this, second] { BlockOrUnblockRecipDomain(second); });
        connect(mnuIgnoreRecipient[i], &QAction::triggered, this, [this, second] { IgnoreOrNot(second); });
    }
    connect(read, &QAction::triggered, this, [this] { ReadMessageFromServer(); });
    connect(source, &QAction::triggered, this, [this] { mnuViewMsgSource_Click(); });
    connect(mnuDownloadSelectedMessage, &QAction::triggered, this, [this] { mnuDownloadSelectedMessage_Click(); });
    connect(mnuBounce, &QAction::triggered, this, [this] { mnuBounce_Click(); });
    connect(mnuShowSpamSplit, &QAction::triggered, this, [this] { mnuShowSpamSplit_Click(); });
    connect(mnuCreateFilter, &QAction::triggered, this, [this] { mnuCreateFilter_Click(); });
    connect(editThis, &QAction::triggered, this, [this] { mnuEditThisFilter_Click(); });
    // "Edit Filters" does nothing here: the toolbar's button opens the editors.

    connect(ListServerMail, &QTreeWidget::itemDoubleClicked, this, [this] { ListServerMail_DblClick(); });
}

// Walks the top-level rows in list order. It keeps selected rows that have a key and a held header
// record, and drops the rest silently. Two selected rows with the same key both appear in the
// result.
std::vector<std::pair<std::string, std::shared_ptr<clsMessage>>> frmMain::SelectedHeldRecords() const {
    std::vector<std::pair<std::string, std::shared_ptr<clsMessage>>> out;
    for (int i = 0; i < ListServerMail->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ListServerMail->topLevelItem(i);
        if (!row->isSelected()) continue;
        const std::string key = RowKey(row);
        if (key.empty()) continue;
        if (auto record = HeldHeader(key)) out.emplace_back(key, std::move(record));
    }
    return out;
}

// =================================================================================================
// Training
// =================================================================================================

void frmMain::MarkSelectedAsJunkOrNot(bool AsJunk) {
    ErrorTrap trap("MarkSelectedAsJunkOrNot", kModule);
    modMailSubs::MessageList records;
    {
        // The busy pointer covers only the gathering of records, so the pointer is normal again
        // while the training call runs.
        Busy busy;
        std::vector<std::string> seen;
        for (auto& [key, record] : SelectedHeldRecords()) {
            // One record is trained once, however many rows name it.
            if (std::find(seen.begin(), seen.end(), mail_text::Lower(key)) != seen.end()) continue;
            // Keys are compared lower-cased, so "ABC" and "abc" count as the same record. The
            // first row seen for a key supplies the record.
            seen.push_back(mail_text::Lower(key));
            records.push_back(record);
        }
    }
    if (AsJunk)
        modMailSubs::MarkAsJunk(records, this);
    else
        modMailSubs::MarkAsNotJunk(records, this);
    // A second busy pointer lasts until the function returns, covering the rescan that re-rates
    // the list with the new word tables.
    Busy busy;
    // This function drops its own references to the records before the rescan starts.
    records.clear();
    RescanCachedMail();
}

// The selection is cleared first, so afterwards exactly the rows whose keys match, compared
// case-blind, are selected. An empty key list leaves nothing selected. Rows without a key are
// never selected.
void frmMain::SelectServerRowsByKey(const std::vector<std::string>& keys) {
    Busy busy;
    std::unordered_set<std::string> wanted;
    for (const std::string& k : keys) wanted.insert(mail_text::Lower(k));
    ListServerMail->clearSelection();
    for (int i = 0; i < ListServerMail->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ListServerMail->topLevelItem(i);
        const std::string key = mail_text::Lower(RowKey(row));
        if (!key.empty() && wanted.count(key)) row->setSelected(true);
    }
}

// Marking works from the selection, so the given keys are first turned into a selection. The list
// keeps that selection afterwards.
void frmMain::fMailer_MarkServerMail(bool AsJunk, const std::vector<std::string>& keys) {
    ErrorTrap trap("fMailer_MarkServerMail", kModule);
    SelectServerRowsByKey(keys);
    MarkSelectedAsJunkOrNot(AsJunk);
}

// Same selection hand-over as fMailer_MarkServerMail. Here it feeds the recipient block list
// instead of training.
void frmMain::fMailer_BlockOrUnblockRecip(bool Unblock, const std::vector<std::string>& keys) {
    SelectServerRowsByKey(keys);
    BlockOrUnblockRecip(Unblock);
}

// Uses every row that has a held record, selected or not. Each record goes to the junk or good
// list according to the colour the filters gave it.
void frmMain::ReinforceUsingVisible() {
    ErrorTrap trap("ReinforceUsingVisible", kModule);
    modMailSubs::MessageList junk, good;
    {
        Busy busy;
        for (int i = 0; i < ListServerMail->topLevelItemCount(); ++i) {
            const std::string key = RowKey(ListServerMail->topLevelItem(i));
            if (key.empty()) continue;
            auto record = HeldHeader(key);
            if (!record) continue;
            (JunkColour(record->Colour()) ? junk : good).push_back(record);
        }
    }
    // The training calls are made only for lists that are not empty. A list with no rows, or only
    // good rows, trains nothing on the junk side.
    if (!junk.empty()) modMailSubs::MarkAsJunk(junk, this);
    if (!good.empty()) modMailSubs::MarkAsNotJunk(good, this);
    junk.clear();
    good.clear();
    RescanCachedMail();
}

// =================================================================================================
// Block and ignore lists
// =================================================================================================

namespace {
using ListEdit = void (frmFilters::*)(const std::string&);
using Records = std::vector<std::pair<std::string, std::shared_ptr<clsMessage>>>;

// An address that is blank or only spaces becomes empty, and EditList skips it.
std::string SenderAddress(const clsMessage& m) {
    const std::string address = modSubs::ExtractEmail(m.From());
    return Trim(address).empty() ? std::string() : address;
}
// The domain edits receive the whole From or To field, not an address extracted from it.
std::string SenderText(const clsMessage& m) { return m.From(); }
std::string RecipientText(const clsMessage& m) { return m.To_Email(); }
// The recipient must contain an "@" to count. Without one, the result is empty and no edit is
// made.
std::string RecipientAddress(const clsMessage& m) {
    const std::string address = modSubs::ExtractEmail(m.To_Email());
    return address.find('@') == std::string::npos ? std::string() : address;
}

// One list edit for every record with the address the record gives (none for an empty one); the set
// rewrites its list file with each edit.
void EditList(frmFilters* set, const Records& records, ListEdit edit, std::string (*addressOf)(const clsMessage&)) {
    // With no filter set nothing is edited, but the callers still rescan the list.
    if (!set) return;
    for (const auto& [key, record] : records) {
        const std::string address = addressOf(*record);
        if (!address.empty()) (set->*edit)(address);
    }
}
}  // namespace

void frmMain::BlockOrUnblockSender(bool Unblock) {
    ErrorTrap trap("BlockOrUnblockSender", kModule);
    // Whichever edit is chosen, it runs once per selected record, so a key selected twice gets the
    // edit twice.
    EditList(ServerFilterSet(), SelectedHeldRecords(), Unblock ? &frmFilters::UnBlockSender : &frmFilters::BlockSender,
             SenderAddress);
    RescanCachedMail();
}

void frmMain::BlockOrUnblockDomain(bool Unblock) {
    ErrorTrap trap("BlockOrUnblockDomain", kModule);
    EditList(ServerFilterSet(), SelectedHeldRecords(),
             Unblock ? &frmFilters::UnBlockSenderDomain : &frmFilters::BlockSenderDomain, SenderText);
    RescanCachedMail();
}

void frmMain::BlockOrUnblockRecipDomain(bool Unblock) {
    ErrorTrap trap("BlockOrUnblockRecipDomain", kModule);
    EditList(ServerFilterSet(), SelectedHeldRecords(),
             Unblock ? &frmFilters::UnBlockRecipDomain : &frmFilters::BlockRecipDomain, RecipientText);
    RescanCachedMail();
}

void frmMain::BlockOrUnblockRecip(bool Unblock) {
    ErrorTrap trap("BlockOrUnblockRecip", kModule);
    EditList(ServerFilterSet(), SelectedHeldRecords(), Unblock ? &frmFilters::UnBlockRecip : &frmFilters::BlockRecip,
             RecipientAddress);
    RescanCachedMail();
}

void frmMain::IgnoreOrNot(bool Undo) {
    ErrorTrap trap("IgnoreOrNot", kModule);
    // Only the row clicked last, whatever else is selected.
    auto record = HeldHeader(SelectedRowKey);
    frmFilters* set = ServerFilterSet();
    if (record && set) {
        const std::string address = modSubs::ExtractEmail(record->To_Email());
        if (Undo)
            set->UnIgnoreRecipient(address);
        else
            set->IgnoreRecipient(address);
    }
    RescanCachedMail();
}

// =================================================================================================
// Fetching one message
// =================================================================================================

bool frmMain::FetchRefused() const {
    // The one POP3 client holds one connection: a run, an upload or a fetch still going keeps it.
    return Checking || Sending || (fGetMail && fGetMail->SessionRunning());
}

void frmMain::FetchSelected() {
    ErrorTrap trap("FetchSelected", kModule);
    // An empty key or a missing fetch client returns before SingleFetch or accountProblems_ are
    // touched, so earlier values stay as they were.
    if (SelectedRowKey.empty() || !fGetMail) return;
    auto record = HeldHeader(SelectedRowKey);
    if (!record) return;
    // The number the scan saw the message under: the client checks that it still names that
    // message, and says why when it refuses the fetch (its progress text stays in status panel 1).
    const int account = record->FromAccount();
    // SingleFetch is set and the list of account problems is emptied before the fetch is asked
    // for.
    SingleFetch = true;
    accountProblems_.clear();
    // The account number and the per-account message number both come from the held header record.
    // The message number is narrowed to int.
    fGetMail->GetSpecificMessage(account, int(record->MessageNumThisAcc));
}

namespace {
// Each caller turns on exactly one of the three flags and sets all three before FetchSelected
// starts the fetch.
void SetFetchMode(frmMain& w, bool read, bool source, bool save) {
    w.FetchRead = read;
    w.FetchViewSource = source;
    w.FetchSaveToInbox = save;
}
}  // namespace

void frmMain::ReadMessageFromServer() {
    ErrorTrap trap("ReadMessageFromServer", kModule);
    // Only reading reports the refusal in status panel 1. The source and download commands return
    // without a word.
    if (FetchRefused()) {
        SetPanelText(1, "BUSY: Cannot open message");
        return;
    }
    SetPanelText(1, "Fetching selected message");
    SetFetchMode(*this, true, false, false);
    FetchSelected();
}

void frmMain::mnuViewMsgSource_Click() {
    ErrorTrap trap("mnuViewMsgSource_Click", kModule);
    if (FetchRefused()) return;
    SetFetchMode(*this, false, true, false);
    FetchSelected();
}

void frmMain::mnuDownloadSelectedMessage_Click() {
    ErrorTrap trap("mnuDownloadSelectedMessage_Click", kModule);
    if (FetchRefused()) return;
    SetFetchMode(*this, false, false, true);
    FetchSelected();
}

void frmMain::ListServerMail_DblClick() {
    ErrorTrap trap("ListServerMail_DblClick", kModule);
    QTreeWidgetItem* row = ListServerMail->currentItem();
    // The current item must also be selected. A current row that has been deselected does nothing.
    if (!row || !row->isSelected()) return;
    ReadServerRow(RowKey(row));
}

void frmMain::ReadServerRow(const std::string& key) {
    ErrorTrap trap("ReadServerRow", kModule);
    // When reading on the server is turned off in the settings, a double-click does nothing at
    // all.
    if (keys::Get(MainSettings(), keys::DisableReadOnServer, keys::Reader::Shell).toBool()) return;
    if (key.empty()) return;
    const QTreeWidgetItem* row = nullptr;
    // The key is matched case-blind, and the loop stops at the first matching row.
    for (int i = 0; i < ListServerMail->topLevelItemCount() && !row; ++i)
        if (mail_text::Lower(RowKey(ListServerMail->topLevelItem(i))) == mail_text::Lower(key))
            row = ListServerMail->topLevelItem(i);
    if (!row) return;
    // Reading needs the row's account to have a reply address set.
    const std::string account = Trim(S(row->text(colAccnt)));
    // The setting name is "REPLYADDRESS" followed by the account column's trimmed text. For
    // example, an account cell of "2" reads "REPLYADDRESS2".
    if (Trim(MainSettings().sGet("REPLYADDRESS" + account, "").toString()).empty()) {
        platform::MsgBox("Before sending mail you must specify a Reply-To email address in the settings.",
                         platform::vbOKOnly, {}, this);
        return;
    }
    // The key is remembered before reading, because FetchSelected looks the record up through
    // SelectedRowKey.
    SelectedRowKey = key;
    ReadMessageFromServer();
}

// =================================================================================================
// Bounce and filters
// =================================================================================================

void frmMain::mnuBounce_Click() {
    ErrorTrap trap("mnuBounce_Click", kModule);
    // Each selected record is composed and spooled on its own. The closing box is shown even when
    // some reports could not be spooled, since each failure reports itself.
    for (auto& [key, record] : SelectedHeldRecords()) SpoolBounceReport(*record);
    platform::MsgBox("Selected messages have been bounced. If you change your mind, delete the outbound messages before "
                     "you do another 'send/receive mail'",
                     platform::vbOKOnly, {}, this);
}

void frmMain::mnuCreateFilter_Click() {
    ErrorTrap trap("mnuCreateFilter_Click", kModule);
    if (!SelectedRowKey.empty())
        if (auto record = HeldHeader(SelectedRowKey)) {
            // The filter services are handed over before the filter is created, and again before
            // each other filter command here.
            modMailSubs::SetFilterServices(ServerFilterSet(), LocalFilterSet(), Classifier());
            modMailSubs::CreateFilterFromMessage(*record, false);
        }
    // The list is redrawn even when no row was selected or no record was found.
    RedisplayServerMail();
}

void frmMain::mnuEditThisFilter_Click() {
    ErrorTrap trap("mnuEditThisFilter_Click", kModule);
    if (!SelectedRowKey.empty()) {
        std::string filter;
        for (int i = 0; i < ListServerMail->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = ListServerMail->topLevelItem(i);
            if (mail_text::Lower(RowKey(row)) == mail_text::Lower(SelectedRowKey)) {
                // The filter's name is read from the row's "filtered by" column. A row with no
                // filter leaves `filter` empty, and then no editor opens.
                filter = S(row->text(colFilteredBy));
                break;
            }
        }
        if (frmFilters* set = ServerFilterSet(); set && !filter.empty()) {
            modMailSubs::SetFilterServices(ServerFilterSet(), LocalFilterSet(), Classifier());
            // The editor is displayed first, then asked to show the named filter.
            set->DisplayFilters(false);
            set->ShowFilter(filter);
        }
    }
    RedisplayServerMail();
}

void frmMain::mnuShowSpamSplit_Click() {
    ErrorTrap trap("mnuShowSpamSplit_Click", kModule);
    // Unlike the filter commands, this one does not redraw the list afterwards.
    if (auto record = HeldHeader(SelectedRowKey)) {
        modMailSubs::SetFilterServices(ServerFilterSet(), LocalFilterSet(), Classifier());
        modMailSubs::ShowBayesBreakdown(*record);
    }
}

// =================================================================================================
// The bounce report
// =================================================================================================

frmMain::BounceReport frmMain::ComposeBounceReport(const clsMessage& Message, cSHAREDSettings& main) {
    BounceReport r;
    // The subject and the sender's prefix come from the settings. They fall back to "Failure
    // Notice" and "MAILER-DAEMON@" when unset.
    r.subject = main.sGet("BOUNCESUBJECT", "Failure Notice").toString();
    const std::string prefix = main.sGet("BOUNCEPREFIX", "MAILER-DAEMON@").toString();

    // The refused address comes from the first source that is not empty. The order is the trimmed
    // X-Envelope-To, then the To field, then the reply address of the message's account.
    std::string source = Trim(Message.XEnvelopeTo());
    if (source.empty()) source = Message.To_Email();
    if (source.empty()) source = main.sGet("ReplyAddress" + std::to_string(Message.FromAccount()), "").toString();
    r.refused = RefusedAddress(source);

    std::string domain = modSubs::ExtractEmail(r.refused);
    if (size_t at = domain.find('@'); at != std::string::npos) domain = domain.substr(at + 1);
    r.domain = ReplaceAll(domain, ">", "");
    r.sender = prefix + r.domain;

    // Only the header text removed here goes; the line break that followed "X-Message-Read: 1"
    // stays.
    const std::string headers = ReplaceAll(WithoutDeliveredTo(Message.Headers()), "X-Message-Read: 1", "");

    // The bounce goes to the first of From, Reply-To, Sender and Return-Path that yields an
    // address. If none does, the recipient stays empty.
    for (const std::string* from : {&Message.From(), &Message.ReplyTo(), &Message.Sender(), &Message.ReturnPath()}) {
        r.recipient = modSubs::ExtractEmail(*from);
        if (!r.recipient.empty()) break;
    }
    r.recipient = ReplaceAll(ReplaceAll(r.recipient, "<", ""), ">", "");

    // Every line ends in CRLF, and the original headers follow the fixed notice text.
    r.body = "Hi. This is the qmail-send program at " + r.domain + "\r\n" +
             "I'm afraid I wasn't able to deliver your message to the following addresses.\r\n" +
             "This is a permanent error; I've given up. Sorry it didn't work out.\r\n\r\n" + r.refused + "\r\n" +
             "Sorry, no mailbox here by that name. (#5.1.1)\r\n\r\n" +
             "--- Below this line is a copy of the message.\r\n\r\n" + headers;
    return r;
}

void frmMain::SpoolBounceReport(const clsMessage& Message) {
    ErrorTrap trap("SpoolBounceReport", kModule);
    const BounceReport r = ComposeBounceReport(Message, MainSettings());
    // Without a recipient nothing is spooled, and the user is told in a box.
    if (r.recipient.empty()) {
        platform::MsgBox("Couldn't bounce message - can't determine the sender's email.", platform::vbOKOnly, {}, this);
        return;
    }
    clsMessage report;
    report.setMessageBody(r.body);
    // The one sender address fills From, Reply-To, Return-Path and Sender alike.
    report.setFrom(r.sender);
    report.setReplyTo(r.sender);
    report.setReturnPath(r.sender);
    report.setSender(r.sender);
    report.setSubject(r.subject);
    report.setTo_Email(r.recipient);
    // The report is sent through the account the original message arrived on.
    report.setFromAccount(Message.FromAccount());
    if (!fSendmail) {
        trap(MakeError(errs::ObjectRequired));
        return;
    }
    // A report that cannot be queued is only logged; no box is shown.
    if (!fSendmail->SpoolMessage(report, r.sender, r.sender))
        SharedLog().AddAction("Bounce report to " + r.recipient + " could not be queued");
}
