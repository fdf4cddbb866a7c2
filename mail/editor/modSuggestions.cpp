/*
 * Files a message into a suggestion database and queues a thank-you reply for it. FileMessage
 * reads the whole database text, refuses a Message-ID it already holds, writes the file back with
 * the new entry at the end, and only then saves the message's attachments. QueueReply loads the
 * reply template, picks one of the user's accounts through SendingAccount, builds the reply with
 * all its sender headers set to that account's address, and hands it to the spooler. The folder
 * paths are rebuilt from modSubs::DataFolderPath on every call.
 */
#include "mail/editor/modSuggestions.h"

#include <QString>
#include <algorithm>

#include "mail/editor/EditorText.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsKeys.h"
#include "mail/transport/SmtpText.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

using editor_text::ReplaceAll;

namespace modSuggestions {
namespace {

// Every log entry written here carries this module name and the action name "mnuSug_Click".
constexpr const char* kModule = "frmMailer";

// A number outside 0..kAccountCount-1 gives an empty address, and SendingAccount reads an empty
// address as "no address". The REPLYADDRESS<n> setting is read afresh on each call and cut down to
// its bare address.
std::string AccountAddress(int n) {
    if (n < 0 || n >= keys::kAccountCount) return {};
    return modSubs::ExtractEmail(
        store_settings::MainStore().RetrieveSetting("REPLYADDRESS" + std::to_string(n), std::string()).toString());
}

// The account the reply goes out from and its address: the account whose address the message was
// sent to, else the account it came in through, else the first account with an address.
int SendingAccount(const clsMessage& m, std::string& address) {
    // Every account's address is read once; the position in the vector is the account number, so
    // the index of a match is the account returned. An account with no address holds an empty
    // string here.
    std::vector<std::string> accounts;
    for (int n = 0; n < keys::kAccountCount; ++n) accounts.push_back(AccountAddress(n));
    // The order of the To list decides: the first recipient whose bare address equals any
    // account's address wins. Recipients that reduce to an empty address are skipped, so they can
    // never match an account that has no address.
    for (const smtp_text::Address& entry : smtp_text::ParseAddressList(m.To_Email())) {
        const std::string bare = modSubs::ExtractEmail(entry.address);
        if (bare.empty()) continue;
        if (auto at = std::find(accounts.begin(), accounts.end(), bare); at != accounts.end()) {
            address = bare;
            return int(at - accounts.begin());
        }
    }
    // FromAccount is tried first, then the first account with a reply address. A number out of
    // range, such as -1, gives an empty address and moves on. When both fail the result is -1 and
    // `address` is left empty.
    for (int n : {m.FromAccount(), modMailSubs::FirstAccountWithReplyAddress()}) {
        address = AccountAddress(n);
        if (!address.empty()) return n;
    }
    return -1;
}

}  // namespace

// AddForwardSlashIfMissing makes a data folder of "/data" and one of "/data/" both give
// "/data/DB".
std::string DatabaseFolder() { return cSharedFileSubs::AddForwardSlashIfMissing(modSubs::DataFolderPath) + "DB"; }
std::string AttachmentsFolder() { return DatabaseFolder() + "/Attachments"; }
std::string ReplyTextFile() { return platform::ProgramFolder() + "/AutoReply/Good Suggestion.txt"; }

// The result pairs each file's name without its extension with the full path of that file.
std::vector<std::pair<std::string, std::string>> ListDatabases() {
    FileNameList names;
    cSharedFileSubs files;
    files.FillFiles(DatabaseFolder(), "TXT", names);
    std::vector<std::string> sorted;
    for (const std::string& n : names) sorted.push_back(n);
    // The names are compared as local 8-bit text without regard to case, so "apple.TXT" sorts
    // before "Banana.TXT".
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return QString::fromLocal8Bit(a.c_str()).compare(QString::fromLocal8Bit(b.c_str()), Qt::CaseInsensitive) < 0;
    });
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& n : sorted) out.emplace_back(cSharedFileSubs::FileWithoutExt(n), DatabaseFolder() + "/" + n);
    return out;
}

