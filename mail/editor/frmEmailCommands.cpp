// The message window's commands: toolbar, menus, keys and mouse of the body, the attachment list,
// drag and drop, templates, and sending.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <utility>
#include <vector>

#include "mail/editor/BodyBox.h"
#include "mail/editor/modLinks.h"
#include "mail/editor/EditorGeometry.h"
#include "mail/editor/EditorText.h"
#include "mail/editor/EditorServices.h"
#include "mail/editor/clsCMSTicket.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/frmResponseTemplate.h"
#include "mail/editor/frmShortcuts.h"
#include "mail/editor/modPrintEmail.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/SmtpText.h"
#include "mail/transport/frmSendMailNew.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/CodePage.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedWWW.h"
#include "shared/mSHAREDSpeech.h"
#include "shared/mSHAREDTimeZone.h"
#include "shared/ui/AfterCommand.h"
#include "shared/ui/PasteGuard.h"
#include "shared/ui/cSHAREDcDlg.h"
#include "shared/ui/cSharedPrinter.h"
#include "shared/ui/cSharedSpell.h"

using namespace editor_text;

namespace {
constexpr const char* kModule = "frmEmail";
// Any public search engine whose result page takes the query under "/search" with the key "q".
constexpr const char* kSearchPage = "https://www.bing.com/search";





// A header value typed or pasted by the user: a line break (or any control character) would start a
// header of its own in the message, so each becomes a blank.
std::string HeaderValue(const QString& typed) {
    std::string v = S(typed);
    for (char& c : v)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return v;
}

// A recipient field: a line break (pasted lists have them) separates recipients as a comma does;
// other control characters become blanks.
std::string RecipientsValue(const QString& typed) {
    std::string in = S(typed), v;
    v.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r' || c == '\n') {
            while (i + 1 < in.size() && (in[i + 1] == '\r' || in[i + 1] == '\n')) ++i;
            v += ", ";
        } else {
            v += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
        }
    }
    return v;
}

// A line break inside angle brackets splits one address in two ("<a@x.example" and ">"): the text
// from the bracket up to the break, or nothing when no address is split.
std::string AddressSplitByLineBreak(const std::string& typed) {
    size_t open = std::string::npos;
    bool quoted = false;
    int comment = 0;
    for (size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (comment > 0) {
            comment += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (quoted) {
            if (c == '\\') ++i;
            else quoted = c != '"';
        } else if (c == '\r' || c == '\n') {
            if (open != std::string::npos) return Trim(typed.substr(open, i - open));
        } else if (c == '<') {
            open = i;
        } else if (c == '>') {
            open = std::string::npos;
        } else {
            quoted = c == '"';
            comment = c == '(' ? 1 : 0;
        }
    }
    return {};
}

// Addresses written in a recipient field (outside quoted names and comments) that the list as
// parsed for sending does not hold: two addresses in one entry ("a@x b@y") keep only one.
std::vector<std::string> AddressesLeftOut(const std::string& field) {
    std::vector<std::string> parsed;
    for (const auto& a : smtp_text::ParseAddressList(field)) parsed.push_back(systext::Fold(a.address));
    std::vector<std::string> missing;
    std::string word;
    auto endWord = [&] {
        if (word.find('@') != std::string::npos &&
            std::find(parsed.begin(), parsed.end(), systext::Fold(word)) == parsed.end())
            missing.push_back(word);
        word.clear();
    };
    bool quoted = false;
    int comment = 0;
    for (char c : field) {
        if (comment > 0) {
            comment += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (quoted) {
            quoted = c != '"';
        } else if (c == '"' || c == '(') {
            endWord();
            quoted = c == '"';
            comment = c == '(' ? 1 : 0;
        } else if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '<' || c == '>') {
            endWord();
        } else {
            word += c;
        }
    }
    endWord();
    return missing;
}

std::string RemoveWhitespace(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ') out += c;
    return out;
}

std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> out;
    if (!data || !data->hasUrls()) return out;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile()) out.push_back(QFile::encodeName(u.toLocalFile()).toStdString());
    return out;
}

}  // namespace

