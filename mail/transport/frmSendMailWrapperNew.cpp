#include "mail/transport/frmSendMailWrapperNew.h"

#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <tuple>

#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/SmtpText.h"
#include "mail/transport/frmSendMailNew.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedLogging.h"

namespace {

constexpr const char* kModule = "frmSendMailWrapper";

void Action(const std::string& text) { SharedLog().AddAction(text); }

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The account an outbox file belongs to: its name begins with the account's two digits.
int AccountOf(const std::string& name) {
    if (name.size() < 2 || !std::isdigit((unsigned char)name[0]) || !std::isdigit((unsigned char)name[1])) return -1;
    return (name[0] - '0') * 10 + (name[1] - '0');
}

// Addresses go out as they were typed: the part before the "@" may be told apart by its case at
// the receiving end, so only comparisons (the same person named twice) ignore it. A name loses its
// quotes and apostrophes, and an entry without a name is named by its address.
std::string JoinAddresses(const std::vector<smtp_text::Address>& list, bool names) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ";";
        if (!names) {
            out += list[i].address;
            continue;
        }
        const std::string& name = list[i].name.empty() ? list[i].address : list[i].name;
        // The names travel joined by ";" beside the addresses: one inside a name would shift every
        // later name onto the wrong address.
        for (char c : name)
            if (c != '"' && c != '\'') out += c == ';' ? ',' : c;
    }
    return out;
}

}  // namespace

frmSendMailWrapperNew::frmSendMailWrapperNew(cSHAREDSettings& settings, QObject* parent)
    : QObject(parent), settings_(settings), client_(std::make_unique<frmSendMailNew>(settings)) {
    frmSendMailNew* c = client_.get();
    // Every failure reaches the owner through Failed, and only the owner knows whether the user
    // asked for this upload: a box of the client's own would tell a reminder's failure to an empty
    // screen and a user's twice.
    c->setUnattended(true);
    connect(c, &frmSendMailNew::Connected, this, &frmSendMailWrapperNew::poSendMail_Connected);
    connect(c, &frmSendMailNew::ErrorConnecting, this, &frmSendMailWrapperNew::poSendMail_ErrorConnecting);
    connect(c, &frmSendMailNew::Progress, this, &frmSendMailWrapperNew::poSendMail_Progress);
    connect(c, &frmSendMailNew::SendFailed, this, &frmSendMailWrapperNew::poSendMail_SendFailed);
    connect(c, &frmSendMailNew::SendSuccessful, this, &frmSendMailWrapperNew::poSendMail_SendSuccessful);
    connect(c, &frmSendMailNew::Status, this, &frmSendMailWrapperNew::poSendMail_Status);
    connect(c, &frmSendMailNew::Disconnected, this, &frmSendMailWrapperNew::poSendMail_Disconnected);
    connect(c, &frmSendMailNew::MessageRefused, this, &frmSendMailWrapperNew::poSendMail_MessageRefused);
}

frmSendMailWrapperNew::~frmSendMailWrapperNew() = default;

std::string frmSendMailWrapperNew::OutboxFolder() const {
    if (!outbox_.empty()) return outbox_;
    return modSubs::OutboxPath.empty() ? platform::ProgramFolder() + "/Messages/Outbox" : modSubs::OutboxPath;
}

std::string frmSendMailWrapperNew::SentItemsFolder() const {
    if (!sentItems_.empty()) return sentItems_;
    return modSubs::SentItemsPath.empty() ? platform::ProgramFolder() + "/Messages/Sent Items" : modSubs::SentItemsPath;
}

void frmSendMailWrapperNew::setFolders(const std::string& outboxFolder, const std::string& sentItemsFolder) {
    outbox_ = outboxFolder;
    sentItems_ = sentItemsFolder;
}

// ---- spooling ------------------------------------------------------------------------------