bool FileMessage(clsMessage& Message, const std::string& PreviewText, const std::string& DatabaseFile) {
    // This entry is followed by a further CR LF before it is written, so a filed entry ends in CR
    // LF "." CR LF CR LF.
    const std::string entry = Message.Headers() + "\r\r" + PreviewText + "\r\n.\r\n";
    cSharedFileSubs files;
    std::string db;
    // A missing file starts an empty database. An existing file that cannot be read stops the
    // filing here, so it is never overwritten with the new entry alone.
    if (files.FileExists(DatabaseFile) && !files.LoadTextFile(DatabaseFile, db)) {
        SharedLog().AddAction("Cannot read suggestion file " + DatabaseFile, "mnuSug_Click", kModule);
        return false;
    }
    // Without a Message-ID there is nothing to recognise the message by: it is filed.
    const std::string id = Message.MessageID();
    // The search ignores case and covers the whole file text.
    if (!id.empty() && mail_text::FindNoCase(db, "Message-ID: " + id) != std::string::npos) {
        SharedLog().AddAction("Not adding " + Message.Subject() + " to suggestions - already there", "mnuSug_Click", kModule);
        return false;
    }
    // The database is replaced by a complete new file, never left half appended.
    db += entry + "\r\n";
    // The folder is created first, so filing into a DB folder that does not exist yet still writes
    // the file.
    files.MkMissingDir(cSharedFileSubs::PathOnly(DatabaseFile));
    if (!files.WriteTextFile(DatabaseFile, db)) {
        SharedLog().AddAction("Cannot write suggestion file " + DatabaseFile, "mnuSug_Click", kModule);
        return false;
    }
    // Attachments are saved only after the database was written. The result of saving them does
    // not change the value this function returns.
    if (Message.HasAttachment()) {
        files.MkMissingDir(AttachmentsFolder());
        modAttachments::SaveAllAttachments(Message, false, AttachmentsFolder());
    }
    return true;
}

std::string ReplyAddress(const clsMessage& m) {
    // The headers are tried in this order, and the first one that is not empty is used as it
    // stands.
    for (const std::string* a : {&m.Sender(), &m.ReplyTo(), &m.From(), &m.ReturnPath()})
        if (!a->empty()) return *a;
    return {};
}

std::string ReplySubject(const std::string& Subject) {
    // ReplaceAll removes each occurrence anywhere in the text. For example, "Verified Offer" gives
    // "RE: Verified Offer" and then "RE: Offer".
    return ReplaceAll(ReplaceAll("RE: " + Subject, "Unverified ", ""), "Verified ", "");
}

bool QueueReply(const clsMessage& Message, const std::string& PreviewText, const std::string& DatabaseName) {
    std::string text;
    // The load result is not checked: a missing or unreadable template leaves `text` empty, and
    // then no reply is queued.
    cSharedFileSubs().LoadTextFile(ReplyTextFile(), text);
    if (text.empty()) return false;
    text = ReplaceAll(text, "@Progname@", DatabaseName);

    std::string sender;
    // The account is checked before the reply is built, so without a usable address nothing is
    // spooled.
    const int account = SendingAccount(Message, sender);
    if (account < 0) {
        SharedLog().AddAction("No account address to answer a suggestion from", "mnuSug_Click", kModule);
        return false;
    }
    clsMessage reply;
    reply.setTo_Email(ReplyAddress(Message));
    // The reply body is the greeting, the template, the signature and a blank line, followed by
    // the preview with each line quoted. For example, "a\r\nb" becomes "> a\r\n> b".
    reply.setMessageBody("\r\nHi, and thanks for your email\r\n" + text + modMailSubs::DefaultSignature() + "\r\n\r\n" +
                         "> " + ReplaceAll(PreviewText, "\r\n", "\r\n> "));
    // All four sender headers get the same account address, so an answer to the reply comes back
    // to that account.
    reply.setFrom(sender);
    reply.setReplyTo(sender);
    reply.setReturnPath(sender);
    reply.setSender(sender);
    reply.setSubject(ReplySubject(Message.Subject()));
    reply.setFromAccount(account);
    frmSendMailWrapperNew spooler(store_settings::MainStore());
    // When spooling fails, the outbox unread count is left as it was. On success it grows by one.
    if (!spooler.SpoolMessage(reply, sender, {})) return false;
    modMailSubs::AddToUnreadTag(modSubs::OutboxPath, 1);
    return true;
}

}  // namespace modSuggestions