// ---- toolbar -----------------------------------------------------------------------------------

void frmEmail::Toolbar1_ButtonClick(const std::string& key) {
    ErrorTrap trap("Toolbar1_ButtonClick", kModule);
    Guard(trap, [&] {
        if (key == "send") {
            Send();
        } else if (key == "reply") {
            if (current_) ReplyToMessage(current_, false, false);
        } else if (key == "templates") {
            ApplyTemplate(S(txtSubject->text()));
        } else if (key == "forward") {
            if (current_) {
                current_->ClearAttachments();
                ForwardMessage(current_, true);
            }
        } else if (key == "print") {
            if (!current_) return;
            cSharedPrinter printer;
            if (printer.SelectPrinter(long(winId()), "Print", "").ok()) modPrintEmail::PrintEmail(*current_);
        } else if (key == "attach") {
            AttachFiles();
        } else if (key == "cms") {
            OpenCMSTicket({});
        }
    });
}

// ---- sending -----------------------------------------------------------------------------------

void frmEmail::Send() {
    ErrorTrap trap("Send", kModule);
    // A click that arrives while the message is being spooled (attachments are encoded with window
    // messages let through), or once it has gone, would spool it a second time.
    if (sendRunning_ || !writingMode_) return;
    sendRunning_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{sendRunning_};
    if (cmbFrom->currentText() == QLatin1String("Not Specified") || cmbFrom->currentIndex() < 0) {
        platform::MsgBox("Please choose a valid sender account", platform::vbOKOnly, {}, this);
        return;
    }
    if (txtTo->text().trimmed().isEmpty() || Trim(S(txtTo->text())).empty()) {
        platform::MsgBox("Please enter a 'To:' address", platform::vbOKOnly, {}, this);
        return;
    }
    if (!txtTo->text().contains(QLatin1Char('@'))) {
        const int answer = platform::MsgBox("'To:' email address (" + S(txtTo->text()) +
                                                ") does not seem to be valid. Click 'Cancel' to change it or 'OK' to continue.",
                                            platform::vbOKCancel, {}, this);
        if (answer == platform::vbCancel) return;
    }
    for (const auto& [label, box] : {std::pair{"To:", txtTo}, std::pair{"CC:", txtCC}}) {
        const std::string split = AddressSplitByLineBreak(S(box->text()));
        if (split.empty()) continue;
        platform::MsgBox("The '" + std::string(label) + "' address " + split +
                             " is broken by a line break. Please put each address on one line.",
                         platform::vbOKOnly, {}, this);
        return;
    }
    const std::string to = RecipientsValue(txtTo->text());
    const std::string ccTyped = RecipientsValue(txtCC->text());
    for (const auto& [label, field] : {std::pair{"To:", &to}, std::pair{"CC:", &ccTyped}}) {
        const std::vector<std::string> missing = AddressesLeftOut(*field);
        if (missing.empty()) continue;
        // Sending now would leave out an address the user wrote, without a word.
        platform::MsgBox("The '" + std::string(label) + "' address " + missing.front() +
                             " is not separated from the one beside it. Please put a comma between recipients.",
                         platform::vbOKOnly, {}, this);
        return;
    }
    cSHAREDSubs subs;
    subs.BusyMouse();

    clsMessage m;
    Guard(trap, [&] {
        m.setMessageBody(BodyText());
        const std::string sender = HeaderValue(cmbFrom->currentText());
        m.setFrom(sender);
        m.setReplyTo(sender);
        m.setReturnPath(sender);
        m.setInReplyTo(HeaderValue(lblInReplyTo->text()));
        // The thread an answer continues: what the answered message continued, then that message.
        if (!m.InReplyTo().empty()) m.setReferences(smtp_text::ReferencesValue(answeredReferences_, m.InReplyTo()));
        std::string cc = ReplaceAll(ccTyped, ",", ";");
        while (cc.find(" ;") != std::string::npos) cc = ReplaceAll(cc, " ;", ";");
        while (cc.find("; ") != std::string::npos) cc = ReplaceAll(cc, "; ", ";");
        if (chkBCC->isChecked()) {
            m.setBCC(cc);
            m.setCC(std::string());
        } else {
            m.setCC(cc);
            m.setBCC(std::string());
        }
        m.setSubject(HeaderValue(txtSubject->text()));
        m.setTo_Email(to);
        for (const auto& row : AttachmentRows()) m.AddAttachment(row.second);
        m.setFromAccount(cmbFrom->currentIndex());
        m.RemoveReceiveDate();
    });

    bool spooled = false;
    std::string why;
    Guard(trap, [&] {
        frmSendMailWrapperNew spooler(editor_services::Settings());
        connect(&spooler, &frmSendMailWrapperNew::Failed, this, [&why](const std::string& w) { why = w; });
        spooled = spooler.SpoolMessage(m);
    });
    if (!spooled) {
        // The message is still only in this window: keep it open rather than lose it.
        subs.NormalMouse();
        platform::MsgBox(why.empty() ? std::string("Unable to spool message. Disk full/error?") : why,
                         platform::vbOKOnly, {}, this);
        return;
    }
    Guard(trap, [&] { modMailSubs::AddToUnreadTag(modSubs::OutboxPath, 1); });
    subs.NormalMouse();

    if (isReply_ && current_)
        Guard(trap, [&] {
            const std::string file = current_->Filename();
            if (file.empty()) return;
            // The answered message is read again from its file, so only its replied mark changes.
            std::shared_ptr<clsMessage> stored = modLoadSaveMsg::ReadFullMessage(file);
            if (!stored->Filename().empty() && !stored->Replied) {
                stored->Replied = true;
                if (!modLoadSaveMsg::SaveMessage(*stored)) trap(MakeError(errs::PathFileAccess));
            }
            emit MarkReplied(stored->Filename().empty() ? file : stored->Filename());
        });
    QCoreApplication::processEvents();
    writingMode_ = false;
    Finished = true;
    close();
}