bool frmSendMailWrapperNew::SpoolMessage(clsMessage& cMessage, const std::string& SenderEmail,
                                         const std::string& SenderName) {
    // Spooling has a client of its own, so it never disturbs a message that an upload is sending.
    frmSendMailNew spooler(settings_);
    connect(&spooler, &frmSendMailNew::SendFailed, this, [this](const std::string& why) {
        emit Progress(why);
        emit Failed(why);
    });
    spooler.Initialise(cMessage.FromAccount());
    cMessage.setFrom(modSubs::ExtractEmail(cMessage.From()));

    // As a list: a file name may hold ";" itself.
    std::vector<std::string> attachments;
    if (const std::vector<std::string>* names = cMessage.AttachmentNames())
        for (const std::string& n : *names)
            if (!n.empty()) attachments.push_back(n);
    spooler.setAttachments(std::move(attachments));

    cSharedFileSubs& files = SharedFiles();
    files.MkMissingDir(OutboxFolder());
    const std::string prefix = cSharedFileSubs::AddForwardSlashIfMissing(OutboxFolder()) + TwoDigits(cMessage.FromAccount()) +
                               "_outbound_";
    // Counting up from 0 for every message made a long run of spooling (a mail merge) quadratic in
    // the outbox's size. The count goes on after the number this spooler took last, as long as the
    // first number and that one are still taken; once an upload has erased them it starts from 0.
    auto taken = [&](long n) { return files.FileExists(prefix + std::to_string(n) + ".eml"); };
    long& next = nextCounter_[cMessage.FromAccount()];
    long counter = next > 0 && taken(0) && taken(next - 1) ? next : 0;
    while (taken(counter)) ++counter;
    next = counter + 1;
    const std::string filename = prefix + std::to_string(counter) + ".eml";

    const auto to = smtp_text::ParseAddressList(cMessage.To_Email());
    spooler.setRecipient(JoinAddresses(to, false));
    spooler.setRecipientDisplayName(JoinAddresses(to, true));
    spooler.setSubject(cMessage.Subject());
    // A reply keeps its thread: the answered message's ID travels into the outbox file's header.
    spooler.setInReplyTo(cMessage.InReplyTo());
    spooler.setReferences(cMessage.References());
    spooler.setMessage(cMessage.MessageBody());
    const auto cc = smtp_text::ParseAddressList(cMessage.CC());
    spooler.setCcRecipient(JoinAddresses(cc, false));
    spooler.setCcDisplayName(JoinAddresses(cc, true));
    spooler.setBccRecipient(JoinAddresses(smtp_text::ParseAddressList(cMessage.BCC()), false));
    if (!SenderEmail.empty()) spooler.setFrom(SenderEmail);
    if (!SenderName.empty()) spooler.setFromDisplayName(SenderName);
    if (!spooler.SpoolToFile(filename)) return false;
    // Queued as before: a server may still take it. Whoever asks why nobody can answer it, or why
    // a server refused it, finds the reason here.
    if (smtp_text::CleanAddress(spooler.From()).empty())
        SharedLog().AddAction("Queued " + filename + " without a sender address: account #" +
                                  std::to_string(cMessage.FromAccount() + 1) + " has no reply address",
                              "SpoolMessage", kModule);
    return true;
}

// ---- uploading -----------------------------------------------------------------------------

void frmSendMailWrapperNew::UploadSpooledMail() {
    if (sending_) {
        emit Progress("Already sending mail.");
        return;
    }
    inFlight_ = false;
    files_.clear();
    serversInClear_.clear();
    loginsInClear_.clear();
    FileNameList listing;
    if (Result<void> r = SharedFiles().FillFiles(OutboxFolder(), "EML", listing); !r.ok())
        ErrorTrap("UploadSpooledMail", kModule)(r.error());
    for (int i = 1; i <= listing.Count(); ++i) files_.push_back(listing.Item(i).value());
    OldestFirst(files_);
    haveList_ = true;
    if (files_.empty()) {
        emit NoMailToSend();
        return;
    }
    sending_ = true;
    account_ = -1;
    NextAccount();
}

