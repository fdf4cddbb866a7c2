// Replies and forwards: the window's record carries the text being built.
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>

#include "mail/editor/EditorServices.h"
#include "mail/editor/EditorText.h"
#include "mail/editor/frmEmail.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMime.h"
#include "mail/model/modSubs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"

using namespace editor_text;

namespace {
constexpr const char* kModule = "frmEmail";




// The signature of the folder that holds the message file.
std::string FolderSignature(const clsMessage& m) {
    return editor_services::GetSignature(cSharedFileSubs::PathOnly(m.Filename()));
}
}  // namespace

// The reply text is built in three passes, and each pass overwrites the message body. The quoted
// text comes first, then the "wrote:" line is put before it, and then the signature is put before
// both. The finished body therefore reads: two blank lines, the signature, the attribution line,
// and then the quote.
void frmEmail::ReplyToMessage(std::shared_ptr<clsMessage> cMessage, bool ReplyToAll, bool UseSender) {
    ErrorTrap trap("ReplyToMessage", kModule);
    if (!cMessage) return;
    clsMessage& m = *cMessage;
    Cancelled = false;
    writingMode_ = true;
    Guard(trap, [&] { SetupForWriting(); });
    if (ReplyToAll)
        Guard(trap, [&] {
            std::string cc = m.CC();
            const std::string to = AddressesAsWritten(m, "To", m.To_Email());
            // A To list holding several addresses joins CC with its commas turned into semicolons.
            // A lone address holds no separator, so it is not added.
            if (to.find(',') != std::string::npos) cc = cc + " ; " + ReplaceAll(to, ",", ";");
            else if (to.find(';') != std::string::npos) cc = cc + " ; " + to;
            cc = Trim(cc);
            // An empty CC leaves the joined text starting with a semicolon, so that separator is
            // cut off. For example, "" and " ; a;b" become "a;b".
            if (!cc.empty() && cc[0] == ';') cc = Trim(cc.substr(1));
            m.setCC(cc);
        });
    isReply_ = true;
    std::string body;
    Guard(trap, [&] {
        // Every line break is followed by "> ". For example, "hi\r\nbye" becomes "> hi\r\n>
        // bye\r\n> " plus two more line breaks.
        body = ReplaceAll("> " + modMime::ExtractPlainMessage(m) + "\r\n", "\r\n", "\r\n> ") + "\r\n\r\n";
        m.setMessageBody(body);
    });
    Guard(trap, [&] {
        // The message object becomes the reply draft, so it drops the original's attachments and
        // its receive date.
        m.ClearAttachments();
        m.RemoveReceiveDate();
    });
    DisplayAttachments();
    Guard(trap, [&] {
        const std::string name = modSubs::ExtractName(m.From());
        body = (name.empty() ? std::string("You wrote: ") : name + " wrote: ") + "\r\n\r\n" + body;
        m.setMessageBody(body);
    });
    Guard(trap, [&] {
        body = "\r\n\r\n" + FolderSignature(m) + "\r\n" + body;
        m.setMessageBody(body);
    });
    Guard(trap, [&] { PopulateWithMessage(m, body, UseSender, ReplyToAll); });
    current_ = cMessage;
    // The cursor is put at the start, above the quoted text, where the reply is written.
    QTextCursor c = TB1->textCursor();
    c.setPosition(0);
    TB1->setTextCursor(c);
    // This is cleared after the fill done by the code, so the text put in above does not count as
    // an edit.
    textChanged_ = false;
    TB1->setFocus();
    ShowModeless(false);
    QCoreApplication::processEvents();
}

void frmEmail::ForwardMessage(std::shared_ptr<clsMessage> cMessage, bool AsAttachment) {
    ErrorTrap trap("ForwardMessage", kModule);
    if (!cMessage) return;
    clsMessage& m = *cMessage;
    std::string t;
    // The text the reader sees, as a reply quotes it: the first part as stored may be Base64, or
    // mark-up with its quoted-printable soft breaks still in.
    Guard(trap, [&] { t = modMime::ExtractPlainMessage(m); });
    writingMode_ = true;
    Guard(trap, [&] { SetupForWriting(); });
    isReply_ = false;
    Guard(trap, [&] { m.ClearAttachments(); });
    ClearAttachmentsFromListbox();
    txtTo->clear();
    txtCC->clear();
    // A forward names the subject it passes on, also when it starts from a read window, whose
    // subject box holds the "Re: " form an answer would take.
    Guard(trap, [&] { txtSubject->setText(Q("Fwd: " + m.Subject())); });
    // As an attachment, the stored message file is attached and the body is emptied, so only the
    // signature is added to it later.
    if (AsAttachment) {
        Guard(trap, [&] {
            AttachFile(m.Filename());
            m.setMessageBody(std::string());
        });
    } else {
        Guard(trap, [&] {
            std::string b = "- - - - Begin Forwarded Message: - - - - - - - - - - \r\r";
            // When no sender is stored, the header falls back to From and then to Reply-To.
            if (m.Sender().empty()) m.setSender(m.From());
            if (m.Sender().empty()) m.setSender(m.ReplyTo());
            b += "Original Sender: " + m.Sender() + "\r";
            b += "Original Subject: " + m.Subject() + "\r\r";
            b += t + "\r\r";
            b += "\r";
            b += "- - - - - End Forwarded Message: - - - - - - - - - - \r\r";
            m.setMessageBody(b);
        });
    }
    DisplayAttachments();
    Guard(trap, [&] { SelectSenderOf(m); });
    Guard(trap, [&] { m.setMessageBody(m.MessageBody() + "\r\n\r\n" + FolderSignature(m)); });
    Guard(trap, [&] {
        std::string body = m.MessageBody();
        // NUL characters are removed before the body is shown in the text box.
        body.erase(std::remove(body.begin(), body.end(), '\0'), body.end());
        SetBodyMarked(Q(body));
        QTextCursor c = TB1->textCursor();
        c.setPosition(0);
        TB1->setTextCursor(c);
    });
    QCoreApplication::processEvents();
    textChanged_ = false;
    // Focus goes to the empty To box, because a forward has no recipient yet.
    txtTo->setFocus();
    ShowModeless(false);
    QCoreApplication::processEvents();
}