// ---- the end of the session -------------------------------------------------------------------

// The message as the window holds it, as a message file holds a message: the header lines the
// boxes fill, then the body.
std::string frmEmail::UnsentText() const {
    std::string head;
    auto line = [&head](const char* name, const std::string& value) {
        if (!value.empty()) head += std::string(name) + ": " + value + "\r\n";
    };
    if (cmbFrom->currentText() != QLatin1String("Not Specified")) line("From", HeaderValue(cmbFrom->currentText()));
    line("To", RecipientsValue(txtTo->text()));
    line(chkBCC->isChecked() ? "Bcc" : "Cc", RecipientsValue(txtCC->text()));
    line("Subject", smtp_text::EncodeHeaderText(HeaderValue(txtSubject->text())));
    mSHAREDTimeZone::ZoneInformation zoneInfo;
    std::string zone;
    mSHAREDTimeZone::LocalZoneOffset(zoneInfo, zone);
    line("Date", smtp_text::DateHeaderValue(platform::Now(), zone));
    const std::string answered = HeaderValue(lblInReplyTo->text());
    line("In-Reply-To", answered);
    if (!answered.empty()) line("References", smtp_text::ReferencesValue(answeredReferences_, answered));
    const smtp_text::Transmitted body = smtp_text::ForTransmission(BodyText());
    line("MIME-Version", "1.0");
    // The files attached are kept with the text: a message may be nothing but a file sent on.
    const std::vector<std::pair<std::string, std::string>> files = AttachmentRows();
    const std::string boundary =
        files.empty() ? std::string() : "----=_Kept_" + std::to_string(QRandomGenerator::global()->generate64());
    if (!files.empty()) {
        line("Content-Type", "multipart/mixed; boundary=\"" + boundary + "\"");
        head += "\r\n--" + boundary + "\r\n";
    }
    line("Content-Type", "text/plain; charset=\"" + body.charset + "\"");
    line("Content-Transfer-Encoding", "8bit");
    std::string text = head + "\r\n" + body.bytes;
    if (files.empty()) return text;
    text += "\r\n";
    for (const auto& [shown, path] : files) {
        std::string part;
        if (Result<void> r = frmSendMailNew::AppendAttachmentPart(part, boundary, cSharedFileSubs::FileOnly(path), path);
            !r.ok()) {
            // The file went from where it was attached: the rest of the message is kept all the same.
            ErrorTrap("UnsentText", kModule)(r.error());
            continue;
        }
        text += part;
    }
    return text + "--" + boundary + "--\r\n";
}