void frmSendMailWrapperNew::OldestFirst(std::vector<std::string>& names) const {
    // A reply must not reach anyone before the message it answers: each account's messages go in
    // the order they were spooled. The listing's order is the file system's; the counter in the
    // names is no guide either, since a freed number is taken again. What tells is the time each
    // file was written; messages written within the same instant go by their counter.
    struct Entry {
        qint64 written;
        long long counter;
        std::string name;
    };
    std::vector<Entry> entries;
    entries.reserve(names.size());
    const std::string folder = cSharedFileSubs::AddForwardSlashIfMissing(OutboxFolder());
    for (std::string& name : names) {
        const QFileInfo info(QString::fromStdString(folder + name));
        const qint64 written = info.lastModified().toMSecsSinceEpoch();
        long long counter = -1;
        if (const size_t mark = name.find("_outbound_"); mark != std::string::npos) {
            const char* digits = name.c_str() + mark + 10;
            std::from_chars(digits, name.c_str() + name.size(), counter);
        }
        entries.push_back({written, counter, std::move(name)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.written, a.counter, a.name) < std::tie(b.written, b.counter, b.name);
    });
    names.clear();
    for (Entry& e : entries) names.push_back(std::move(e.name));
}

bool frmSendMailWrapperNew::AccountHasFiles(int account) const {
    for (const std::string& f : files_)
        if (AccountOf(f) == account) return true;
    return false;
}

void frmSendMailWrapperNew::NextAccount() {
    while (true) {
        if (files_.empty()) {
            Finish();
            return;
        }
        int next = -1;
        for (int a = account_ + 1; a < keys::kAccountCount; ++a)
            if (AccountHasFiles(a)) {
                next = a;
                break;
            }
        if (next < 0) {
            Finish();
            return;
        }
        account_ = next;
        Connect(next);
        // An account without a server is passed over; any other account now waits for its session.
        if (!server_.empty() || !sending_) return;
    }
}

void frmSendMailWrapperNew::Finish() {
    sending_ = false;
    haveList_ = false;
    emit SendingFinished();
}

void frmSendMailWrapperNew::Connect(int account) {
    frmSendMailNew& c = *client_;
    c.Initialise(account);
    server_ = keys::GetText(settings_, keys::SMTP(account), keys::Reader::SpoolUpload).value_or("");
    Action("Using server: " + server_);
    if (server_.empty()) {
        const std::string text = "Please specify SMTP server #" + std::to_string(account + 1) + " in the settings";
        Action("Error, server not defined. Sendmail cancelled.");
        platform::MsgBox(text, platform::vbOKOnly);
        emit Failed(text);
        return;
    }
    ErrorTrap trap("Connect", kModule);
    c.setConnectTimeout(trap.value_or(keys::GetLong(settings_, keys::MailTimeout, keys::Reader::SpoolUpload), 30L));
    c.setSMTPHost(server_);
    user_.clear();
    password_.clear();
    authorisationOn_ = keys::GetBool(settings_, keys::SMTPAuth(account), keys::Reader::SpoolUpload).value_or(false);
    if (authorisationOn_) {
        user_ = keys::GetText(settings_, keys::SMTPUNAME(account), keys::Reader::SpoolUpload).value_or("");
        password_ = keys::GetPassword(settings_, keys::SMTPPWD(account), keys::Reader::SpoolUpload).value_or("");
    }
    if (user_.empty()) {
        Action("No password required");
        c.setUseAuthentication(false);
    } else {
        Action("Using SMTP authorisation");
        c.setUseAuthentication(true);
        c.setUsername(user_);
        c.setPassword(password_);
    }
    c.setDelimiter(";");
    connected_ = false;
    emit Progress("Connecting to SMTP server '" + server_ + "'");
    Action("Connecting to " + server_);
    c.Connect();
}

void frmSendMailWrapperNew::poSendMail_Connected() {
    connected_ = true;
    if (client_->SentInClear()) {
        auto& list = client_->UseAuthentication() ? loginsInClear_ : serversInClear_;
        if (std::find(list.begin(), list.end(), server_) == list.end()) list.push_back(server_);
    }
    SendNextFile();
}

