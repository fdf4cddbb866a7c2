#include "mail/editor/clsCMSTicket.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <cmath>

#include "mail/editor/EditorText.h"
#include "mail/editor/frmCMSTicket.h"
#include "mail/editor/modCMS.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modMime.h"
#include "mail/model/modSubs.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedMath.h"

using editor_text::OneLine;
using editor_text::ReplaceAll;
using editor_text::Trim;

namespace {

constexpr const char* kModule = "clsCMSTicket";

// The whole value as a number (blanks around it allowed); none for anything else.
bool WholeNumber(const std::string& value, double& out) {
    bool ok = false;
    const QString t = QString::fromLatin1(value.data(), qsizetype(value.size())).trimmed();
    out = t.toDouble(&ok);
    return ok && !t.isEmpty();
}

// The leading number of a text as a 16-bit integer (halves to the even neighbour); 0 when it starts
// with none.
int PriorityOf(const std::string& value) {
    return int(std::nearbyint(std::clamp(::LeadingNumber(value), double(SHRT_MIN), double(SHRT_MAX))));
}

std::string HtmlEscaped(const std::string& v) {
    std::string out;
    out.reserve(v.size() + v.size() / 8);
    for (char c : v) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

RunError FileError(const cSharedFileSubs& files) {
    return files.LastError().number ? files.LastError() : MakeError(errs::PathFileAccess);
}

long LastTicket() {
    return long(modCMS::CMSSettings().RetrieveSetting("LastTicket", 0L).toLong());
}

std::string ReadWhole(const std::string& path) {
    cSharedFileSubs files;
    std::string text;
    files.LoadTextFile(path, text);
    return text;
}

// The text from its first line that holds more than blanks to the end of its last such line: a
// first line keeps its indent.
std::string WithoutBlankLinesAround(const std::string& text) {
    constexpr const char* kBlank = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string::npos) return {};
    const size_t lineEnd = text.find_last_of("\r\n", first);
    const size_t start = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    return text.substr(start, text.find_last_not_of(kBlank) + 1 - start);
}

}  // namespace

clsCMSTicket::clsCMSTicket() = default;
clsCMSTicket::~clsCMSTicket() = default;

void clsCMSTicket::LoadWithMessage(const clsMessage& cMessage, const std::string& ReplacementBody) {
    const ErrorTrap trap("LoadWithMessage", kModule);
    editor_text::Guard(trap, [&] {
        sFromEmail = modSubs::ExtractEmail(cMessage.From());
        sFromName = modSubs::ExtractName(cMessage.From());
    });
    editor_text::Guard(trap, [&] {
        sDate = cMessage.SendDate();
        sDesc = cMessage.Subject();
    });
    editor_text::Guard(trap, [&] {
        sBodyText = ReplacementBody.empty() ? modMime::ExtractPlainMessage(cMessage) : ReplacementBody;
    });
    colInterested.clear();
    colInterested.push_back(cMessage.From());
}

Result<void> clsCMSTicket::Save() {
    if (Result<void> stored = StoreFiles(); !stored) return stored;
    return PublishToWeb();
}

Result<void> clsCMSTicket::StoreFiles() {
    cSharedFileSubs files;
    TicketFilename = modCMS::TicketFilePath(NumberText());
    if (bNewTicket) {
        // A number whose files are there (a ticket stored by hand, a half-stored one) is passed over,
        // so a new ticket never picks up another one's details or comment.
        while (files.FileExists(TicketFilename) || files.FileExists(modCMS::DescFilePath(NumberText())) ||
               files.FileExists(modCMS::CommentFilePath(NumberText()))) {
            ++TicketNumber;
            TicketFilename = modCMS::TicketFilePath(NumberText());
        }
    }
    const std::string n = NumberText();
    DescFilename = modCMS::DescFilePath(n);
    CommentsFilename = modCMS::CommentFilePath(n);

    std::string text;
    auto line = [&text](const std::string& key, const std::string& value) { text += key + ":" + OneLine(value) + "\r\n"; };
    line("owneremail", sFromEmail);
    line("ownername", sFromName);
    line("desc", sDesc);
    line("ticketnum", PrintedNumber(TicketNumber));
    line("priority", PrintedNumber(iPriority));
    line("closed", bClosed ? "1" : "0");
    line("notify", bNotify ? "1" : "0");
    for (const std::string& who : colInterested) line("interested", who);
    line("type", sType);
    line("category", sCategory);
    line("version", sVersion);
    line("descfile", cSharedFileSubs::FileOnly(DescFilename));
    line("comment", cSharedFileSubs::FileOnly(CommentsFilename));
    // Last, so that a reader that knows only the lines above still finds them in their order.
    line("date", sDate);
    if (!files.WriteTextFile(TicketFilename, text)) return FileError(files);

    // From here on the ticket exists: it is listed and counted even when a side file fails, and
    // that failure is reported afterwards.
    Result<void> result;
    // A blank text is no text: its file goes, or the text the user cleared returns with the ticket.
    auto sideFile = [&files, &result](const std::string& path, const std::string& text) {
        const bool stored = Trim(text).empty() ? files.EraseFile(path) : files.WriteTextFile(path, text);
        if (!stored && result) result = FileError(files);
    };
    sideFile(CommentsFilename, sComment);
    sideFile(DescFilename, Trim(sBodyText));

    if (bNewTicket) {
        if (Result<void> listed = modCMS::AddToTicketList(TicketFilename); !listed && result) result = listed;
        modCMS::CMSSettings().StoreSetting("LastTicket", Variant(std::max(TicketNumber, LastTicket())));
        if (!modCMS::SaveCMSSettings() && result) result = MakeError(errs::PathFileAccess);
        bNewTicket = false;
    }
    return result;
}