std::string frmEmail::KeepUnsent(const std::string& folder) {
    ErrorTrap trap("KeepUnsent", kModule);
    if (!loaded_ || !HoldsUnsavedText()) return {};
    clsMessage m;
    m.CreateFromText(UnsentText(), false);
    const bool created = keptFile_.empty();
    if (created) {
        const std::string subject = Trim(HeaderValue(txtSubject->text()));
        keptFile_ = modSubs::GetUnusedFilename(false, folder, subject.empty() ? "unsent message" : subject, ".eml");
    }
    m.setFilename(keptFile_);
    m.setRead(false);
    if (!modLoadSaveMsg::SaveMessage(m)) {
        trap(MakeError(errs::PathFileAccess));
        if (created) keptFile_.clear();
        return {};
    }
    SharedLog().AddAction("Unsent message kept as " + keptFile_);
    return created ? keptFile_ : std::string();
}

// ---- menus -------------------------------------------------------------------------------------

void frmEmail::mnuClose_Click() {
    Finished = true;
    // The File menu is still handling this click: the window (and the menu with it) goes once it has.
    after_command::Close(this);
}

void frmEmail::mnuViewFolder_Click() {
    SharedFiles().RunFile(cSharedFileSubs::AddForwardSlashIfMissing(modSubs::DataFolderPath) + "autoreply/");
}

void frmEmail::mnuCut_Click() {
    QTextCursor c = TB1->textCursor();
    if (!c.hasSelection()) return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(body_box::CopiedText(c));
    if (!writingMode_) {
        // The text stays, and its links with it: marking them again would lay out a long text
        // twice for nothing. The selection goes, as the marking would leave it.
        c.clearSelection();
        TB1->setTextCursor(c);
        return;
    }
    textChanged_ = true;
    ChangeAndRelink(c, [&] { c.removeSelectedText(); });
}

void frmEmail::ChangeAndRelink(QTextCursor& c, const std::function<void()>& change) {
    // The change and the marking in one edit: the body is laid out once after both, not after
    // each, which is seconds apiece for a text of megabytes.
    TB1->setUpdatesEnabled(false);
    c.beginEditBlock();
    change();
    RelinkBody(false);
    c.endEditBlock();
    TB1->setUpdatesEnabled(true);
}

void frmEmail::mnuCopy_Click() {
    QTextCursor c = TB1->textCursor();
    if (!c.hasSelection()) return;
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(body_box::CopiedText(c));
}

void frmEmail::mnuPaste_Click() {
    if (!writingMode_) return;
    // Into the box that has the focus, as its paste keys would; the text when no box has it. One
    // reading of the clipboard; with nothing in it the box and its selection stay as they are.
    if (paste_guard::PasteInto(focusWidget())) return;
    const QString clip = paste_guard::TextToPaste(QClipboard::Clipboard, TB1);
    if (clip.isEmpty()) return;
    // The paste and the marking of its links in one edit, so a long text is laid out once.
    QTextCursor c = TB1->textCursor();
    ChangeAndRelink(c, [&] { static_cast<BodyBox*>(TB1)->PasteText(clip); });
}

void frmEmail::mnuReadEmail_Click() {
    const QString all = body_box::Text(TB1);
    const int from = body_box::TextPosition(TB1->document(), TB1->textCursor().position());
    if (Result<void> r = mSHAREDSpeech::Speak(S(all.mid(from))); !r.ok())
        ErrorTrap("mnuReadEmail_Click", kModule)(r.error());
}

void frmEmail::mnuShortcuts_Click() {
    frmShortcuts w(this);
    w.exec();
}