void frmSendMailWrapperNew::SendNextFile() {
    while (true) {
        if (inFlight_) return;
        current_ = -1;
        for (size_t i = 0; i < files_.size(); ++i)
            if (AccountOf(files_[i]) == account_) {
                current_ = int(i);
                break;
            }
        if (current_ < 0) {
            client_->Disconnect();
            return;
        }
        const std::string path = cSharedFileSubs::AddForwardSlashIfMissing(OutboxFolder()) + files_[current_];
        std::string text;
        if (!SharedFiles().LoadTextFile(path, text) || text.empty()) {
            // Left where it is for the user to look at; the others still go.
            const std::string why = "Unable to read " + path;
            Action(why);
            emit Progress(why);
            emit Failed(why);
            files_.erase(files_.begin() + current_);
            continue;
        }
        // What goes out is the message as the store gives it (its own header lines kept in line with
        // the record), read like any message file.
        std::string raw = text;
        if (std::shared_ptr<clsMessage> record = modLoadSaveMsg::ReadFullMessage(path)) raw = record->RawMessage();
        if (!smtp_text::HasHeader(text, "Message-ID")) {
            // Spooled before every message was given its id: the sent copy keeps the id that went out.
            const auto from = smtp_text::ParseAddressList(smtp_text::HeaderValue(text, "From"));
            const std::string id = "Message-ID: " +
                                   smtp_text::NewMessageId(from.empty() ? std::string() : from.front().address) + "\r\n";
            text.insert(0, id);
            raw.insert(0, id);
        }
        SharedDelay().RegularDoEvents();
        inFlight_ = true;
        currentText_ = std::move(text);
        SendSpooledMessage(currentText_, raw);
        return;
    }
}

void frmSendMailWrapperNew::SendSpooledMessage(const std::string& fileText, const std::string& rawMessage) {
    if (!connected_) {
        inFlight_ = false;
        emit Progress("Can't send - not connected to server");
        return;
    }
    frmSendMailNew& c = *client_;
    // The envelope comes from the header block as written, before any decoding could turn a quoted
    // name into something that looks like a second address.
    const auto from = smtp_text::ParseAddressList(smtp_text::HeaderValue(fileText, "From"));
    c.setFrom(from.empty() ? std::string() : from.front().address);
    c.setRecipient(JoinAddresses(smtp_text::ParseAddressList(smtp_text::HeaderValue(fileText, "To")), false));
    c.setInReplyTo(smtp_text::HeaderValue(fileText, "In-Reply-To"));
    c.setCcRecipient(JoinAddresses(smtp_text::ParseAddressList(smtp_text::HeaderValue(fileText, "Cc")), false));
    c.setBccRecipient(JoinAddresses(smtp_text::ParseAddressList(smtp_text::HeaderValue(fileText, "Bcc")), false));

    std::string wire = smtp_text::WithoutOwnHeaderLines(smtp_text::RemoveHeader(rawMessage, "Bcc"));
    wire = smtp_text::WithoutLayoutLines(smtp_text::NormaliseLineEnds(wire));
    while (wire.size() >= 2 && wire.compare(wire.size() - 2, 2, "\r\n") == 0) wire.resize(wire.size() - 2);
    c.setMessage(wire);
    if (Result<void> r = c.Send(); !r.ok()) {
        ErrorTrap("SendSpooledMessage", kModule)(r.error());
        inFlight_ = false;
    }
}

bool frmSendMailWrapperNew::StoreSentCopy(const std::string& fileText, const std::string& outboxName) {
    std::string text = fileText;
    if (!smtp_text::HasHeader(text, "Date")) {
        const size_t blank = text.find("\r\n\r\n");
        if (blank != std::string::npos)
            text.insert(blank + 2, "Date: " + platform::Now().toString("yyyy-MM-dd HH:mm:ss").toStdString() + "\r\n");
    }
    clsMessage record;
    record.CreateFromText(text, true);
    // The record's text is the whole message, so it is saved whole although only its headers were read.
    record.ReplaceRawMessage(text);
    record.HeaderOnly = false;
    record.setRead(true);
    SharedFiles().MkMissingDir(SentItemsFolder());
    record.setFilename(modSubs::GetUnusedFilename(true, SentItemsFolder(), cSharedFileSubs::FileWithoutExt(outboxName),
                                                  ".eml"));
    return modLoadSaveMsg::SaveMessage(record);
}

