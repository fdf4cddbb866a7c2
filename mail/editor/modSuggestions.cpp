#include "mail/editor/modSuggestions.h"

#include <QString>
#include <algorithm>

#include "mail/editor/EditorText.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

using editor_text::ReplaceAll;

namespace modSuggestions {
namespace {

constexpr const char* kModule = "frmMailer";

std::string Folded(const std::string& s) {
    std::string out = s;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string AccountAddress(int n) {
    if (n < 0 || n > 19) return {};
    return modSubs::ExtractEmail(
        store_settings::MainStore().RetrieveSetting("REPLYADDRESS" + std::to_string(n), std::string()).toString());
}

// The account the reply goes out from and its address: the account whose address the message was
// sent to, else the account it came in through, else the first account with an address.
int SendingAccount(const clsMessage& m, std::string& address) {
    std::string to = m.To_Email();
    for (char& c : to)
        if (c == ';') c = ',';
    size_t start = 0;
    while (start <= to.size()) {
        size_t end = to.find(',', start);
        if (end == std::string::npos) end = to.size();
        const std::string bare = modSubs::ExtractEmail(to.substr(start, end - start));
        start = end + 1;
        if (bare.empty()) continue;
        for (int n = 0; n < 20; ++n)
            if (AccountAddress(n) == bare) {
                address = bare;
                return n;
            }
    }
    for (int n : {m.FromAccount(), modMailSubs::FirstAccountWithReplyAddress()}) {
        address = AccountAddress(n);
        if (!address.empty()) return n;
    }
    return -1;
}

}  // namespace

std::string DatabaseFolder() { return cSharedFileSubs::AddForwardSlashIfMissing(modSubs::DataFolderPath) + "DB"; }
std::string AttachmentsFolder() { return DatabaseFolder() + "/Attachments"; }
std::string ReplyTextFile() { return platform::ProgramFolder() + "/AutoReply/Good Suggestion.txt"; }

std::vector<std::pair<std::string, std::string>> ListDatabases() {
    FileNameList names;
    cSharedFileSubs files;
    files.FillFiles(DatabaseFolder(), "TXT", names);
    std::vector<std::string> sorted;
    for (const std::string& n : names) sorted.push_back(n);
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return QString::fromLocal8Bit(a.c_str()).compare(QString::fromLocal8Bit(b.c_str()), Qt::CaseInsensitive) < 0;
    });
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& n : sorted) out.emplace_back(cSharedFileSubs::FileWithoutExt(n), DatabaseFolder() + "/" + n);
    return out;
}

bool FileMessage(clsMessage& Message, const std::string& PreviewText, const std::string& DatabaseFile) {
    const std::string entry = Message.Headers() + "\r\r" + PreviewText + "\r\n.\r\n";
    cSharedFileSubs files;
    std::string db;
    if (files.FileExists(DatabaseFile) && !files.LoadTextFile(DatabaseFile, db)) {
        SharedLog().AddAction("Cannot read suggestion file " + DatabaseFile, "mnuSug_Click", kModule);
        return false;
    }
    // Without a Message-ID there is nothing to recognise the message by: it is filed.
    const std::string id = Message.MessageID();
    if (!id.empty() && Folded(db).find(Folded("Message-ID: " + id)) != std::string::npos) {
        SharedLog().AddAction("Not adding " + Message.Subject() + " to suggestions - already there", "mnuSug_Click", kModule);
        return false;
    }
    // The database is replaced by a complete new file, never left half appended.
    db += entry + "\r\n";
    files.MkMissingDir(cSharedFileSubs::PathOnly(DatabaseFile));
    if (!files.WriteTextFile(DatabaseFile, db)) {
        SharedLog().AddAction("Cannot write suggestion file " + DatabaseFile, "mnuSug_Click", kModule);
        return false;
    }
    if (Message.HasAttachment()) {
        files.MkMissingDir(AttachmentsFolder());
        modAttachments::SaveAllAttachments(Message, false, AttachmentsFolder());
    }
    return true;
}

std::string ReplyAddress(const clsMessage& m) {
    for (const std::string* a : {&m.Sender(), &m.ReplyTo(), &m.From(), &m.ReturnPath()})
        if (!a->empty()) return *a;
    return {};
}

std::string ReplySubject(const std::string& Subject) {
    return ReplaceAll(ReplaceAll("RE: " + Subject, "Unverified ", ""), "Verified ", "");
}

bool QueueReply(const clsMessage& Message, const std::string& PreviewText, const std::string& DatabaseName) {
    std::string text;
    cSharedFileSubs().LoadTextFile(ReplyTextFile(), text);
    if (text.empty()) return false;
    text = ReplaceAll(text, "@Progname@", DatabaseName);

    std::string sender;
    const int account = SendingAccount(Message, sender);
    if (account < 0) {
        SharedLog().AddAction("No account address to answer a suggestion from", "mnuSug_Click", kModule);
        return false;
    }
    clsMessage reply;
    reply.setTo_Email(ReplyAddress(Message));
    reply.setMessageBody("\r\nHi, and thanks for your email\r\n" + text + modMailSubs::DefaultSignature() + "\r\n\r\n" +
                         "> " + ReplaceAll(PreviewText, "\r\n", "\r\n> "));
    reply.setFrom(sender);
    reply.setReplyTo(sender);
    reply.setReturnPath(sender);
    reply.setSender(sender);
    reply.setSubject(ReplySubject(Message.Subject()));
    reply.setFromAccount(account);
    frmSendMailWrapperNew spooler(store_settings::MainStore());
    if (!spooler.SpoolMessage(reply, sender, {})) return false;
    modMailSubs::AddToUnreadTag(modSubs::OutboxPath, 1);
    return true;
}

}  // namespace modSuggestions