void frmEmail::mnuCheckSpelling_Click() {
    if (SharedSpell().DictAvailable()) SpellCheckBody();
    else SharedSpell().ShowInstructions();
}

void frmEmail::mnuAddWordToCustom_Click() {
    cSharedSpell& spell = SharedSpell();
    if (!spell.DictAvailable()) {
        spell.ShowInstructions();
        return;
    }
    std::string word = S(body_box::SelectedText(TB1->textCursor()));
    spell.CleanUpScene(word);
    word = Trim(word);
    spell.AddWordToCustomDict(word);
    SpellCheckBody();
}

void frmEmail::mnuKeyCuts_Click() {
    platform::MsgBox(
        "Ctrl-C/Ctrl-V = copy/paste\r\nCtrl+S = Paste sig\r\nCtrl+F = web search selected text\r\nCtrl+U = open selected "
        "text as URL",
        platform::vbOKOnly, {}, this);
}

// ---- the body ----------------------------------------------------------------------------------

void frmEmail::InsertText(const std::string& text) {
    const int p = body_box::TextPosition(TB1->document(), TB1->textCursor().position());
    TB1->setUpdatesEnabled(false);
    const QString old = body_box::Text(TB1);
    const QString add = Q(text);
    QString all;
    if (p == 0) all = add + old;
    else if (p == old.size()) all = old + add;
    else all = old.left(p) + add + old.mid(p);
    SetBodyMarked(all);
    TB1->setUpdatesEnabled(true);
    QTextCursor c = TB1->textCursor();
    // A CR LF pair in the inserted text is one line break in the box.
    const int length = int(body_box::Text(TB1).size());
    const int added = length - int(old.size());
    c.setPosition(body_box::BoxPosition(TB1->document(), std::min(p + added, length)));
    TB1->setTextCursor(c);
}

void frmEmail::InsertSignature() {
    const std::string sig = current_ ? editor_services::GetSignature(cSharedFileSubs::PathOnly(current_->Filename()))
                                     : editor_services::DefaultSignature();
    InsertText(sig);
}