Result<void> clsCMSTicket::Load(long LoadTicketNum) {
    TicketFilename = modCMS::TicketFilePath(std::to_string(LoadTicketNum));
    return Loadfile(TicketFilename);
}

Result<void> clsCMSTicket::Loadfile(const std::string& LoadTicketFile) {
    colInterested.clear();
    sDate.clear();   // a file written before tickets kept their date has none
    cSharedFileSubs files;
    std::string text;
    if (!files.LoadTextFile(LoadTicketFile, text) && files.FileExists(LoadTicketFile)) return FileError(files);
    bNewTicket = false;
    for (const std::string& l : editor_text::SplitLines(text)) {
        const size_t colon = l.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = l.substr(0, colon);
        const std::string value = l.substr(colon + 1);
        double number = 0;
        if (key == "owneremail") sFromEmail = value;
        else if (key == "ownername") sFromName = value;
        else if (key == "desc") sDesc = value;
        else if (key == "type") sType = value;
        else if (key == "category") sCategory = value;
        else if (key == "version") sVersion = value;
        else if (key == "date") sDate = value;
        else if (key == "ticketnum" || key == "closed" || key == "notify") {
            if (!WholeNumber(value, number)) return MakeError(errs::TypeMismatch);
            if (key == "ticketnum") TicketNumber = long(std::llround(number));
            else if (key == "closed") bClosed = number == 1;
            else bNotify = number == 1;
        } else if (key == "priority") iPriority = PriorityOf(value);
        else if (key == "interested") colInterested.push_back(value);
        // Only a bare name is taken: the side files stay inside their folders.
        else if (key == "descfile") DescFilename = modCMS::DescFolder() + "/" + cSharedFileSubs::FileOnly(value);
        else if (key == "comment") CommentsFilename = modCMS::CommentsFolder() + "/" + cSharedFileSubs::FileOnly(value);
        else SharedLog().AddAction("Unknown field: " + key + " in " + LoadTicketFile);
    }
    sBodyText = DescFilename.empty() ? std::string() : ReadWhole(DescFilename);
    sComment = CommentsFilename.empty() ? std::string() : ReadWhole(CommentsFilename);
    return {};
}

std::string clsCMSTicket::FillResponse(const std::string& Response) const {
    return ReplaceAll(ReplaceAll(Response, "[ticket]", NumberText()), "[version]", sVersion);
}

std::string clsCMSTicket::FillPageTemplate(const std::string& Template) const {
    const std::pair<const char*, std::string> values[] = {
        {"<$ticketnumber>", NumberText()},
        {"<$fromname>", HtmlEscaped(sFromName)},
        {"<$desc>", HtmlEscaped(sDesc)},
        {"<$bodytext>", HtmlEscaped(sBodyText)},
        {"<$comment>", HtmlEscaped(sComment)},
        {"<$date>", HtmlEscaped(sDate)},
        {"<$closed>", bClosed ? "Closed" : "Open"},
        {"<$category>", HtmlEscaped(sCategory)},
        {"<$type>", HtmlEscaped(sType)},
        {"<$version>", HtmlEscaped(sVersion)},
    };
    // One pass over the template: an inserted value is never looked at for placeholders again.
    std::string page;
    page.reserve(Template.size() + sBodyText.size() + 256);
    size_t at = 0;
    while (at < Template.size()) {
        const size_t mark = Template.find("<$", at);
        if (mark == std::string::npos) {
            page.append(Template, at, std::string::npos);
            break;
        }
        page.append(Template, at, mark - at);
        bool filled = false;
        for (const auto& [name, value] : values) {
            const size_t len = std::char_traits<char>::length(name);
            if (Template.compare(mark, len, name) == 0) {
                page += value;
                at = mark + len;
                filled = true;
                break;
            }
        }
        if (!filled) {
            page += "<$";
            at = mark + 2;
        }
    }
    return ReplaceAll(page, "\r\n\r\n", "<BR>\r\n");
}