void frmSendMailWrapperNew::poSendMail_SendSuccessful() {
    if (current_ < 0 || current_ >= int(files_.size())) return;
    const std::string name = files_[current_];
    const std::string path = cSharedFileSubs::AddForwardSlashIfMissing(OutboxFolder()) + name;
    clsMessage shown;
    shown.CreateFromText(currentText_, true);
    if (StoreSentCopy(currentText_, name)) {
        SharedFiles().EraseFile(path);
        modMailSubs::RemoveFromUnreadTag(OutboxFolder(), 1);
    } else {
        // Sent, but with no copy stored the outbox file is the only record of it: it stays.
        const std::string why = "Sent " + shown.Subject() + ", but its copy could not be stored in " + SentItemsFolder() +
                                "; it stays in the outbox";
        Action(why);
        emit Failed(why);
    }
    files_.erase(files_.begin() + current_);
    current_ = -1;
    inFlight_ = false;
    currentText_.clear();
    emit Progress("Sent " + shown.Subject() + " to " + shown.To_Email());
    // Cancelled while the server weighed this message: the client quits after it by itself.
    if (!sending_) return;
    if (files_.empty())
        client_->Disconnect();
    else
        SendNextFile();
}

std::string frmSendMailWrapperNew::Explained(const std::string& reply) const {
    // The server's reply as it gave it, its code in front.
    const int code = client_->LastRefusalCode();
    std::string text = reply;
    if (code != 0 && reply.compare(0, 3, std::to_string(code)) != 0) text = std::to_string(code) + " " + reply;
    // 530: the server takes mail only from a client that logged in.
    if (code == 530 && !authorisationOn_)
        text += "\r\nThe server asks for authorisation: switch on \"Authorisation Rqd\" for account #" +
                std::to_string(account_ + 1) + " in Settings.";
    return text;
}

void frmSendMailWrapperNew::poSendMail_MessageRefused(const std::string& Explanation) {
    if (current_ >= 0 && current_ < int(files_.size())) {
        const std::string why = "Not sent, kept in the outbox: " + files_[current_] + "\r\n" + Explained(Explanation);
        Action(why);
        emit Progress(why);
        emit Failed(why);
        files_.erase(files_.begin() + current_);
    }
    current_ = -1;
    inFlight_ = false;
    currentText_.clear();
    if (sending_) SendNextFile();
}

void frmSendMailWrapperNew::poSendMail_Disconnected() {
    if (!haveList_) return;
    if (files_.empty())
        Finish();
    else
        NextAccount();
}

// The client may tell of one failed session twice (its failure, then that it could not connect):
// the upload ends, and is reported, once.
void frmSendMailWrapperNew::poSendMail_ErrorConnecting() {
    client_->Disconnect();
    const bool wasSending = sending_;
    connected_ = false;
    sending_ = false;
    haveList_ = false;
    inFlight_ = false;
    if (wasSending) emit Failed("Unable to connect to server");
}

void frmSendMailWrapperNew::poSendMail_SendFailed(const std::string& Explanation) {
    const std::string why = Explained(Explanation);
    emit Progress(why);
    const bool wasSending = sending_;
    inFlight_ = false;
    sending_ = false;
    haveList_ = false;
    if (wasSending) emit Failed(why);
}

void frmSendMailWrapperNew::poSendMail_Status(const std::string& Status) { emit Progress(Status); }

void frmSendMailWrapperNew::poSendMail_Progress(long PercentComplete) {
    emit Progress("Sending Mail: " + std::to_string(PercentComplete) + "%");
}

void frmSendMailWrapperNew::CancelSend() {
    sending_ = false;
    inFlight_ = false;
    // A cancelled upload stops here: the server's answer to QUIT must not start the next account.
    haveList_ = false;
    client_->Disconnect();
}