std::string frmEmail::SelectedBodyText() const {
    QTextCursor c = TB1->textCursor();
    if (!c.hasSelection()) return {};
    return Trim(S(body_box::SelectedText(c).replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"))));
}

void frmEmail::WebSearchSelection() {
    QTextCursor c = TB1->textCursor();
    if (!c.hasSelection()) return;
    QUrl url(QString::fromLatin1(kSearchPage));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("q"), body_box::SelectedText(c).replace(QChar::ParagraphSeparator, QLatin1Char(' ')));
    url.setQuery(query);
    cSharedWWW().WebSiteVisit(long(winId()), url.toString(QUrl::FullyEncoded).toStdString());
}

void frmEmail::OpenSelectedURL() {
    QTextCursor c = TB1->textCursor();
    if (!c.hasSelection()) return;
    cSharedWWW().WebSiteVisit(long(winId()), RemoveWhitespace(S(body_box::SelectedText(c).remove(QChar::ParagraphSeparator))));
}

void frmEmail::SpellCheckBody() {
    const bool was = filling_;
    filling_ = true;
    SharedSpell().SpellCheckRichText(TB1, true, cSharedSpell::vbWindowText, 255L);
    filling_ = was;
}

void frmEmail::OpenCMSTicket(const std::string& text) {
    const ErrorTrap trap("OpenCMSTicket", kModule);
    if (!current_) return;
    Guard(trap, [&] { modCMS::OpenTicketFromMessage(*current_, text, this); });
}

void frmEmail::AttachFiles(const std::string& startFolder) {
    cSHAREDcDlg dlg;
    dlg.setDialogTitle("Select file(s) to attach");
    if (!startFolder.empty()) dlg.setInitDir(cSharedFileSubs::AddForwardSlashIfMissing(startFolder));
    dlg.setFlags(512);
    if (Result<void> r = dlg.ShowOpen(); !r.ok()) return;
    std::string folder;
    std::vector<std::string> names;
    long count = 0;
    dlg.ParseMultiFileName(folder, names, count);
    std::vector<std::string> paths;
    for (const std::string& n : names)
        if (!Trim(n).empty()) paths.push_back(folder.empty() ? n : cSharedFileSubs::AddForwardSlashIfMissing(folder) + n);
    AttachPaths(paths);
}

void frmEmail::ApplyTemplate(const std::string& guess) {
    frmResponseTemplate w(this);
    w.Guess(guess);
    w.exec();
    if (!w.DidPick) return;
    const std::string subject = w.Subject();
    if (!subject.empty()) txtSubject->setText(Q(subject));
    const std::string v = w.Attachment();
    if (!v.empty()) {
        if (v[0] == '?') AttachFiles(v.size() < 2 ? std::string() : Trim(v.substr(1)));
        else AttachFile(cSharedFileSubs::AddForwardSlashIfMissing(cSharedFileSubs::PathOnly(w.Filename())) + v);
    }
    const std::string content = w.Content();
    if (!content.empty()) InsertText(content);
    textChanged_ = true;
}

void frmEmail::txtSubject_Change() {
    textChanged_ = true;
    // A window that reads keeps the message's own subject as its title; the subject box already
    // holds the "Re: " of a possible answer.
    if (writingMode_) setWindowTitle(txtSubject->text());
}

// Keys pressed in the body. True when the key is consumed.
bool frmEmail::TB1_KeyDown(int key, Qt::KeyboardModifiers mods) {
    bool consumed = false;
    if (writingMode_) {
        if ((mods & Qt::AltModifier) && key >= Qt::Key_0 && key <= Qt::Key_9) {
            const int digit = key - Qt::Key_0;
            InsertText(keys::GetText(editor_services::Settings(), keys::Shortcut_(digit))
                           .value_or("Shortcut " + std::to_string(digit)));
            consumed = true;
        } else if (mods & Qt::ControlModifier) {
            switch (key) {
            case Qt::Key_S: InsertSignature(); consumed = true; break;
            case Qt::Key_F: WebSearchSelection(); consumed = true; break;
            case Qt::Key_U: OpenSelectedURL(); consumed = true; break;
            case Qt::Key_T: ApplyTemplate(SelectedBodyText()); break;
            default: break;
            }
        }
    }
    textChanged_ = true;
    return consumed;
}

void frmEmail::TB1_LeftClick() {
    QTextCursor caret = TB1->textCursor();
    const int pos = caret.position();
    // The click left the caret beside the character clicked: a link character on either side counts.
    int probe = -1;
    if (modLinks::IsMarked(TB1->document(), pos)) probe = pos;
    else if (modLinks::IsMarked(TB1->document(), pos - 1)) probe = pos - 1;
    if (probe < 0) return;
    cSHAREDSubs subs;
    subs.BusyMouse();
    const std::string text = S(modLinks::LinkAt(TB1->document(), probe));
    std::string clean;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\t') clean += c;
    clean = Trim(clean);
    // A sentence's full stop or comma after a mail address is part of the marked run, not of it.
    if (clean.find('@') != std::string::npos && clean.find(':') == std::string::npos)
        while (!clean.empty() && (clean.back() == '.' || clean.back() == ',')) clean.pop_back();
    if (clean.empty()) {
        subs.NormalMouse();
        return;
    }
    const std::string lower = systext::Lower(clean);
    if (lower.rfind("mailto:", 0) == 0) {
        // Mail links open a message window of our own rather than another mail program.
        subs.NormalMouse();
        auto* w = new frmEmail;
        w->WriteNewMessage(lower.substr(7));
    } else if (clean.find('@') == std::string::npos || clean.find(':') != std::string::npos) {
        cSharedWWW().WebSiteVisit(long(winId()), clean);
    } else {
        subs.NormalMouse();
        auto* w = new frmEmail;
        w->WriteNewMessage(lower);
        const long off = editor_geometry::Tw::Px(250);
        w->move(this->pos() + QPoint(int(off), int(off)));
    }
    TB1->setTextCursor(caret);
    subs.NormalMouse();
}

// ---- the attachment list -----------------------------------------------------------------------

void frmEmail::lstAttach_DblClick() {
    QCoreApplication::processEvents();
    QTreeWidgetItem* row = lstAttach->currentItem();
    if (!row || !current_) return;
    bool isNumber = false;
    const int part = row->data(0, Qt::UserRole).toString().toInt(&isNumber);
    // A row added while writing names a file on disk, not a part of the message: nothing to open.
    if (!isNumber || part < 1) return;
    editor_services::OpenAttachment(*current_, part);
}

void frmEmail::lstAttach_DeleteKey() {
    if (!writingMode_) return;
    const QList<QTreeWidgetItem*> chosen = lstAttach->selectedItems();
    if (chosen.isEmpty()) return;
    const QSet<QTreeWidgetItem*> selected(chosen.begin(), chosen.end());
    // The rows that stay go back in one step: taken out one by one, each row taken made the list
    // look again at every row after it.
    QList<QTreeWidgetItem*> kept;
    for (QTreeWidgetItem* row : lstAttach->invisibleRootItem()->takeChildren()) {
        if (selected.contains(row)) delete row;
        else kept.append(row);
    }
    lstAttach->addTopLevelItems(kept);
    textChanged_ = true;
    DisplayAttachments();
}

bool frmEmail::DropAllowed(const QMimeData* data) const { return writingMode_ && !LocalFiles(data).empty(); }

void frmEmail::DropFiles(const QMimeData* data) {
    AttachPaths(LocalFiles(data));
}

// ---- event routing -----------------------------------------------------------------------------

bool frmEmail::eventFilter(QObject* watched, QEvent* event) {
    if (!TB1 || !lstAttach) return QWidget::eventFilter(watched, event);
    const bool body = watched == TB1 || watched == TB1->viewport();
    const bool list = watched == lstAttach || watched == lstAttach->viewport();
    if (!body && !list) return QWidget::eventFilter(watched, event);
    ErrorTrap trap(body ? "TB1_Event" : "lstAttach_Event", kModule);
    bool handled = false;
    Guard(trap, [&] {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDropEvent*>(event);
            if (DropAllowed(e->mimeData())) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->setDropAction(Qt::IgnoreAction);
                e->ignore();
            }
            handled = true;
            break;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            // A file dropped on the body becomes an attachment; nothing is put into the text.
            if (writingMode_) DropFiles(e->mimeData());
            e->setDropAction(writingMode_ ? Qt::CopyAction : Qt::IgnoreAction);
            e->accept();
            handled = true;
            break;
        }
        case QEvent::ShortcutOverride:
            if (body) {
                auto* k = static_cast<QKeyEvent*>(event);
                if ((k->modifiers() & Qt::ControlModifier) &&
                    (k->key() == Qt::Key_S || k->key() == Qt::Key_U || k->key() == Qt::Key_F || k->key() == Qt::Key_T)) {
                    // The body's own handling runs the command once instead of the menu's shortcut.
                    k->accept();
                    handled = true;
                }
            }
            break;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            if (body && watched == TB1) handled = TB1_KeyDown(k->key(), k->modifiers());
            if (list && k->key() == Qt::Key_Delete && writingMode_) handled = true;
            break;
        }
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(event);
            if (list && k->key() == Qt::Key_Delete && writingMode_) {
                lstAttach_DeleteKey();
                handled = true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (watched == TB1->viewport()) {
                auto* m = static_cast<QMouseEvent*>(event);
                if (m->button() == Qt::RightButton) {
                    mnuEdit->popup(m->globalPosition().toPoint());
                } else if (m->button() == Qt::LeftButton &&
                           (!writingMode_ || (m->modifiers() & Qt::ControlModifier))) {
                    // While writing, a click places the caret as in any editor; Ctrl+click follows a link.
                    TB1_LeftClick();
                }
            }
            break;
        default: break;
        }
    });
    return handled || QWidget::eventFilter(watched, event);
}