Result<void> clsCMSTicket::PublishToWeb() {
    const std::string web = modCMS::CMSSettings().RetrieveSetting("Webpath", std::string()).toString();
    if (web.empty()) return {};
    cSharedFileSubs files;
    if (!files.FolderExists(web)) {
        SharedLog().AddAction("Cannot save to web, folder " + web + " not found");
        return {};
    }
    const std::string page = FillPageTemplate(ReadWhole(modCMS::StoreFile("webtemplate.txt")));
    std::string target = web;
    if (target.back() != '/' && target.back() != '\\') target += '/';
    target += "T_" + NumberText() + ".html";
    if (!files.WriteTextFile(target, page)) return FileError(files);
    return {};
}

bool clsCMSTicket::Edit(QWidget* parent) {
    const ErrorTrap trap("Edit", kModule);
    auto editor = std::make_unique<frmCMSTicket>(parent);
    editor_ = editor.get();
    struct Release {
        frmCMSTicket*& held;
        ~Release() { held = nullptr; }
    } release{editor_};

    if (TicketNumber == 0) {
        bNewTicket = true;
        TicketNumber = LastTicket() + 1;
    }
    // The closing notice goes once, when a save closes the ticket, not at every later save of a
    // closed one.
    const bool wasClosed = bClosed && !bNewTicket;
    editor->FillEditor(*this);
    editor->exec();
    if (editor->Cancelled) return false;
    editor->ReadFromEditor(*this);

    if (Result<void> stored = StoreFiles(); !stored) {
        trap(stored.error());
        // The number tried (a new ticket's moves past numbers the store holds) is spent even so:
        // whatever of this ticket reached the disk is never taken for another one. The user hears
        // of it, and the owner gets no acknowledgement of a ticket the store may not hold.
        if (TicketNumber > LastTicket()) {
            modCMS::CMSSettings().StoreSetting("LastTicket", Variant(TicketNumber));
            modCMS::SaveCMSSettings();
        }
        platform::MsgBox("Ticket " + std::to_string(TicketNumber) + " could not be stored: " + stored.error().description,
                         platform::vbOKOnly | platform::vbExclamation, {}, parent);
        return false;
    }
    if (Result<void> published = PublishToWeb(); !published) trap(published.error());
    if (editor->SendAck) {
        if (Result<void> queued = QueueResponse("ResponseInitial.txt", {OneLine(sFromEmail)}, parent); !queued)
            trap(queued.error());
    }
    if (bClosed && bNotify && !wasClosed) {
        if (Result<void> queued = QueueResponse("ResponseClosed.txt", InterestedAddresses(), parent); !queued)
            trap(queued.error());
    }
    return true;
}

std::vector<std::string> clsCMSTicket::InterestedAddresses() const {
    std::vector<std::string> out, seen;
    for (const std::string& who : colInterested) {
        const std::string address = OneLine(modSubs::ExtractEmail(who));
        if (address.find('@') == std::string::npos) continue;
        const std::string key = QString::fromStdString(address).toLower().toStdString();
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        out.push_back(address);
    }
    if (out.empty()) out.push_back(OneLine(sFromEmail));
    return out;
}

Result<void> clsCMSTicket::QueueResponse(const std::string& ResponseFile, const std::vector<std::string>& Recipients,
                                         QWidget* parent) {
    // The text as the operator wrote it, without the blank lines an editor leaves around it: a
    // missing or empty text lets the mail begin with the query itself.
    const std::string response = WithoutBlankLinesAround(FillResponse(ReadWhole(modCMS::StoreFile(ResponseFile))));
    const int account = modMailSubs::FirstAccountWithReplyAddress();
    if (account < 0) {
        platform::MsgBox("Please set up an email account before using this feature", platform::vbOKOnly, {}, parent);
        return {};
    }
    // Line breaks of mail are CR LF: a bare CR is no line break to a mail server.
    const std::string body = (response.empty() ? std::string() : response + "\r\n\r\n") + "Your Query: \r\n" +
                             sBodyText + "\r\n\r\nResponse: " + sComment + "\r\n";
    const std::string sender = OneLine(modCMS::ReturnEmail());
    std::string why;
    frmSendMailWrapperNew spooler(store_settings::MainStore());
    QObject::connect(&spooler, &frmSendMailWrapperNew::Failed, [&why](const std::string& w) { why = w; });
    for (const std::string& to : Recipients) {
        clsMessage m;
        m.setMessageBody(body);
        m.setSubject(OneLine("Re: " + sDesc));
        m.setTo_Email(to);
        m.setFromAccount(account);
        m.setFrom(sender);
        m.setReplyTo(sender);
        m.setReturnPath(sender);
        why.clear();
        if (!spooler.SpoolMessage(m, sender, OneLine(modCMS::SenderName())))
            return RunError{errs::PathFileAccess, why.empty() ? std::string("Unable to spool message. Disk full/error?") : why};
        modMailSubs::AddToUnreadTag(modSubs::OutboxPath, 1);
    }
    return {};
}

namespace modCMS {
bool OpenTicketFromMessage(const clsMessage& Message, const std::string& Body, QWidget* parent) {
    clsCMSTicket ticket;
    ticket.LoadWithMessage(Message, Body);
    return ticket.Edit(parent);
}
}  // namespace modCMS
